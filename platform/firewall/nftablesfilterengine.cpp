#include "platform/firewall/nftablesfilterengine.h"

#include <QDebug>
#include <QJsonDocument>

#include "platform/firewall/filterorder.h"

namespace corvel {

NftablesFilterEngine::NftablesFilterEngine(const QString &sublayerStateFile, std::unique_ptr<NftablesLoader> loader,
                                           const QString &tableName)
    : m_book(sublayerStateFile), m_loader(std::move(loader)), m_tableName(tableName)
{
}

NftablesFilterEngine::~NftablesFilterEngine()
{
    // The rules end with the process that made them, as a dynamic session's do.
    if (m_published && !m_keepAfterExit) {
        const platform::Status removed =
                m_loader->run(QJsonDocument(nftables::removeTable(m_tableName)).toJson(QJsonDocument::Compact));
        if (!removed)
            qWarning().noquote() << "The filter table stays:" << QString::fromStdString(removed.failure().text());
    }
}

QList<InstalledFilter> NftablesFilterEngine::orderedFilters() const
{
    return inEvaluationOrder(m_book.filters(), m_book.sublayerWeights());
}

// The book changed already; when the kernel refuses the batch, the book
// goes back to the table the kernel kept.
platform::Status NftablesFilterEngine::publishOrRestore(const FilterBook::Snapshot &before)
{
    platform::Status status = publish();
    if (!status)
        m_book.restore(before);
    return status;
}

platform::Status NftablesFilterEngine::publish()
{
    const QJsonObject batch = nftables::replaceTable(orderedFilters(), m_tableName);
    const platform::Status loaded = m_loader->run(QJsonDocument(batch).toJson(QJsonDocument::Compact));
    if (!loaded) {
        m_lastFailure = loaded.failure();
        qWarning().noquote() << "The kernel refused the filter table:" << QString::fromStdString(loaded.failure().text());
        return loaded;
    }
    m_published = true;
    return {};
}

platform::Result<SessionHandle> NftablesFilterEngine::openSession(bool dynamic)
{
    return m_book.openSession(dynamic);
}

void NftablesFilterEngine::closeSession(SessionHandle session)
{
    if (m_keepAfterExit)
        return;
    const FilterBook::Snapshot before = m_book.snapshot();
    const qsizetype count = m_book.filters().size();
    m_inTransaction.remove(session);
    m_book.closeSession(session);
    // A dynamic session's filters go with it; those the kernel keeps stay
    // in the book, so the next batch does not drop them unasked. A refusal
    // is logged by publish and kept in lastFailure: closing answers nothing.
    if (m_book.filters().size() != count && !publishOrRestore(before))
        return;
}

platform::Status NftablesFilterEngine::findSublayer(SessionHandle session, const QUuid &key)
{
    return m_book.findSublayer(session, key);
}

platform::Status NftablesFilterEngine::addSublayer(SessionHandle session, const Sublayer &sublayer)
{
    return m_book.addSublayer(session, sublayer);
}

platform::Status NftablesFilterEngine::beginTransaction(SessionHandle session)
{
    platform::Status status = m_book.beginTransaction(session);
    if (status)
        m_inTransaction.insert(session);
    return status;
}

// A refused commit ends the transaction as a failed one does: its changes
// are gone from the book as they never reached the kernel.
platform::Status NftablesFilterEngine::commitTransaction(SessionHandle session)
{
    m_inTransaction.remove(session);
    const FilterBook::Snapshot before = m_book.snapshot();
    platform::Status status = m_book.commitTransaction(session);
    if (!status)
        return status;
    return publishOrRestore(before);
}

platform::Status NftablesFilterEngine::abortTransaction(SessionHandle session)
{
    m_inTransaction.remove(session);
    return m_book.abortTransaction(session);
}

platform::Result<quint64> NftablesFilterEngine::addFilter(SessionHandle session, const Filter &filter)
{
    const FilterBook::Snapshot before = m_book.snapshot();
    platform::Result<quint64> added = m_book.addFilter(session, filter);
    if (!added.ok() || m_inTransaction.contains(session))
        return added;
    platform::Status status = publishOrRestore(before);
    if (!status)
        return status.failure();
    return added;
}

platform::Status NftablesFilterEngine::deleteFilter(SessionHandle session, quint64 filterId)
{
    const FilterBook::Snapshot before = m_book.snapshot();
    platform::Status status = m_book.deleteFilter(session, filterId);
    if (!status || m_inTransaction.contains(session))
        return status;
    return publishOrRestore(before);
}

platform::Result<QByteArray> NftablesFilterEngine::applicationId(const QString &filePath)
{
    return m_book.applicationId(filePath);
}

platform::Status NftablesFilterEngine::dropLeftovers()
{
    return publish();
}

bool NftablesFilterEngine::tableExists()
{
    return m_loader->run(QJsonDocument(nftables::listTable(m_tableName)).toJson(QJsonDocument::Compact)).ok();
}

} // namespace corvel
