#include "tests/doubles/platform/firewall/inmemoryfilterengine.h"

namespace corvel {

InMemoryFilterEngine::InMemoryFilterEngine(const QString &stateFilePath) : FilterBook(stateFilePath) {}

std::optional<EngineStatus> InMemoryFilterEngine::injectedFailure(EngineCall call)
{
    ++m_callCounts[call];
    QList<InjectedFailure> &failures = m_failures[call];
    std::optional<EngineStatus> struck;
    for (auto it = failures.begin(); it != failures.end();) {
        if (it->remainingCalls == 0) {
            struck = struck.value_or(it->status);
            ++it;
        } else if (--it->remainingCalls == 0) {
            struck = struck.value_or(it->status);
            it = failures.erase(it);
        } else {
            ++it;
        }
    }
    return struck;
}

void InMemoryFilterEngine::failCall(EngineCall call, int occurrence, EngineStatus status)
{
    m_failures[call].append({ std::max(occurrence, 1), status });
}

void InMemoryFilterEngine::failEveryCall(EngineCall call, EngineStatus status)
{
    m_failures[call].append({ 0, status });
}

void InMemoryFilterEngine::clearFailures()
{
    m_failures.clear();
}

EngineResult<SessionHandle> InMemoryFilterEngine::openSession(bool dynamic)
{
    if (const auto failure = injectedFailure(EngineCall::OpenSession))
        return { *failure };
    return FilterBook::openSession(dynamic);
}

EngineStatus InMemoryFilterEngine::findSublayer(SessionHandle session, const QUuid &key)
{
    if (const auto failure = injectedFailure(EngineCall::FindSublayer))
        return *failure;
    return FilterBook::findSublayer(session, key);
}

EngineStatus InMemoryFilterEngine::addSublayer(SessionHandle session, const Sublayer &sublayer)
{
    if (const auto failure = injectedFailure(EngineCall::AddSublayer))
        return *failure;
    return FilterBook::addSublayer(session, sublayer);
}

EngineStatus InMemoryFilterEngine::beginTransaction(SessionHandle session)
{
    if (const auto failure = injectedFailure(EngineCall::BeginTransaction))
        return *failure;
    return FilterBook::beginTransaction(session);
}

EngineStatus InMemoryFilterEngine::commitTransaction(SessionHandle session)
{
    if (const auto failure = injectedFailure(EngineCall::CommitTransaction)) {
        // A commit that fails leaves no transaction behind: its changes are gone.
        FilterBook::abortTransaction(session);
        return *failure;
    }
    return FilterBook::commitTransaction(session);
}

EngineStatus InMemoryFilterEngine::abortTransaction(SessionHandle session)
{
    if (const auto failure = injectedFailure(EngineCall::AbortTransaction))
        return *failure;
    return FilterBook::abortTransaction(session);
}

EngineResult<quint64> InMemoryFilterEngine::addFilter(SessionHandle session, const Filter &filter)
{
    if (const auto failure = injectedFailure(EngineCall::AddFilter))
        return { *failure };
    return FilterBook::addFilter(session, filter);
}

EngineStatus InMemoryFilterEngine::deleteFilter(SessionHandle session, quint64 filterId)
{
    if (const auto failure = injectedFailure(EngineCall::DeleteFilter))
        return *failure;
    return FilterBook::deleteFilter(session, filterId);
}

EngineResult<QByteArray> InMemoryFilterEngine::applicationId(const QString &filePath)
{
    if (const auto failure = injectedFailure(EngineCall::ApplicationId))
        return { *failure };
    return FilterBook::applicationId(filePath);
}

Decision InMemoryFilterEngine::decide(const Packet &packet) const
{
    return table().decide(packet);
}

FilterTable InMemoryFilterEngine::table() const
{
    return { filters(), sublayerWeights() };
}

void InMemoryFilterEngine::setTableFile(const QString &path)
{
    m_tableFilePath = path;
    bookChanged();
}

void InMemoryFilterEngine::bookChanged()
{
    if (!m_tableFilePath.isEmpty())
        writeFilterTable(m_tableFilePath, table());
}

} // namespace corvel
