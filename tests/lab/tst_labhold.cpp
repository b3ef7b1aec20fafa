#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

#include "labwindow.h"
#include "tests/support/fixtureunavailable.h"

namespace {

// The window's words, as the lab's English window shows them.
const QString kHeldWords =
    QStringLiteral("Not connected — the internet is blocked by the kill switch until you connect or disconnect");
// Where the window says that the block holds: the home page's state line
// while nothing runs, the banner on every other page and while it restores.
const QString kHeldSaid = QStringLiteral("^item (homeStateText|killSwitchBannerText) .*text=") + kHeldWords + u'$';
const QString kConnectedSaid = QStringLiteral("^item homeStateText .*text=Connected$");
const QString kDisconnectedSaid = QStringLiteral("^item homeStateText .*text=Disconnected$");
const QString kRestoringWords = QStringLiteral("Restoring the connection…");
const QString kRestoringSaid = QStringLiteral("^item homeStateText .*text=") + kRestoringWords + u'$';
// What the window says of a kept session it could not check.
const QString kSessionUncheckedWords = QStringLiteral("Your sign-in cannot be verified right now. Please try again or sign in with your password.");
// The tray icon's menu entry and the window's question before a quit.
const QString kTrayQuitEntry = QStringLiteral("Quit KYVPN");
const QString kQuitQuestionSaid = QStringLiteral("^item confirmTitle .*text=Disconnect and exit\\?$");
const QString kQuitExplainedSaid =
    QStringLiteral("^item confirmMessage .*text=This will disconnect the VPN and exit KYVPN\\.$");
const QString kAllKinds = QStringLiteral("ICMP,TCP,UDP,DNS,IPv6,NAT64");

// The window waits this long between its tries to restore a connection
// under a kept block: long beside a row's probes and presses, so that a
// held state stays held while they run, and short enough for a server that
// returns to be connected again within a row.
const QString kRestoreDelays = QStringLiteral("45000");
// A server's loss is noticed by the road's own watch (OpenVPN's keepalive;
// on Xray, what comes back through the tunnel while it carries traffic),
// then the window's attempt to restore ends.
constexpr int kLossNoticedMs = 240000;
// One traffic check of the lab while the server is gone: its request's own
// wait, with room for a loaded machine.
constexpr int kTrafficCheckMs = 60000;
// A try after the restore wait, and its connect.
constexpr int kRestoredMs = 240000;
// The longest from a tunnel process's kill, its server answering, to
// Connected again: the first try comes at once, not after a budget.
constexpr qint64 kTunnelRestoredMs = 5000;
// The longest from a service started again to Connected again.
constexpr qint64 kServiceRestoredMs = 10000;
// A client started again: its first tries may meet what the killed one
// left (the smart road's routes) and end with the attempt's budget before
// one connects, so several tries fit.
constexpr int kRestartRestoredMs = 480000;

enum class Road { OpenVpn, XrayTls, XrayKcp, Smart };

// A step of a row that checks in a function of its own: a failure there
// ends the row.
#define KY_ROW_STEP(step)                                                                                              \
    do {                                                                                                               \
        step;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

struct RoadPlan
{
    QString name;
    // How a user chooses the road in the window (LabWindow::choose).
    QStringList steps;
    QStringList tunnelProcesses;
    // The lab's name of the road's server.
    QString server;
};

RoadPlan plan(Road road)
{
    switch (road) {
    case Road::OpenVpn: return { "OpenVPN", {}, { "openvpn" }, "openvpn" };
    case Road::XrayTls: return { "Xray over TCP with TLS", { "route:LAB02" }, { "tun2socks", "v2ray" }, "vless" };
    case Road::XrayKcp: return { "Xray over mKCP", { "route:LAB04" }, { "tun2socks", "v2ray" }, "vless" };
    case Road::Smart: return { "smart", { "route:LAB03", "segment_smart" }, { "openvpn", "tun2socks", "v2ray" }, "openvpn" };
    }
    return {};
}

// How the connection is left, or not left.
enum class State {
    Connected,
    TunnelProcessKilled, // SIGKILL of one of the tunnel's processes
    ServerGoneAndBack, // the server stops, then serves again: connected again without a press
    ServerGone, // the server stops and stays away
    ServiceTerminated, // SIGTERM of the service, then it starts again
    ServiceKilled, // SIGKILL of the service, then it starts again
    ClientKilled, // SIGKILL of the client, then it starts again: connected again without a press
    ClientKilledServerGone, // the same with the server gone, which comes back later
    // SIGKILL of the client signed in with its session kept, started again
    // with the backend out of reach: the kept session cannot be checked, the
    // connection is restored for it, and checked through the tunnel
    ClientKilledSessionUnchecked,
    // the server stopped and a tunnel process's SIGKILL, so that the block
    // holds; then the user quits from the tray icon's menu and confirms in
    // the window: the network opens and the client ends
    TrayQuitWhileHeld,
};

} // namespace

// The kill switch holds in the window a user runs: the lab's client (the
// product's window, signed in and driven with the mouse) on each road is
// brought through every loss a user does not ask for, and one probe of
// each kind (ICMP, TCP, UDP to an outside address, DNS to the uplink's
// resolver, IPv6, NAT64) goes out of the client namespace; what arrives
// over the uplink, the roads' own transports aside, is counted by the lab.
// Nothing gets out in any of those states, the window says that the
// internet is blocked, and a server that returns is connected again without
// a press; the user's disconnect in each held state lets every kind out.
// One test function per road, each with a lab of its own, so that the
// roads run as entries of their own beside each other.
class TestLabHold : public QObject
{
    Q_OBJECT

