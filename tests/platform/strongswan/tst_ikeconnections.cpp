/*
 * Drives IkeConnections against a fake charon and checks three views of the same events: the
 * returned results, the states passed to the observer, and the fake's journal of commands. A
 * connection takes its key and configuration to charon, is initiated, and reports its states after
 * connect() has returned; terminate() or the shutdown removes it again. The fake and the
 * connections are made anew for each test, and the fake's behaviour is set before connect() is
 * called. Results that arrive later are polled with QTRY_COMPARE, while plain comparisons mark
 * what must already hold.
 */
#include <QTest>

#include <cerrno>

#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikeconnections.h"
#include "tests/support/vici/fakecharon.h"

using namespace corvel::platform;
using ky::test::FakeCharon;

namespace {

// A complete request that can connect; tests change the owner, the server or a part of the
// identity.
IkeConnectionRequest request(std::uint32_t owner = 1000, const QString &server = QStringLiteral("vpn.example.net"))
{
    return { server, { "key-der", "client-der", { "ca-der" } }, owner };
}

// One call of the state observer. The defaulted equality lets a whole list of calls be compared,
// so an extra or missing report fails too.
struct Seen
{
    IkeConnectionId id;
    IkeConnectionState state;
    IkeConnectionEnd end;
    friend bool operator==(const Seen &, const Seen &) = default;
};

} // namespace

Q_DECLARE_METATYPE(FakeCharon::Initiation)
Q_DECLARE_METATYPE(corvel::platform::IkeConnectionEnd)
Q_DECLARE_METATYPE(corvel::platform::IkeConnectionRequest)

// The service's IKE connections against a charon that answers as the test
// says: what is loaded, initiated, reported and unloaded, and whose a
// connection is.
class TestIkeConnections : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeCharon> charon;
    std::unique_ptr<IkeConnections> connections;
    // Guards seen, which the observer fills and states() reads.
    QMutex seenMutex;
    QList<Seen> seen;

    // Returns a copy made under the lock, so a comparison can be repeated while further states
    // come in.
    QList<Seen> states()
    {
        QMutexLocker locker(&seenMutex);
        return seen;
    }

