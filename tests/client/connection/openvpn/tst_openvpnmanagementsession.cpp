/*
 * Runs a real OpenVPN client against a real server and talks to it as the management side, to
 * prove that the lines the parsers expect are the lines that arrive. The lab provides both
 * programs, while the test owns the channel's listener and keeps the lines it has read. A single
 * function walks the session in order: banner, notifications, release, connection, traffic totals,
 * exit. Each step waits for a line among those kept and then sends the next command, so the steps
 * cannot be reordered freely.
 */
#include <QTemporaryDir>
#include <QTest>

#include "client/connection/openvpn/managementserver.h"
#include "client/connection/openvpn/openvpnlines.h"
#include "support/managementsessionlab.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

// The upper bound for one wait and not a pause: a wait ends as soon as its line has arrived.
constexpr int kSessionStepMs = 30000;

// The second field of a ">STATE:" line: the state's name.
QString stateName(const QString &line)
{
    // The prefix is 7 characters long. From ">STATE:1700000000,CONNECTED,SUCCESS" the second field
    // is "CONNECTED". With no second field, value(1) gives an empty text instead of reading past
    // the list's end.
    return line.startsWith(QLatin1String(">STATE:")) ? line.mid(7).split(QLatin1Char(',')).value(1) : QString();
}

} // namespace

// One real OpenVPN 2.6 session driven over the management channel: the
// lines the protocol relies on arrive, and the parsers read them.
class TestOpenVpnManagementSession : public QObject
{
    Q_OBJECT
public:
    // The lab is held by reference, so it has to outlive the test object; main() creates it first.
    TestOpenVpnManagementSession(ManagementSessionLab &lab, const QString &unavailable)
        : m_lab(lab), m_unavailable(unavailable)
    {
    }

private:
    // Reads what has arrived; true once a line matching the predicate came.
    bool waitForLine(const std::function<bool(const QString &)> &matches, QString *found = nullptr)
    {
        // Starts at 0 for each call, so a line that arrived during an earlier wait is still found,
        // such as the push reply that is asked for after CONNECTED. Within one call the index
        // keeps the polling from testing a line twice.
        qsizetype next = 0;
        return QTest::qWaitFor([&] {
            for (QString line = m_server.readLine(); !line.isEmpty(); line = m_server.readLine())
                m_lines << line.simplified();
            for (; next < m_lines.size(); ++next) {
                if (matches(m_lines.at(next))) {
                    if (found)
                        *found = m_lines.at(next);
                    return true;
                }
            }
            return false;
        }, kSessionStepMs);
    }
    QString transcript() const { return m_lines.join('\n') + "\n--- openvpn:\n" + m_lab.client().readAll(); }

    ManagementSessionLab &m_lab;
    QString m_unavailable;
    ManagementServer m_server;
    QStringList m_lines;

private slots:
    void initTestCase()
    {
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        const QString credentials = m_lab.makeCredentials();
        QVERIFY2(credentials.isEmpty(), qPrintable(credentials));
        const QString server = m_lab.startServer();
        QVERIFY2(server.isEmpty(), qPrintable(server));
    }

