#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/system/logindsessions.h"
#include "tests/support/dbus/silentbus.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/logind/logindrecords.h"

Q_DECLARE_METATYPE(LogindRecords::Session)

using namespace corvel::platform;

namespace {

using Session = LogindRecords::Session;
using Sessions = QList<Session>;
using Users = QList<quint32>;

// A session that is not the one in front of its seat.
Session inactive(Session session)
{
    session.active = false;
    return session;
}

Session closing(Session session)
{
    session.closing = true;
    return session;
}

Session remote(const QString &id, quint32 userId)
{
    Session session = Session::of(id, userId, QString());
    session.remote = true;
    return session;
}

Users sorted(Users users)
{
    std::sort(users.begin(), users.end());
    return users;
}

} // namespace

// Who is at the machine as logind's records under /run/systemd tell it,
// with the records laid as logind lays them in a /run/systemd of the test's
// own: the users of an active, local session of a seat, and every user with
// a session not closing.
class TestLogindSessions : public QObject
{
    Q_OBJECT

public:
    explicit TestLogindSessions(const QString &unavailable) : m_unavailable(unavailable) {}

private:
    const QString m_unavailable;

private slots:
    void init()
    {
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
    }

    void whoIsAtTheMachine_data()
    {
        QTest::addColumn<Sessions>("sessions");
        QTest::addColumn<Users>("activeLocal");
        QTest::addColumn<Users>("withASession");

        QTest::newRow("no session") << Sessions {} << Users {} << Users {};
        QTest::newRow("the active local session") << Sessions { Session::of("2", 1000) } << Users { 1000 }
                                                  << Users { 1000 };
        QTest::newRow("a user switched away")
                << Sessions { inactive(Session::of("2", 1000)), Session::of("3", 1001) } << Users { 1001 }
                << Users { 1000, 1001 };
        QTest::newRow("a remote login only") << Sessions { remote("4", 1002) } << Users {} << Users { 1002 };
        Session remoteOnASeat = Session::of("4", 1002);
        remoteOnASeat.remote = true;
        QTest::newRow("a remote session in front of a seat") << Sessions { remoteOnASeat } << Users {} << Users { 1002 };
        Session greeter = Session::of("c1", 110);
        greeter.kind = QStringLiteral("greeter");
        QTest::newRow("a greeter") << Sessions { greeter } << Users {} << Users { 110 };
        Session console = Session::of("5", 1003);
        console.type = QStringLiteral("tty");
        QTest::newRow("a text console") << Sessions { console } << Users { 1003 } << Users { 1003 };
        QTest::newRow("a session logind is closing")
                << Sessions { closing(inactive(Session::of("6", 1004))), Session::of("7", 1005) } << Users { 1005 }
                << Users { 1005 };
        QTest::newRow("the seat's session is closing")
                << Sessions { closing(Session::of("6", 1004)) } << Users {} << Users {};
        QTest::newRow("two seats") << Sessions { Session::of("8", 1006), Session::of("c2", 1007, "seat1") }
                                   << Users { 1006, 1007 } << Users { 1006, 1007 };
        QTest::newRow("one user in two sessions")
                << Sessions { inactive(Session::of("9", 1008)), Session::of("10", 1008) } << Users { 1008 }
                << Users { 1008 };
        QTest::newRow("the active user, another logged in from afar")
                << Sessions { Session::of("2", 1000), remote("11", 1001) } << Users { 1000 } << Users { 1000, 1001 };
    }

    void whoIsAtTheMachine()
    {
        QFETCH(Sessions, sessions);
        QFETCH(Users, activeLocal);
        QFETCH(Users, withASession);
        QCOMPARE(LogindRecords::lay(sessions), QString());

        const Result<MachineSessions> read = LogindSessions().read();
        QVERIFY2(read, read ? "" : read.failure().text().c_str());
        QVERIFY(read->logindRuns);
        QCOMPARE(sorted(read->activeLocalUsers), activeLocal);
        QCOMPARE(sorted(read->usersWithASession), withASession);
        for (const ActiveLocalSession &session : read->activeLocalSessions)
            QVERIFY(activeLocal.contains(session.userId));
    }

    // What the launcher needs of the session in front of a seat.
    void anActiveLocalSessionIsNamed()
    {
        Session console = Session::of("c4", 1001, "seat1");
        console.type = QStringLiteral("tty");
        QCOMPARE(LogindRecords::lay({ Session::of("3", 1000), console }), QString());
        const Result<MachineSessions> read = LogindSessions().read();
        QVERIFY(read);
        QCOMPARE(read->activeLocalSessions.size(), 2);
        for (const ActiveLocalSession &session : read->activeLocalSessions) {
            const bool first = session.seat == QLatin1String("seat0");
            QCOMPARE(session.id, first ? QStringLiteral("3") : QStringLiteral("c4"));
            QCOMPARE(session.userId, first ? 1000u : 1001u);
            QCOMPARE(session.type, first ? QStringLiteral("wayland") : QStringLiteral("tty"));
        }
    }

