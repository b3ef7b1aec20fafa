#pragma once

#include <cerrno>

#include <QMap>

#include "platform/firewall/filterbook.h"
#include "tests/doubles/platform/firewall/filterevaluator.h"
#include "tests/doubles/platform/firewall/filtertablefile.h"

namespace corvel {

// The calls of the engine, for failure injection and call counts.
enum class EngineCall {
    OpenSession,
    FindSublayer,
    AddSublayer,
    BeginTransaction,
    CommitTransaction,
    AbortTransaction,
    AddFilter,
    DeleteFilter,
    ApplicationId,
};

// A filter engine held in memory that answers, for any packet, what the
// installed filters do with it (decidePacket): the product's book of the
// rules (FilterBook) with no kernel behind it.
// - Any call can be made to fail: the n-th next call of a kind, or every one.
//   A commit made to fail drops its transaction's changes.
// - Its table can be rewritten to a file after every change, for a test to
//   judge from outside the process (the test build's service, outside a
//   network namespace of the test's own).
class InMemoryFilterEngine : public FilterBook
{
public:
    explicit InMemoryFilterEngine(const QString &stateFilePath);

    platform::Result<SessionHandle> openSession(bool dynamic) override;
    platform::Status findSublayer(SessionHandle session, const QUuid &key) override;
    platform::Status addSublayer(SessionHandle session, const Sublayer &sublayer) override;
    platform::Status beginTransaction(SessionHandle session) override;
    platform::Status commitTransaction(SessionHandle session) override;
    platform::Status abortTransaction(SessionHandle session) override;
    platform::Result<quint64> addFilter(SessionHandle session, const Filter &filter) override;
    platform::Status deleteFilter(SessionHandle session, quint64 filterId) override;
    platform::Result<QByteArray> applicationId(const QString &filePath) override;

    // The occurrence-th next call of the kind fails with the errno (1: the next one).
    void failCall(EngineCall call, int occurrence = 1, int errorNumber = EIO);
    void failEveryCall(EngineCall call, int errorNumber = EIO);
    void clearFailures();
    int callCount(EngineCall call) const { return m_callCounts.value(call); }

    Decision decide(const Packet &packet) const;
    // The committed filters with the weights of the sublayers.
    FilterTable table() const;
    // From now on the table is rewritten to this file after every change
    // (empty: never), for a test to judge from outside the process.
    void setTableFile(const QString &path);

protected:
    void bookChanged() override;

private:
    struct InjectedFailure
    {
        int remainingCalls = 0; // calls until it strikes; 0: every call
        int errorNumber = EIO;
    };

    std::optional<platform::Failure> injectedFailure(EngineCall call);

    QString m_tableFilePath;
    QMap<EngineCall, int> m_callCounts;
    QMap<EngineCall, QList<InjectedFailure>> m_failures;
};

} // namespace corvel
