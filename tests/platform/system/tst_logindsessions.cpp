#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "platform/watch/logindsessions.h"
#include "tests/support/dbus/logindmock.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"

Q_DECLARE_METATYPE(LogindMock::Session)

using namespace corvel::platform;

namespace {

using Session = LogindMock::Session;
using Sessions = QList<Session>;
using Users = QList<quint32>;

// A session that is not the one in front of its seat.
Session inactive(Session session)
{
    session.active = false;
    return session;
}

Users sorted(Users users)
{
    std::sort(users.begin(), users.end());
    return users;
}

} // namespace

// Who is at the machine as logind tells it, with logind played by
// python3-dbusmock's template on a private bus: the users of an active,
// local session of a seat, and every user with a session not closing.
class TestLogindSessions : public QObject
{
    Q_OBJECT

    PrivateLogind m_machine;
    QString m_unavailable;

private slots:
    void initTestCase() { m_unavailable = m_machine.start(); }

    void whoIsAtTheMachine_data()
    {
        QTest::addColumn<Sessions>("sessions");
        QTest::addColumn<QStringList>("closing"); // ids of sessions logind is closing
        QTest::addColumn<Users>("activeLocal");
        QTest::addColumn<Users>("withASession");

        QTest::newRow("no session") << Sessions {} << QStringList {} << Users {} << Users {};
        QTest::newRow("the active local session")
                << Sessions { Session::of("2", 1000) } << QStringList {} << Users { 1000 } << Users { 1000 };
        QTest::newRow("a user switched away")
                << Sessions { inactive(Session::of("2", 1000)), Session::of("3", 1001) } << QStringList {}
                << Users { 1001 } << Users { 1000, 1001 };
        Session remote = Session::of("4", 1002);
        remote.remote = true;
        QTest::newRow("a remote login") << Sessions { remote } << QStringList {} << Users {} << Users { 1002 };
        Session greeter = Session::of("c1", 110);
        greeter.kind = QStringLiteral("greeter");
        QTest::newRow("a greeter") << Sessions { greeter } << QStringList {} << Users {} << Users { 110 };
        Session console = Session::of("5", 1003);
        console.type = QStringLiteral("tty");
        QTest::newRow("a text console") << Sessions { console } << QStringList {} << Users { 1003 } << Users { 1003 };
        QTest::newRow("a session logind is closing")
                << Sessions { inactive(Session::of("6", 1004)), Session::of("7", 1005) } << QStringList { "6" }
                << Users { 1005 } << Users { 1005 };
        QTest::newRow("two seats") << Sessions { Session::of("8", 1006), Session::of("c2", 1007, "seat1") }
                                   << QStringList {} << Users { 1006, 1007 } << Users { 1006, 1007 };
        QTest::newRow("one user in two sessions")
                << Sessions { inactive(Session::of("9", 1008)), Session::of("10", 1008) } << QStringList {}
                << Users { 1008 } << Users { 1008 };
    }

    void whoIsAtTheMachine()
    {
        QFETCH(Sessions, sessions);
        QFETCH(QStringList, closing);
        QFETCH(Users, activeLocal);
        QFETCH(Users, withASession);
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        QCOMPARE(m_machine.logind.reset(), QString());
        QCOMPARE(m_machine.logind.addSeat(QStringLiteral("seat0")), QString());
        for (const Session &added : sessions)
            QCOMPARE(m_machine.logind.addSession(added), QString());
        for (const QString &id : closing)
            QCOMPARE(m_machine.logind.setSessionProperty(id, QStringLiteral("State"), QStringLiteral("closing")),
                     QString());

        LogindSessions logind(m_machine.bus.address());
        const Result<MachineSessions> read = logind.read();
        QVERIFY2(read, read ? "" : read.failure().text().c_str());
        QVERIFY(read->logindRuns);
        QCOMPARE(sorted(read->activeLocalUsers), activeLocal);
        QCOMPARE(sorted(read->usersWithASession), withASession);
    }

    // Each read asks anew: a logout shows at the next one.
    void aLogoutShowsAtTheNextRead()
    {
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        QCOMPARE(m_machine.logind.reset(), QString());
        QCOMPARE(m_machine.logind.addSession(Session::of("2", 1000)), QString());
        LogindSessions logind(m_machine.bus.address());
        QVERIFY(logind.read()->hasASession(1000));
        QCOMPARE(m_machine.logind.removeSession(QStringLiteral("2")), QString());
        QCOMPARE(m_machine.logind.addSession(Session::of("3", 1001)), QString());
        const Result<MachineSessions> read = logind.read();
        QVERIFY(read);
        QVERIFY(!read->hasASession(1000));
        QVERIFY(read->isActiveLocalUser(1001));
    }

    // Where logind does not run, nothing is known of who is at the machine.
    void withoutLogind_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("a bus without logind") << true;
        QTest::newRow("no bus at all") << false;
    }

    void withoutLogind()
    {
        QFETCH(bool, bus);
        PrivateBus empty;
        QTemporaryDir nowhere;
        QString address = QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus"));
        if (bus) {
            if (const QString error = empty.start(); !error.isEmpty())
                KY_FIXTURE_UNAVAILABLE(error);
            address = empty.address();
        }
        LogindSessions logind(address);
        const Result<MachineSessions> read = logind.read();
        QVERIFY(read);
        QVERIFY(!read->logindRuns);
        QVERIFY(read->activeLocalUsers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLogindSessions)
#include "tst_logindsessions.moc"
