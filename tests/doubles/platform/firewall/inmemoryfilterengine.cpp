/*
 * Puts failure injection in front of the FilterBook calls. Each overridden engine call first asks
 * injectedFailure, which counts the call and may return an error; the book is reached only when it
 * returns none. table() takes a snapshot of the book, which decide() judges packets on and
 * bookChanged() writes to the table file when one is set.
 */
#include "tests/doubles/platform/firewall/inmemoryfilterengine.h"

namespace corvel {

InMemoryFilterEngine::InMemoryFilterEngine(const QString &stateFilePath) : FilterBook(stateFilePath) {}

std::optional<platform::Failure> InMemoryFilterEngine::injectedFailure(EngineCall call)
{
    // Counted before any failure is chosen, so callCount() includes the calls made to fail.
    ++m_callCounts[call];
    QList<InjectedFailure> &failures = m_failures[call];
    std::optional<int> struck;
    // The loop goes on after a hit because every pending entry must count this call. With failures
    // planned for the first and second call, the first call strikes one entry and takes the other
    // from 2 to 1; stopping early would make the second strike a call late.
    for (auto it = failures.begin(); it != failures.end();) {
        // Tested before the countdown: decrementing the 0 of a standing failure would make it -1
        // and it would not strike.
        if (it->remainingCalls == 0) {
            // When several entries strike at once, the one added first gives the errno.
            struck = struck.value_or(it->errorNumber);
            ++it;
        } else if (--it->remainingCalls == 0) {
            struck = struck.value_or(it->errorNumber);
            it = failures.erase(it);
        } else {
            ++it;
        }
    }
    if (!struck)
        return std::nullopt;
    return platform::Failure::system("injected failure", *struck);
}

void InMemoryFilterEngine::failCall(EngineCall call, int occurrence, int errorNumber)
{
    // Raised to at least 1 because a stored 0 means every call.
    m_failures[call].append({ std::max(occurrence, 1), errorNumber });
}

void InMemoryFilterEngine::failEveryCall(EngineCall call, int errorNumber)
{
    m_failures[call].append({ 0, errorNumber });
}

void InMemoryFilterEngine::clearFailures()
{
    // The call counts are kept; only the planned failures go.
    m_failures.clear();
}

platform::Result<SessionHandle> InMemoryFilterEngine::openSession(bool dynamic)
{
    if (const auto failure = injectedFailure(EngineCall::OpenSession))
        return *failure;
    return FilterBook::openSession(dynamic);
}

platform::Status InMemoryFilterEngine::findSublayer(SessionHandle session, const QUuid &key)
{
    if (const auto failure = injectedFailure(EngineCall::FindSublayer))
        return *failure;
    return FilterBook::findSublayer(session, key);
}

platform::Status InMemoryFilterEngine::addSublayer(SessionHandle session, const Sublayer &sublayer)
{
    if (const auto failure = injectedFailure(EngineCall::AddSublayer))
        return *failure;
    return FilterBook::addSublayer(session, sublayer);
}

platform::Status InMemoryFilterEngine::beginTransaction(SessionHandle session)
{
    if (const auto failure = injectedFailure(EngineCall::BeginTransaction))
        return *failure;
    return FilterBook::beginTransaction(session);
}

platform::Status InMemoryFilterEngine::commitTransaction(SessionHandle session)
{
    // The abort names FilterBook so that it passes by this class's override: it is not counted as
    // an AbortTransaction call and cannot meet a failure injected for one.
    if (const auto failure = injectedFailure(EngineCall::CommitTransaction)) {
        // A commit that fails leaves no transaction behind: its changes are gone.
        FilterBook::abortTransaction(session);
        return *failure;
    }
    return FilterBook::commitTransaction(session);
}

platform::Status InMemoryFilterEngine::abortTransaction(SessionHandle session)
{
    // The book is not told of an abort that fails here, so its transaction stays as it was.
    if (const auto failure = injectedFailure(EngineCall::AbortTransaction))
        return *failure;
    return FilterBook::abortTransaction(session);
}

platform::Result<quint64> InMemoryFilterEngine::addFilter(SessionHandle session, const Filter &filter)
{
    if (const auto failure = injectedFailure(EngineCall::AddFilter))
        return *failure;
    return FilterBook::addFilter(session, filter);
}

platform::Status InMemoryFilterEngine::deleteFilter(SessionHandle session, quint64 filterId)
{
    if (const auto failure = injectedFailure(EngineCall::DeleteFilter))
        return *failure;
    return FilterBook::deleteFilter(session, filterId);
}

platform::Result<QByteArray> InMemoryFilterEngine::applicationId(const QString &filePath)
{
    if (const auto failure = injectedFailure(EngineCall::ApplicationId))
        return *failure;
    return FilterBook::applicationId(filePath);
}

Decision InMemoryFilterEngine::decide(const Packet &packet) const
{
    // The table is a temporary, but the decision carries its own copy of the deciding filter and
    // may outlive it.
    return table().decide(packet);
}

FilterTable InMemoryFilterEngine::table() const
{
    return { filters(), sublayerWeights() };
}

void InMemoryFilterEngine::setTableFile(const QString &path)
{
    m_tableFilePath = path;
    // Writes the current table at once, so the file need not wait for the next change.
    bookChanged();
}

void InMemoryFilterEngine::bookChanged()
{
    if (!m_tableFilePath.isEmpty())
        writeFilterTable(m_tableFilePath, table());
}

} // namespace corvel