    // Each read reads anew: a logout shows at the next one.
    void aLogoutShowsAtTheNextRead()
    {
        QCOMPARE(LogindRecords::lay({ Session::of("2", 1000) }), QString());
        LogindSessions logind;
        QVERIFY(logind.read()->hasASession(1000));
        QCOMPARE(LogindRecords::lay({ Session::of("3", 1001) }), QString());
        const Result<MachineSessions> read = logind.read();
        QVERIFY(read);
        QVERIFY(!read->hasASession(1000));
        QVERIFY(read->isActiveLocalUser(1001));
    }

    // Only a machine without logind's seats folder has no logind: nothing
    // is known there of who is at it.
    void withoutLogind_data()
    {
        QTest::addColumn<QStringList>("folders"); // those left
        QTest::newRow("no records at all") << QStringList {};
        QTest::newRow("sessions and users, no seats") << QStringList { "sessions", "users" };
    }

    void withoutLogind()
    {
        QFETCH(QStringList, folders);
        QCOMPARE(LogindRecords::lay({ Session::of("2", 1000) }), QString());
        for (const QString &folder : { QStringLiteral("seats"), QStringLiteral("sessions"), QStringLiteral("users") })
            if (!folders.contains(folder))
                QCOMPARE(LogindRecords::remove(folder), QString());
        const Result<MachineSessions> read = LogindSessions().read();
        QVERIFY(read);
        QVERIFY(!read->logindRuns);
        QVERIFY(read->activeLocalUsers.isEmpty());
    }