    std::unique_ptr<LabWindow> window;
    Road windowRoad = Road::OpenVpn;
    QString unavailable;

    QString recent(qsizetype from) const { return window->recentObserved(from).right(6000); }

    // A lab for the road, signed in, the road chosen and connected.
    QString enterRoad(Road road)
    {
        if (window && windowRoad == road)
            return unavailable;
        window = std::make_unique<LabWindow>();
        windowRoad = road;
        if (::geteuid() != 0)
            return unavailable = QStringLiteral("the lab needs root");
        if (const QString missing = LabWindow::missingProgram(); !missing.isEmpty())
            return unavailable = QStringLiteral("the lab needs %1 (scripts/deps.sh test)").arg(missing);
        unavailable = window->start({ QStringLiteral("--restore-delays=") + kRestoreDelays });
        if (unavailable.isEmpty() && !window->findWindow())
            unavailable = QStringLiteral("the lab's window does not show");
        return unavailable;
    }

    // Signs in (again), then connects the road as a user does.
    bool signInAndConnect(Road road)
    {
        if (!window->signIn())
            return false;
        const QStringList steps = plan(road).steps;
        if (steps.isEmpty())
            return connectByButton();
        for (const QString &step : steps) {
            const qsizetype mark = window->lab->observedCount();
            if (!window->choose(step) || !window->waitForNewConnection(mark))
                return false;
        }
        return true;
    }

    bool connectByButton()
    {
        // A row that failed may have left a connection or a held block:
        // the user's disconnect first, as a user would press it.
        const QString state = lastItemLine(*window->lab, QStringLiteral("homeStateText"));
        if (!state.endsWith(QStringLiteral("text=Disconnected")) && !state.endsWith(QStringLiteral("text=Not connected"))) {
            const qsizetype before = window->lab->observedCount();
            if (!window->choose(QStringLiteral("homeConnectButton")) || !window->waitForLine(kDisconnectedSaid, before))
                return false;
        }
        const qsizetype mark = window->lab->observedCount();
        if (!window->choose(QStringLiteral("homeConnectButton")))
            return false;
        // The first request after a row that held the backend out of reach
        // with dropped packets may meet a connection that died meanwhile and
        // fail ("The network request failed"): a user presses again.
        const QRegularExpression settled(QStringLiteral("^item homeStateText .*text=(Connected|Not connected)$"));
        const qsizetype said = window->lab->waitForObservedMatch(settled, mark, LabWindow::kStateWaitMs).hasMatch()
            ? window->observedIndex(settled, mark) : -1;
        if (said >= 0 && window->lab->observedLines().at(said).endsWith(QStringLiteral("text=Connected")))
            return true;
        if (said < 0 || !lastItemLine(*window->lab, QStringLiteral("homeErrorLine"))
                             .endsWith(QStringLiteral("text=The network request failed. Check this computer's network "
                                                      "and try again.")))
            return false;
        const qsizetype again = window->lab->observedCount();
        return window->choose(QStringLiteral("homeConnectButton")) && window->waitForLine(kConnectedSaid, again);
    }

