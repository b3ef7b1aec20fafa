#pragma once

#include <QSet>

#include <memory>
#include <optional>

#include "platform/firewall/filterbook.h"
#include "platform/firewall/filterengine.h"
#include "platform/firewall/nftablesloader.h"
#include "platform/firewall/nftablesruleset.h"

namespace corvel {

// The filter engine on the kernel's nftables. Sessions, transactions, ids and
// sublayers are kept as the engine's bookkeeping; every change that takes
// effect (a commit, a change outside a transaction, the end of a dynamic
// session) replaces the kernel's table with the committed filters in one nft
// transaction, so the machine never sees half a step. A change the kernel
// refuses is answered as a failure and taken back from the bookkeeping, which
// so always holds the table the kernel holds.
//
// The kernel's table outlives the process, unlike a dynamic session: this
// object removes it when it goes (unless asked to keep it), and a table that
// a killed process left stays (blocking as it did) until dropLeftovers.
class NftablesFilterEngine : public FilterEngine
{
public:
    NftablesFilterEngine(const QString &sublayerStateFile, std::unique_ptr<NftablesLoader> loader,
                         const QString &tableName = QString::fromLatin1(nftables::kTableName));
    ~NftablesFilterEngine() override;
    NftablesFilterEngine(const NftablesFilterEngine &) = delete;
    NftablesFilterEngine &operator=(const NftablesFilterEngine &) = delete;

    platform::Result<SessionHandle> openSession(bool dynamic) override;
    void closeSession(SessionHandle session) override;
    platform::Status findSublayer(SessionHandle session, const QUuid &key) override;
    platform::Status addSublayer(SessionHandle session, const Sublayer &sublayer) override;
    platform::Status beginTransaction(SessionHandle session) override;
    platform::Status commitTransaction(SessionHandle session) override;
    platform::Status abortTransaction(SessionHandle session) override;
    platform::Result<quint64> addFilter(SessionHandle session, const Filter &filter) override;
    platform::Status deleteFilter(SessionHandle session, quint64 filterId) override;
    platform::Result<QByteArray> applicationId(const QString &filePath) override;
    platform::Status dropLeftovers() override;
    void keepFiltersAfterExit() override { m_keepAfterExit = true; }

    // Whether the kernel holds the table now.
    bool tableExists();
    // Why the last batch that failed was refused: nft's own words.
    const std::optional<platform::Failure> &lastFailure() const { return m_lastFailure; }
    // The committed filters, in the order the kernel asks them.
    QList<InstalledFilter> orderedFilters() const;

private:
    platform::Status publish();
    platform::Status publishOrRestore(const FilterBook::Snapshot &before);

    FilterBook m_book;
    std::unique_ptr<NftablesLoader> m_loader;
    QString m_tableName;
    QSet<SessionHandle> m_inTransaction;
    std::optional<platform::Failure> m_lastFailure;
    bool m_published = false;
    bool m_keepAfterExit = false;
};

} // namespace corvel