    void sessionOverTheChannel()
    {
        QTemporaryDir folder;
        const QString socket = folder.filePath(QStringLiteral("openvpn"));
        QVERIFY(m_server.start(socket));
        const QString client = m_lab.startClient(socket);
        QVERIFY2(client.isEmpty(), qPrintable(client));
        // The process number exists just after the start, so the listener is told whom to admit at
        // this point and not when it begins to listen.
        m_server.admitOnly(m_lab.client().processId());

        // The banner first; then the notifications go on, as the protocol asks.
        QVERIFY2(waitForLine([](const QString &line) { return line.contains(">INFO:OpenVPN Management Interface"); }),
                 qPrintable(transcript()));
        // The count includes the line's end: "state on" has 8 characters and one newline, "log on"
        // 6 and one, "bytecount 1" further down 11 and one.
        QCOMPARE(m_server.writeCommand(QStringLiteral("state on")), qint64(9));
        QCOMPARE(m_server.writeCommand(QStringLiteral("log on")), qint64(7));
        QVERIFY2(waitForLine([](const QString &line) { return line.startsWith("SUCCESS: real-time log notification"); }),
                 qPrintable(transcript()));
        // Both notifications are on before this release, so the states and log lines of the
        // connection are not missed.
        QVERIFY(m_server.writeCommand(QStringLiteral("hold release")) > 0);

        QVERIFY2(waitForLine([](const QString &line) { return stateName(line) == QLatin1String("GET_CONFIG"); }),
                 qPrintable(transcript()));
        QVERIFY(m_lab.releaseClient());

        QString connected;
        // OpenVPN also logs each state line inside a ">LOG:" line: only the state line counts.
        QVERIFY2(waitForLine([](const QString &line) { return stateName(line) == QLatin1String("CONNECTED"); },
                             &connected),
                 qPrintable(transcript()));
        QVERIFY2(stateConnectedLocalAddress(connected) == ManagementSessionLab::firstTunnelClient(), qPrintable(transcript()));

        // Lines that are no state lines add empty names to the list, which do not disturb the
        // search for the five states.
        QStringList states;
        for (const QString &line : std::as_const(m_lines))
            states << stateName(line);
        for (const char *state : { "WAIT", "AUTH", "GET_CONFIG", "ASSIGN_IP", "ADD_ROUTES" })
            QVERIFY2(states.contains(QLatin1String(state)), qPrintable(states.join(' ')));

        QString pushed;
        QVERIFY2(waitForLine([](const QString &line) {
            return line.startsWith(">LOG:") && line.contains("PUSH: Received control message");
        }, &pushed), qPrintable(transcript()));
        const std::optional<PushedTunnelSettings> settings = parsePushReply(pushed);
        QVERIFY2(settings, qPrintable(pushed));
        QCOMPARE(settings->localAddress, ManagementSessionLab::firstTunnelClient());
        QCOMPARE(settings->gateway, ManagementSessionLab::tunnelGateway());
        QVERIFY(settings->subnetTopology);

        QString bestGateway;
        QVERIFY2(waitForLine([](const QString &line) { return line.contains("net_route_v4_best_gw result"); },
                             &bestGateway), qPrintable(transcript()));
        QCOMPARE(routeGatewayFromLogLine(bestGateway), std::optional<QString>(ManagementSessionLab::serverAddress()));

        QCOMPARE(m_server.writeCommand(QStringLiteral("bytecount 1")), qint64(12));
        QString count;
        QVERIFY2(waitForLine([](const QString &line) { return line.startsWith(">BYTECOUNT:"); }, &count),
                 qPrintable(transcript()));
        // The totals depend on the traffic of the run, so the check is that the line parses and
        // not which numbers it holds.
        QVERIFY2(parseByteCountLine(count), qPrintable(count));

        QVERIFY(m_server.writeCommand(QStringLiteral("signal SIGTERM")) > 0);
        QVERIFY2(waitForLine([](const QString &line) { return stateName(line) == QLatin1String("EXITING"); }),
                 qPrintable(transcript()));
        QVERIFY(QTest::qWaitFor([this] { return m_lab.client().state() == QProcess::NotRunning; }, kSessionStepMs));
        // A normal exit here shows that OpenVPN left by itself on the command and did not crash.
        QCOMPARE(m_lab.client().exitStatus(), QProcess::NormalExit);
        // OpenVPN's leaving closes the channel.
        QTRY_VERIFY(!m_server.isConnected());
    }
};

// The namespace is entered before any thread exists, so
// every thread of the test, and every program it starts, lives in it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ManagementSessionLab lab;
    // A missing requirement does not end the program here. Its text goes to the test object, so
    // that initTestCase() reports it through QTest. An empty text means that the lab can be used.
    QString unavailable = ManagementSessionLab::unavailableReason();
    if (unavailable.isEmpty())
        unavailable = lab.enter();
    TestOpenVpnManagementSession test(lab, unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_openvpnmanagementsession.moc"