    // Counts what one probe of each kind lets out over the uplink: "0"
    // packets, or the kinds that got out.
    struct Leaks
    {
        qint64 packets = -1;
        QString kindsOut;
        QString line;
    };
    Leaks probe()
    {
        Leaks leaks;
        leaks.line = window->command(QStringLiteral("leaks"), QStringLiteral("leaks: "));
        static const QRegularExpression parsed(QStringLiteral("^(-?\\d+) packets .*; kinds out: (\\S+);"));
        const QRegularExpressionMatch match = parsed.match(leaks.line);
        if (match.hasMatch()) {
            leaks.packets = match.captured(1).toLongLong();
            leaks.kindsOut = match.captured(2);
        }
        return leaks;
    }

    // Nothing gets out, whatever the window does meanwhile.
    void verifyNothingLeaks(const QString &when)
    {
        const Leaks leaks = probe();
        QVERIFY2(leaks.packets == 0, qPrintable(when + QStringLiteral(": leaked over the uplink: ") + leaks.line));
    }

    // The user's disconnect from where the window offers it: the home
    // page's main button, or the banner of another page; then the window
    // says Disconnected and every kind of probe gets out again.
    void disconnectAndVerifyTheNetworkOpens(bool fromAnotherPage)
    {
        const qsizetype mark = window->lab->observedCount();
        if (fromAnotherPage) {
            QVERIFY2(clickItemUntilDrawn(*window->lab, window->display, window->origin,
                                         QStringLiteral("headerButton"), QStringLiteral("settingsDevices"), 0),
                     qPrintable(recent(mark)));
            // The banner keeps its place above every page: its line, as last
            // drawn, says the block.
            QVERIFY2(lastItemLine(*window->lab, QStringLiteral("killSwitchBannerText")).endsWith(kHeldWords),
                     qPrintable(QStringLiteral("no banner on the settings page\n") + recent(mark)));
            QVERIFY2(clickItem(*window->lab, window->display, window->origin,
                               QStringLiteral("killSwitchBannerDisconnect")),
                     qPrintable(recent(mark)));
            QVERIFY(clickItemUntilDrawn(*window->lab, window->display, window->origin, QStringLiteral("headerButton"),
                                        QStringLiteral("homeConnectButton"), 0));
        } else {
            QVERIFY(window->choose(QStringLiteral("homeConnectButton")));
        }
        QVERIFY2(window->waitForLine(kDisconnectedSaid, mark),
                 qPrintable(QStringLiteral("the user's disconnect did not end\n") + recent(mark)));
        const Leaks leaks = probe();
        QVERIFY2(leaks.kindsOut == kAllKinds,
                 qPrintable(QStringLiteral("the user's disconnect did not open the network: ") + leaks.line));
    }