private slots:
    void init()
    {
        charon = std::make_unique<FakeCharon>();
        QVERIFY(charon->listening());
        CharonDaemon::Settings settings;
        // The test puts no program at this path; the answers are to come from the fake's socket,
        // set as the system socket below.
        settings.program = charon->folder() + QStringLiteral("/no-charon");
        settings.systemSocket = charon->socketPath();
        settings.runtimeFolder = charon->folder() + QStringLiteral("/ours");
        connections = std::make_unique<IkeConnections>(std::make_shared<CharonDaemon>(settings),
                                                       IkeConnections::Waits { 2000, 5000, 1000 });
        seen.clear();
        // Installed before any connect(), so the first Connecting report is not missed. The lambda
        // uses seen and its mutex, which therefore have to outlive the reports.
        connections->setStateObserver([this](IkeConnectionId id, IkeConnectionState state, IkeConnectionEnd end) {
            QMutexLocker locker(&seenMutex);
            seen << Seen { id, state, end };
        });
    }

    void cleanup()
    {
        // The connections go first, while the fake can still answer them. Leaving this to the
        // destructor would destroy seen and seenMutex before connections, since members are
        // destroyed in reverse order.
        connections.reset();
        charon.reset();
    }

    // Loaded, initiated, connected; the key leaves charon once authenticated
    // and the connection stays until its termination unloads it.
    void connectsAndTerminates()
    {
        const Result<IkeConnectionId> id = connections->connect(request());
        QVERIFY(id);
        QTRY_COMPARE(states(), (QList<Seen> { { *id, IkeConnectionState::Connecting, IkeConnectionEnd::None },
                                              { *id, IkeConnectionState::Connected, IkeConnectionEnd::None } }));
        QTRY_COMPARE(charon->asked("unload-key").size(), 1);
        const QString name = QStringLiteral("kestrelyard-%1").arg(*id);
        // Only the first three entries are compared, as the unload-key awaited above follows them.
        // The key goes in before the connection, and both before the initiation.
        QCOMPARE(charon->journal().mid(0, 3), QStringList({ "load-key", "load-conn " + name, "initiate " + name }));
        QCOMPARE(connections->state(*id), IkeConnectionState::Connected);
        QCOMPARE(connections->ownerOf(*id), 1000u);

        // The id is forgotten as soon as terminate() returns, whereas the unloading in charon may
        // follow later and is polled for.
        QVERIFY(connections->terminate(*id));
        QCOMPARE(connections->state(*id), std::nullopt);
        QCOMPARE(connections->ownerOf(*id), std::nullopt);
        QTRY_COMPARE(charon->asked("unload-conn"), QStringList { "unload-conn " + name });
        // No retry is needed: once unload-conn has been seen, the terminate must already be in the
        // journal.
        QCOMPARE(charon->asked("terminate"), QStringList { "terminate " + name });
        // Its states end with the termination: no one waits for them.
        QCOMPARE(states().size(), 2);
        // The id is no longer known, so a second termination fails with ENOENT instead of passing
        // silently.
        const Status again = connections->terminate(*id);
        QVERIFY(!again);
        QCOMPARE(again.failure().errorNumber(), ENOENT);
    }

    // A failed initiation is down at once, with why, and nothing of it stays in charon.
    void failedInitiation_data()
    {
        QTest::addColumn<FakeCharon::Initiation>("initiation");
        QTest::addColumn<IkeConnectionEnd>("end");
        QTest::newRow("certificate refused") << FakeCharon::Initiation::Refused << IkeConnectionEnd::AuthenticationFailed;
        QTest::newRow("server silent") << FakeCharon::Initiation::Unanswered << IkeConnectionEnd::ServerNotResponding;
    }

    void failedInitiation()
    {
        QFETCH(FakeCharon::Initiation, initiation);
        QFETCH(IkeConnectionEnd, end);
        charon->setInitiation(initiation);
        const Result<IkeConnectionId> id = connections->connect(request());
        // connect() still succeeds: the failure of the initiation is told through the observer and
        // state(), not through this result.
        QVERIFY(id);
        QTRY_COMPARE(states(), (QList<Seen> { { *id, IkeConnectionState::Connecting, IkeConnectionEnd::None },
                                              { *id, IkeConnectionState::Down, end } }));
        const QString name = QStringLiteral("kestrelyard-%1").arg(*id);
        QTRY_COMPARE(charon->asked("unload-conn"), QStringList { "unload-conn " + name });
        // By the time the connection is unloaded the key must be gone as well, hence no polling
        // here.
        QCOMPARE(charon->asked("unload-key").size(), 1);
        // Held, down, until its owner lets it go.
        QCOMPARE(connections->state(*id), IkeConnectionState::Down);
        QVERIFY(connections->terminate(*id));
    }

    // charon's refusal of the connection comes back in its words, and the key leaves again.
    void refusedLoadSaysWhy()
    {
        // Unlike a failed initiation, a refused load fails connect() itself. There is no id, so
        // nothing is initiated and no state is reported.
        charon->setLoadConnRefusal("invalid remote_addrs");
        const Result<IkeConnectionId> id = connections->connect(request());
        QVERIFY(!id);
        QCOMPARE(QString::fromStdString(id.failure().call()), QStringLiteral("VICI load-conn"));
        QCOMPARE(QString::fromStdString(id.failure().peerText()), QStringLiteral("invalid remote_addrs"));
        // The key was loaded before the refusal, so it has to be taken out again before connect()
        // returns.
        QCOMPARE(charon->asked("unload-key").size(), 1);
        QVERIFY(charon->asked("initiate").isEmpty());
        QVERIFY(states().isEmpty());
    }

    // Nothing reaches charon for a request that cannot connect.
    void refusesIncompleteRequests_data()
    {
        QTest::addColumn<IkeConnectionRequest>("given");
        // Each row starts from the complete request and spoils one part of it.
        IkeConnectionRequest noKey = request();
        noKey.identity.privateKey.clear();
        IkeConnectionRequest noAuthority = request();
        noAuthority.identity.authorities.clear();
        QTest::newRow("no key") << noKey;
        QTest::newRow("no authority") << noAuthority;
        QTest::newRow("a range for a server") << request(1000, QStringLiteral("192.0.2.7-192.0.2.9"));
    }

    void refusesIncompleteRequests()
    {
        QFETCH(IkeConnectionRequest, given);
        const Result<IkeConnectionId> id = connections->connect(given);
        QVERIFY(!id);
        // The empty journal shows that the check comes before the first command, so not even a key
        // has been sent that would need unloading.
        QCOMPARE(id.failure().errorNumber(), EINVAL);
        QVERIFY(charon->journal().isEmpty());
    }

    // The service's stop ends every connection, even one still initiating,
    // and nothing new starts.
    void shutdownEndsEverything()
    {
        // Initiations that do not finish keep both connections in progress when the shutdown
        // begins.
        charon->setInitiation(FakeCharon::Initiation::Hangs);
        const Result<IkeConnectionId> first = connections->connect(request(1000));
        const Result<IkeConnectionId> second = connections->connect(request(1001));
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        // Without this wait the shutdown could begin before the initiations reach charon, and the
        // case in question would not be tested.
        QTRY_COMPARE(charon->asked("initiate").size(), 2);
        // This first step already refuses new connections; shutdown() then ends the existing ones
        // and has unloaded them when it returns.
        connections->beginShutdown();
        QVERIFY(!connections->connect(request()));
        connections->shutdown();
        QCOMPARE(charon->asked("unload-conn").size(), 2);
        // Both requests carry the same key, so two connections lead to one unloading.
        QCOMPARE(charon->asked("unload-key").size(), 1);
        QCOMPARE(connections->state(*first), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestIkeConnections)
#include "tst_ikeconnections.moc"
