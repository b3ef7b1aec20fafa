/*
 * Asks LogindSeat for the active graphical session of seat0 and compares the answer, or the words
 * of its failure, with what a mock logind was told. The mock and its bus are started once and
 * shared, so a test that uses them first checks that they started, then resets the mock, then adds
 * its sessions or seat. LogindSeat is built on a new connection after that set-up, so it asks
 * about the finished state. The last test leaves the shared mock aside and uses a bus without
 * logind.
 */
#include <QTest>

#include "platform/shell/logindseat.h"
#include "tests/support/dbus/logindmock.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"

Q_DECLARE_METATYPE(LogindMock::Session)

using namespace corvel::platform;

namespace {

using Sessions = QList<LogindMock::Session>;

// The defaults describe a session that is accepted: Wayland at seat0. A row changes the trait it
// is about, so a refusal can be put down to that trait.
LogindMock::Session session(const QString &id, quint32 userId, const QString &type = QStringLiteral("wayland"),
                            const QString &seat = QStringLiteral("seat0"))
{
    LogindMock::Session made = LogindMock::Session::of(id, userId, seat);
    made.type = type;
    return made;
}

} // namespace

// Which session logind's answers make the one in front of the machine, with
// logind played by python3-dbusmock's template on a private bus.
class TestLogindSeat : public QObject
{
    Q_OBJECT

    PrivateLogind m_private;
    // These alias parts of m_private and must stay declared after it, because members are
    // initialised in the order of their declaration.
    PrivateBus &m_bus = m_private.bus;
    LogindMock &m_logind = m_private.logind;
    QString m_unavailable;

private slots:
    // An empty string means that logind is up; otherwise the reason is kept for the tests to
    // report.
    void initTestCase() { m_unavailable = m_private.start(); }

    void activeGraphicalSessionOfSeat0_data()
    {
        QTest::addColumn<Sessions>("sessions"); // a seat's active session is its last
        QTest::addColumn<QString>("id");        // empty: none
        QTest::addColumn<quint32>("userId");
        QTest::addColumn<QString>("why");

        QTest::newRow("a Wayland session") << Sessions { session("2", 1000) } << "2" << 1000u << "";
        QTest::newRow("an X11 session") << Sessions { session("3", 1001, "x11") } << "3" << 1001u << "";
        // Sessions 1 and 4 are at seat0 and 4 was added last, so 4 is active there. c2 comes later
        // still but belongs to seat1 and must not win.
        QTest::newRow("the active one of several")
            << Sessions { session("1", 1002, "tty"), session("c1", 1003, "x11", "seat1"), session("4", 1000),
                          session("c2", 1004, "wayland", "seat1") }
            << "4" << 1000u << "";
        // User id 0 is a real answer here, although the failing rows also carry 0; the non-empty
        // session id tells the two apart.
        QTest::newRow("root's, told as it is") << Sessions { session("5", 0) } << "5" << 0u << "";
        // Session 2 is graphical, but 6 is the active one: the answer is a refusal, not a fallback
        // to 2.
        QTest::newRow("a text console is active")
            << Sessions { session("2", 1000), session("6", 1000, "tty") } << "" << 0u
            << "session 6 at seat0 is not graphical (type \"tty\")";
        QTest::newRow("an unspecified session") << Sessions { session("7", 1000, "unspecified") } << "" << 0u
                                                << "session 7 at seat0 is not graphical (type \"unspecified\")";
        LogindMock::Session remote = session("8", 1000, "x11");
        remote.remote = true;
        QTest::newRow("a remote session") << Sessions { remote } << "" << 0u
                                          << "session 8 at seat0 is a remote session";
        LogindMock::Session greeter = session("c9", 110);
        greeter.kind = QStringLiteral("greeter");
        QTest::newRow("a greeter") << Sessions { greeter } << "" << 0u
                                   << "session c9 at seat0 is not a user's session (class \"greeter\")";
        // seat0 is never added to the mock in this row, so the failure is about the seat itself,
        // unlike seatWithoutSession(), where the seat exists.
        QTest::newRow("only another seat")
            << Sessions { session("c1", 1000, "wayland", "seat1") } << "" << 0u
            << "logind does not tell the ActiveSession of /org/freedesktop/login1/seat/seat0";
    }

    void activeGraphicalSessionOfSeat0()
    {
        QFETCH(Sessions, sessions);
        QFETCH(QString, id);
        QFETCH(quint32, userId);
        QFETCH(QString, why);
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        // The mock outlives the row, so sessions of an earlier row must go before new ones are
        // added. Its calls return an empty string on success.
        QCOMPARE(m_logind.reset(), QString());
        for (const LogindMock::Session &added : sessions)
            QCOMPARE(m_logind.addSession(added), QString());

        const Result<DesktopSession> found = LogindSeat(m_bus.connect(QStringLiteral("seat"))).activeGraphicalSession();
        // An empty id in the row stands for an expected failure, so success must coincide with a
        // non-empty id.
        QCOMPARE(found.ok(), !id.isEmpty());
        if (!found) {
            QCOMPARE(found.failure().call(), std::string("logind"));
            const QString said = QString::fromStdString(found.failure().peerText());
            // Only the beginning is compared, so the failure may say more after the expected
            // words.
            QVERIFY2(said.startsWith(why), qPrintable(said));
            return;
        }
        QCOMPARE(found->id, id);
        QCOMPARE(found->userId, userId);
        QCOMPARE(found->runtimeFolder, QStringLiteral("/run/user/%1").arg(userId));
    }

    // The user's runtime folder is logind's word, not a guess.
    void runtimeFolderIsLogindsWord()
    {
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        QCOMPARE(m_logind.reset(), QString());
        QCOMPARE(m_logind.addSession(session("2", 1000)), QString());
        // This path cannot be derived from the user id, so a folder put together as /run/user/1000
        // would fail the comparison below.
        QCOMPARE(m_logind.setRuntimeFolder(1000, QStringLiteral("/run/elsewhere/1000")), QString());
        const Result<DesktopSession> found = LogindSeat(m_bus.connect(QStringLiteral("seat"))).activeGraphicalSession();
        QVERIFY2(found, found ? "" : found.failure().text().c_str());
        QCOMPARE(found->runtimeFolder, QStringLiteral("/run/elsewhere/1000"));
    }

    void seatWithoutSession()
    {
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        QCOMPARE(m_logind.reset(), QString());
        QCOMPARE(m_logind.addSeat(LogindSeat::kSeat), QString());
        const Result<DesktopSession> found = LogindSeat(m_bus.connect(QStringLiteral("seat"))).activeGraphicalSession();
        QVERIFY(!found);
        QCOMPARE(found.failure().peerText(), std::string("no session is active at seat0"));
    }

    void noLogind()
    {
        // A bus of its own, with no logind started on it; m_unavailable concerns the shared one
        // and is not asked.
        PrivateBus empty;
        if (const QString error = empty.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const Result<DesktopSession> found = LogindSeat(empty.connect(QStringLiteral("seat"))).activeGraphicalSession();
        QVERIFY(!found);
        QCOMPARE(found.failure().peerText(), std::string("logind is not on the system bus"));
    }
};

QTEST_GUILESS_MAIN(TestLogindSeat)
#include "tst_logindseat.moc"