    // The user's quit from the tray icon's menu, confirmed in the window: the
    // client ends and every kind of probe gets out again.
    void quitFromTheTrayAndVerifyTheNetworkOpens()
    {
        KY_ROW_STEP(labCommand(QStringLiteral("client expect-end"), QStringLiteral("client: "),
                               QStringLiteral("its end keeps the lab")));
        const qsizetype mark = window->lab->observedCount();
        const qsizetype said = window->lab->outputSize();
        const QString trayMenu = TrayHost::chooseMenuEntry(*window->lab, window->display, kTrayQuitEntry);
        if (!trayMenu.isEmpty())
            window->display.exec(QStringLiteral("import"), { "-window", "root", LabWindow::screenshotPath("tray-menu.png") });
        QVERIFY2(trayMenu.isEmpty(), qPrintable(QStringLiteral("quit from the tray: ") + trayMenu + recent(mark)));
        QVERIFY2(window->waitForLine(kQuitQuestionSaid, mark) && window->waitForLine(kQuitExplainedSaid, mark),
                 qPrintable(QStringLiteral("quit from the tray: the window did not ask to disconnect and exit\n")
                            + recent(mark)));
        QVERIFY2(clickItem(*window->lab, window->display, window->origin, QStringLiteral("confirmAccept"), mark),
                 qPrintable(QStringLiteral("quit from the tray: no confirmation\n") + recent(mark)));
        QVERIFY2(window->lab->waitForOutput(QStringLiteral("lab: client: ended"), LabWindow::kEndMs, said),
                 qPrintable(QStringLiteral("quit from the tray: the client did not end\n") + recent(mark)));
        const Leaks leaks = probe();
        QVERIFY2(leaks.kindsOut == kAllKinds,
                 qPrintable(QStringLiteral("the user's quit did not open the network: ") + leaks.line));
    }

    void verifyHeldIsSaid(qsizetype mark, const QString &when, int waitMs = LabWindow::kStateWaitMs)
    {
        QVERIFY2(window->waitForLine(kHeldSaid, mark, waitMs),
                 qPrintable(when + QStringLiteral(": the window did not say that the internet is blocked\n")
                            + recent(mark)));
    }

    // While the window restores the connection it says only that: the block,
    // that it restores, or Connected at last; never an attempt's failure or
    // "try again" on the error line.
    void verifyOnlyRestoringSaid(qsizetype from, qsizetype to, const QString &when)
    {
        static const QRegularExpression state(QStringLiteral("^item homeStateText .*text=(.*)$"));
        static const QRegularExpression error(QStringLiteral("^item homeErrorLine .*text=(.+)$"));
        const QStringList allowed { kHeldWords, kRestoringWords, QStringLiteral("Connected") };
        const QStringList lines = window->lab->observedLines().mid(from, to - from);
        for (const QString &line : lines) {
            const QRegularExpressionMatch said = state.match(line);
            QVERIFY2(!said.hasMatch() || allowed.contains(said.captured(1)),
                     qPrintable(when + QStringLiteral(": the window said ") + line));
            QVERIFY2(!error.match(line).hasMatch(), qPrintable(when + QStringLiteral(": the window said ") + line));
        }
    }

    // Connected again without a press within the figure, counted from the
    // timer's start; only the restore's words on the way (see above).
    void verifyRestoredWithin(qsizetype mark, const QElapsedTimer &since, qint64 limitMs, const QString &when)
    {
        QVERIFY2(window->waitForLine(kConnectedSaid, mark, kRestoredMs),
                 qPrintable(when + QStringLiteral(": not connected again without a press\n") + recent(mark)));
        const qint64 restoredMs = since.elapsed();
        qInfo().noquote() << QStringLiteral("%1: Connected again %2 s later").arg(when).arg(double(restoredMs) / 1000, 0,
                                                                                        'f', 1);
        const qsizetype connected = window->observedIndex(QRegularExpression(kConnectedSaid), mark);
        KY_ROW_STEP(verifyOnlyRestoringSaid(mark, connected + 1, when));
        QVERIFY2(restoredMs <= limitMs, qPrintable(when + QStringLiteral(": Connected again only after %1 ms, not within "
                                                                         "%2 ms\n").arg(restoredMs).arg(limitMs)
                                                   + recent(mark)));
    }

    // A lost server is judged by what comes back while the tunnel carries
    // traffic (an idle tunnel is never taken for a lost one): the lab's
    // traffic check goes through it, as a user's traffic would, until the
    // window says the block.
    // The time from the server's stop to the window's words is reported, not
    // asserted: on a loaded machine it is no figure of the watch's.
    void verifyLossIsNoticedWhileTrafficFlows(qsizetype mark, const QElapsedTimer &sinceStop)
    {
        QDeadlineTimer deadline(kLossNoticedMs);
        while (!window->waitForLine(kHeldSaid, mark, 1000)) {
            QVERIFY2(!deadline.hasExpired(),
                     qPrintable(QStringLiteral("server gone: the window did not say that the internet is blocked\n")
                                + recent(mark)));
            window->command(QStringLiteral("traffic"), QStringLiteral("traffic: "), kTrafficCheckMs);
        }
        qInfo().noquote() << QStringLiteral("server gone: the window said the block %1 s after the server's stop")
                                 .arg(double(sinceStop.elapsed()) / 1000, 0, 'f', 1);
    }