    // Records that are there but cannot be read whole fail the read: who is
    // at the machine is not known, which is no "logind does not run".
    void unreadableRecords_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("the seat's user is no number") << "seats/seat0" << QByteArray("ACTIVE=2\nACTIVE_UID=someone\n");
        QTest::newRow("the seat names no session id") << "seats/seat0" << QByteArray("ACTIVE=../users/1000\nACTIVE_UID=1000\n");
        QTest::newRow("the seat's record is not text") << "seats/seat0" << QByteArray("ACTIVE=2\xff\xfe\nACTIVE_UID=1000\n");
        QTest::newRow("the session is neither active nor not")
                << "sessions/2" << QByteArray("UID=1000\nACTIVE=maybe\nSTATE=active\nREMOTE=0\nTYPE=x11\nCLASS=user\n");
        QTest::newRow("the session says nothing of remote")
                << "sessions/2" << QByteArray("UID=1000\nACTIVE=1\nSTATE=active\nTYPE=x11\nCLASS=user\n");
        QTest::newRow("the session's user is no number")
                << "sessions/2" << QByteArray("UID=-1\nACTIVE=1\nSTATE=active\nREMOTE=0\nTYPE=x11\nCLASS=user\n");
        QTest::newRow("a user's record without its state") << "users/1000" << QByteArray("NAME=user1000\nSESSIONS=2\n");
    }

    void unreadableRecords()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, text);
        QCOMPARE(LogindRecords::lay({ Session::of("2", 1000) }), QString());
        QCOMPARE(LogindRecords::write(path, text), QString());
        const Result<MachineSessions> read = LogindSessions().read();
        QVERIFY2(!read, "a record that cannot be read was read");
    }

    // A session, seat or user that goes while it is read is left out, as if
    // the read were a moment later; the rest is read.
    void whatGoesDuringTheReadIsLeftOut_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QByteArrayList>("texts"); // records laid over the others
        QTest::addColumn<QString>("dangling");     // a record listed that is gone when read
        QTest::newRow("the session in front of a seat closed")
                << QStringList { "seats/seat1" } << QByteArrayList { "ACTIVE=c9\nACTIVE_UID=1001\nSESSIONS=c9\n" }
                << QString();
        QTest::newRow("the session changed hands")
                << QStringList { "seats/seat1", "sessions/4" }
                << QByteArrayList { "ACTIVE=4\nACTIVE_UID=1002\nSESSIONS=4\n",
                                    "UID=1001\nACTIVE=1\nSTATE=active\nREMOTE=0\nTYPE=x11\nCLASS=user\nSEAT=seat1\n" }
                << QString();
        QTest::newRow("a seat went") << QStringList {} << QByteArrayList {} << "seats/seat9";
        QTest::newRow("a user went") << QStringList {} << QByteArrayList {} << "users/1009";
    }

    void whatGoesDuringTheReadIsLeftOut()
    {
        QFETCH(QStringList, paths);
        QFETCH(QByteArrayList, texts);
        QFETCH(QString, dangling);
        QCOMPARE(LogindRecords::lay({ Session::of("2", 1000), inactive(Session::of("4", 1001, "seat1")) },
                                    { "seat0", "seat1" }),
                 QString());
        for (qsizetype i = 0; i < paths.size(); ++i)
            QCOMPARE(LogindRecords::write(paths.at(i), texts.at(i)), QString());
        if (!dangling.isEmpty())
            QVERIFY(QFile::link(LogindRecords::kFolder + QStringLiteral("/gone"),
                                LogindRecords::kFolder + u'/' + dangling));
        const Result<MachineSessions> read = LogindSessions().read();
        QVERIFY2(read, read ? "" : read.failure().text().c_str());
        QCOMPARE(read->activeLocalUsers, Users { 1000 });
        QCOMPARE(sorted(read->usersWithASession), (Users { 1000, 1001 }));
    }

    // Other users' sessions that open and close while reads run, their
    // records written and removed in either order: no read fails, and each
    // finds the user in front of seat0.
    void sessionsClosingWhileReadsRun()
    {
        QCOMPARE(LogindRecords::lay({ Session::of("2", 1000), remote("20", 1001), inactive(Session::of("21", 1002)),
                                      Session::of("c22", 1003, "seat1") },
                                    { "seat0", "seat1" }),
                 QString());
        const QStringList changing { "sessions/c22", "seats/seat1", "sessions/20", "users/1001",
                                     "sessions/21", "users/1003" };
        QByteArrayList laid;
        for (const QString &path : changing) {
            QFile record(LogindRecords::kFolder + u'/' + path);
            QVERIFY(record.open(QIODevice::ReadOnly));
            laid.append(record.readAll());
        }
        const QByteArray seatWithoutSession = "IS_SEAT0=0\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\n";
        std::atomic<bool> reading { true };
        std::atomic<int> rounds { 0 };
        std::thread changer([&] {
            while (reading) {
                const int round = rounds++;
                // A logout: each record goes, the seat is written anew; the
                // order turns each round. Then the login again.
                for (qsizetype i = 0; i < changing.size(); ++i) {
                    const QString &path = changing.at((i + round) % changing.size());
                    if (path == QLatin1String("seats/seat1"))
                        LogindRecords::write(path, seatWithoutSession);
                    else
                        LogindRecords::remove(path);
                }
                for (qsizetype i = changing.size() - 1; i >= 0; --i) {
                    const qsizetype at = (i + round) % changing.size();
                    LogindRecords::write(changing.at(at), laid.at(at));
                }
            }
        });
        int failed = 0;
        int withoutTheActiveUser = 0;
        for (int i = 0; i < 3000; ++i) {
            const Result<MachineSessions> read = LogindSessions().read();
            failed += read ? 0 : 1;
            withoutTheActiveUser += read && read->isActiveLocalUser(1000) ? 0 : 1;
        }
        reading = false;
        changer.join();
        QVERIFY(rounds > 1);
        QCOMPARE(failed, 0);
        QCOMPARE(withoutTheActiveUser, 0);
    }

    // The reader asks no bus: a system bus that is stopped, or that takes no
    // connection (flooded), changes no answer and holds no read.
    void theSystemBusDoesNotMatter_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("the system bus is stopped") << false;
        QTest::newRow("the system bus takes no connection") << true;
    }

    void theSystemBusDoesNotMatter()
    {
        QFETCH(bool, listening);
        SilentBus silent;
        QVERIFY(!silent.address().isEmpty());
        QTemporaryDir nowhere;
        const QString address = listening ? silent.address()
                                          : QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("bus"));
        const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        QCOMPARE(LogindRecords::lay({ Session::of("2", 1000), remote("3", 1001) }), QString());
        const Result<MachineSessions> read = LogindSessions().read();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
        QVERIFY(read);
        QVERIFY(read->logindRuns);
        QCOMPARE(read->activeLocalUsers, Users { 1000 });
        QVERIFY(!read->isActiveLocalUser(1001));
        QVERIFY(!silent.wasCalled());
    }
};

// The test lays logind's records in a /run/systemd of its own; where that
// cannot be made, every row says why.
int main(int argc, char **argv)
{
    const std::string refused = ownLogindRecordsFolder();
    QCoreApplication app(argc, argv);
    TestLogindSessions test(QString::fromStdString(refused));
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logindsessions.moc"