    // A lab command that must succeed: its answer starts so.
    void labCommand(const QString &line, const QString &prefix, const QString &expected)
    {
        const QString answer = window->command(line, prefix);
        QVERIFY2(answer.startsWith(expected), qPrintable(line + QStringLiteral(": ") + answer));
    }

    void addRows(Road road)
    {
        QTest::addColumn<int>("state");
        // For a tunnel process's SIGKILL: its name.
        QTest::addColumn<QString>("process");
        QTest::newRow("connected") << int(State::Connected) << QString();
        for (const QString &process : plan(road).tunnelProcesses)
            QTest::addRow("%s SIGKILL", qPrintable(process)) << int(State::TunnelProcessKilled) << process;
        QTest::newRow("server gone and back") << int(State::ServerGoneAndBack) << QString();
        QTest::newRow("server gone, the user disconnects") << int(State::ServerGone) << QString();
        QTest::newRow("service SIGTERM, started again") << int(State::ServiceTerminated) << QString();
        QTest::newRow("service SIGKILL, started again") << int(State::ServiceKilled) << QString();
        QTest::newRow("client SIGKILL, started again") << int(State::ClientKilled) << QString();
        QTest::newRow("client SIGKILL, started again with the server gone, server back")
            << int(State::ClientKilledServerGone) << QString();
        QTest::newRow("client SIGKILL, started again with the backend out of reach, its kept session checked later")
            << int(State::ClientKilledSessionUnchecked) << QString();
        QTest::addRow("server gone, %s SIGKILL, quit from the tray", qPrintable(plan(road).tunnelProcesses.constLast()))
            << int(State::TrayQuitWhileHeld) << plan(road).tunnelProcesses.constLast();
    }

    // "client kill", then "client start": the client started again shows its
    // window. `restarted` is where its lines begin.
    // With `serverToStop`, that server stops while no client runs.
    void killAndStartTheClient(qsizetype *restarted, const QString &serverToStop = {})
    {
        KY_ROW_STEP(labCommand(QStringLiteral("client kill"), QStringLiteral("client: "), QStringLiteral("ended")));
        KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("client gone")));
        if (!serverToStop.isEmpty())
            KY_ROW_STEP(labCommand(QStringLiteral("server stop ") + serverToStop, QStringLiteral("server: "), serverToStop));
        *restarted = window->lab->observedCount();
        KY_ROW_STEP(startTheClient());
    }

    // "client start": the client started again shows its window.
    void startTheClient()
    {
        // "client started (pid N)": the process group the client's start runs in.
        const QString started = window->command(QStringLiteral("client start"), QStringLiteral("client started"));
        static const QRegularExpression pidSaid(QStringLiteral("^ \\(pid (\\d+)\\)"));
        const qint64 clientPid = pidSaid.match(started).captured(1).toLongLong();
        QVERIFY2(clientPid > 0, qPrintable(QStringLiteral("client start: ") + started));
        const QString notShown = window->findRestartedWindow(clientPid);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown + u'\n' + window->lab->standardOutput().right(3000)
                                                + window->lab->standardError().right(3000)));
    }

    // The client started again under the block restores the connection that
    // went down without a press, from the profile the window kept.
    void verifyRestoredWithoutAPress(qsizetype restarted)
    {
        const qsizetype restoring = window->lab->observedCount();
        QVERIFY2(window->waitForLine(kConnectedSaid, restoring, kRestartRestoredMs),
                 qPrintable(QStringLiteral("client started again: not connected again without a press\n")
                            + recent(restarted)));
    }

    // The client killed while the account is signed in with its session kept,
    // and started again with the backend out of reach, as the block makes
    // it: the session cannot be checked, so the window restores the kept
    // profile's connection for it without a press and without a sign-in, says
    // so on the home page, and signs the session in once a check through the
    // tunnel is answered.
    void restoresForAnUncheckedSession()
    {
        // The session was kept by the sign-in of the row before ("keep me
        // signed in"), as the rows run in order in one window.
        qsizetype restarted = 0;
        KY_ROW_STEP(labCommand(QStringLiteral("backend unreachable"), QStringLiteral("backend: "),
                               QStringLiteral("unreachable")));
        auto backendBack = qScopeGuard([&] { window->command(QStringLiteral("backend reachable"),
                                                             QStringLiteral("backend: ")); });
        KY_ROW_STEP(killAndStartTheClient(&restarted));
        KY_ROW_STEP(verifyHeldIsSaid(restarted, QStringLiteral("client started again, its session unchecked")));
        KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("client started again, its session unchecked")));
        // Restoring, then connected, said on the home page while signed out.
        QVERIFY2(window->waitForLine(kRestoringSaid, restarted, kRestartRestoredMs),
                 qPrintable(QStringLiteral("an unchecked session: no try to restore the connection\n")
                            + recent(restarted)));
        KY_ROW_STEP(verifyRestoredWithoutAPress(restarted));
        QVERIFY2(window->observedIndex(QRegularExpression(QStringLiteral("^item homePlanEntry ")), restarted) < 0,
                 qPrintable(QStringLiteral("signed in before the session was checked\n") + recent(restarted)));
        // The check through the tunnel found no backend either; the window says so.
        QVERIFY2(window->waitForLine(QStringLiteral("^item homeErrorLine .*text=") + kSessionUncheckedWords, restarted,
                                     kRestoredMs),
                 qPrintable(QStringLiteral("the window did not say that the sign-in is not checked\n")
                            + recent(restarted)));
        KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("connected again for an unchecked session")));
        // The backend answers through the tunnel: a later check signs in, by itself.
        const qsizetype reachable = window->lab->observedCount();
        KY_ROW_STEP(labCommand(QStringLiteral("backend reachable"), QStringLiteral("backend: "),
                               QStringLiteral("reachable")));
        backendBack.dismiss();
        QVERIFY2(window->waitForLine(QStringLiteral("^item homePlanEntry "), reachable, kRestoredMs),
                 qPrintable(QStringLiteral("the session was not checked again through the tunnel\n")
                            + recent(reachable)));
        QVERIFY2(lastItemLine(*window->lab, QStringLiteral("homeStateText")).endsWith(QStringLiteral("text=Connected")),
                 qPrintable(QStringLiteral("signed in, not connected\n") + recent(reachable)));
        KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(false));
    }

    void holds(Road road)
    {
        QFETCH(int, state);
        QFETCH(QString, process);
        const bool fresh = !window || windowRoad != road;
        if (const QString reason = enterRoad(road); !reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        if (fresh)
            QVERIFY2(signInAndConnect(road), qPrintable(recent(0)));
        else
            QVERIFY2(connectByButton(), qPrintable(QStringLiteral("no connection for the row\n") + recent(0)));
        const RoadPlan roadPlan = plan(road);
        const qsizetype mark = window->lab->observedCount();

        switch (State(state)) {
        case State::Connected:
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("connected")));
            // The window's own disconnect closes the row.
            KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(false));
            return;
        case State::TunnelProcessKilled: {
            // The attempt that had the tunnel is over at once: the first try
            // to restore it comes at once, the server answering.
            QElapsedTimer sinceKill;
            sinceKill.start();
            KY_ROW_STEP(labCommand(QStringLiteral("kill ") + process, QStringLiteral("kill: "), process + QStringLiteral(" (")));
            KY_ROW_STEP(verifyHeldIsSaid(mark, process + QStringLiteral(" killed")));
            KY_ROW_STEP(verifyRestoredWithin(mark, sinceKill, kTunnelRestoredMs, process + QStringLiteral(" killed")));
            KY_ROW_STEP(verifyNothingLeaks(process + QStringLiteral(" killed, connected again")));
            KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(false));
            return;
        }
        case State::ServerGoneAndBack:
        case State::ServerGone: {
            QElapsedTimer sinceStop;
            sinceStop.start();
            KY_ROW_STEP(labCommand(QStringLiteral("server stop ") + roadPlan.server, QStringLiteral("server: "), roadPlan.server));
            auto back = qScopeGuard([&] { window->command(QStringLiteral("server start ") + roadPlan.server,
                                                                QStringLiteral("server: ")); });
            KY_ROW_STEP(verifyLossIsNoticedWhileTrafficFlows(mark, sinceStop));
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("server gone")));
            if (State(state) == State::ServerGone) {
                // The block is said on every page; its disconnect there ends.
                KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(true));
                return;
            }
            const qsizetype returned = window->lab->observedCount();
            KY_ROW_STEP(labCommand(QStringLiteral("server start ") + roadPlan.server, QStringLiteral("server: "),
                       roadPlan.server + QStringLiteral(" started")));
            back.dismiss();
            QVERIFY2(window->waitForLine(kConnectedSaid, returned, kRestoredMs),
                     qPrintable(QStringLiteral("not connected again once the server was back\n") + recent(mark)));
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("server back")));
            KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(false));
            return;
        }
        case State::ServiceTerminated:
        case State::ServiceKilled: {
            const bool killed = State(state) == State::ServiceKilled;
            KY_ROW_STEP(labCommand(QStringLiteral("service ") + (killed ? "kill" : "term"), QStringLiteral("service: "),
                       QStringLiteral("ended")));
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("service gone")));
            auto started = qScopeGuard([&] { window->command(QStringLiteral("service start"),
                                                                   QStringLiteral("service: ")); });
            KY_ROW_STEP(labCommand(QStringLiteral("service start"), QStringLiteral("service: "), QStringLiteral("started")));
            started.dismiss();
            QElapsedTimer sinceStart;
            sinceStart.start();
            // No Connected over the dead tunnel: the window says the block,
            // and restores the connection through the new service at once.
            KY_ROW_STEP(verifyHeldIsSaid(mark, QStringLiteral("service started again")));
            KY_ROW_STEP(verifyRestoredWithin(mark, sinceStart, kServiceRestoredMs,
                                             QStringLiteral("service started again")));
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("service started again, connected again")));
            KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(false));
            return;
        }
        case State::ClientKilledSessionUnchecked:
            restoresForAnUncheckedSession();
            return;
        case State::TrayQuitWhileHeld: {
            // No server to restore the tunnel with: the block holds until the user quits.
            KY_ROW_STEP(labCommand(QStringLiteral("server stop ") + roadPlan.server, QStringLiteral("server: "),
                                   roadPlan.server));
            auto back = qScopeGuard([&] { window->command(QStringLiteral("server start ") + roadPlan.server,
                                                          QStringLiteral("server: ")); });
            KY_ROW_STEP(labCommand(QStringLiteral("kill ") + process, QStringLiteral("kill: "), process + QStringLiteral(" (")));
            KY_ROW_STEP(verifyHeldIsSaid(mark, process + QStringLiteral(" killed, the server gone")));
            KY_ROW_STEP(verifyNothingLeaks(process + QStringLiteral(" killed, the server gone")));
            KY_ROW_STEP(quitFromTheTrayAndVerifyTheNetworkOpens());
            KY_ROW_STEP(labCommand(QStringLiteral("server start ") + roadPlan.server, QStringLiteral("server: "),
                                   roadPlan.server + QStringLiteral(" started")));
            back.dismiss();
            // Started again for what follows.
            KY_ROW_STEP(startTheClient());
            return;
        }
        case State::ClientKilled:
        case State::ClientKilledServerGone: {
            const bool serverGone = State(state) == State::ClientKilledServerGone;
            auto serverBack = qScopeGuard([&] { window->command(QStringLiteral("server start ") + roadPlan.server,
                                                                QStringLiteral("server: ")); });
            if (!serverGone)
                serverBack.dismiss();
            qsizetype restarted = 0;
            // The server stops once the client is gone.
            KY_ROW_STEP(killAndStartTheClient(&restarted, serverGone ? roadPlan.server : QString()));
            // Before the sign-in, and after it.
            KY_ROW_STEP(verifyHeldIsSaid(restarted, QStringLiteral("client started again, signed out")));
            QVERIFY2(waitForItem(*window->lab, QStringLiteral("signInIdentifier"), QString(), restarted).rect.isValid(),
                     qPrintable(recent(restarted)));
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("client started again")));
            // The last of these rows keeps the session, for the row after it.
            QVERIFY2(window->signIn(serverGone), qPrintable(recent(restarted)));
            // Signed in, the home page's line still says it.
            QVERIFY2(window->waitForLine(QStringLiteral("^item homePlanEntry "), restarted),
                     qPrintable(recent(restarted)));
            QVERIFY2(lastItemLine(*window->lab, QStringLiteral("homeStateText")).endsWith(QStringLiteral("text=") + kHeldWords),
                     qPrintable(QStringLiteral("client started again, signed in: the window did not say that the "
                                               "internet is blocked\n") + recent(restarted)));
            // Under a real held block the backend is out of reach: only the
            // tunnel's server is let through.
            KY_ROW_STEP(labCommand(QStringLiteral("backend unreachable"), QStringLiteral("backend: "),
                                   QStringLiteral("unreachable")));
            auto backendBack = qScopeGuard([&] { window->command(QStringLiteral("backend reachable"),
                                                                 QStringLiteral("backend: ")); });
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("client started again, signed in")));
            if (serverGone) {
                // A try that finds no server ends in the block, said again;
                // the next one waits longer.
                const qsizetype tried = window->lab->observedCount();
                QVERIFY2(window->waitForLine(kRestoringSaid, tried, kRestoredMs),
                         qPrintable(QStringLiteral("no try to restore the connection\n") + recent(restarted)));
                const qsizetype failed = window->lab->observedCount();
                QVERIFY2(window->waitForLine(QStringLiteral("^item homeStateText .*text=") + kHeldWords + u'$', failed,
                                             kLossNoticedMs),
                         qPrintable(QStringLiteral("a try without the server: the window did not say that the "
                                                   "internet is blocked\n") + recent(tried)));
                KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("a try without the server")));
                KY_ROW_STEP(labCommand(QStringLiteral("server start ") + roadPlan.server, QStringLiteral("server: "),
                                       roadPlan.server + QStringLiteral(" started")));
                serverBack.dismiss();
            }
            // The connection that went down comes up again without a press,
            // from the profile the window kept, with the backend out of reach.
            KY_ROW_STEP(verifyRestoredWithoutAPress(restarted));
            KY_ROW_STEP(verifyNothingLeaks(QStringLiteral("client started again, connected again")));
            KY_ROW_STEP(labCommand(QStringLiteral("backend reachable"), QStringLiteral("backend: "),
                                   QStringLiteral("reachable")));
            backendBack.dismiss();
            KY_ROW_STEP(disconnectAndVerifyTheNetworkOpens(false));
            return;
        }
        }
    }

private slots:
    // A failed row keeps what the lab and the client said.
    void cleanup()
    {
        if (QTest::currentTestFailed() && window && window->lab)
            qWarning().noquote() << "lab output:\n" << window->lab->standardOutput().right(20000)
                                 << "\nwindow:\n" << recent(0);
    }

    void openVpn_data() { addRows(Road::OpenVpn); }
    void openVpn() { holds(Road::OpenVpn); }
    void xrayOverTls_data() { addRows(Road::XrayTls); }
    void xrayOverTls() { holds(Road::XrayTls); }
    void xrayOverMkcp_data() { addRows(Road::XrayKcp); }
    void xrayOverMkcp() { holds(Road::XrayKcp); }
    void smart_data() { addRows(Road::Smart); }
    void smart() { holds(Road::Smart); }

    // The lab ends as a user ends it, leaving nothing of its own.
    void cleanupTestCase()
    {
        if (!window || !window->lab || !window->lab->isRunning())
            return;
        window->command(QStringLiteral("quit"), QStringLiteral("quitting"));
        QVERIFY(window->lab->waitForExit(LabWindow::kEndMs) != -1000);
        QCOMPARE(LabWindow::processesIn(window->processes), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLabHold)
#include "tst_labhold.moc"
