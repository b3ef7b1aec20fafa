#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "demoaccount.h"
#include "labwindow.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

namespace {

constexpr int kStateWaitMs = LabWindow::kStateWaitMs;
constexpr int kLabEndMs = LabWindow::kEndMs;

QStringList entries(const QString &folder, const QStringList &filters = {})
{
    return QDir(folder).entryList(filters, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What the lab may touch outside itself: network namespaces and their files,
// links of this namespace, the service's socket folder and its own folders.
QStringList machineState()
{
    QStringList state;
    state << QStringLiteral("/run/netns: ") + entries(QStringLiteral("/run/netns")).join(u' ');
    state << QStringLiteral("/etc/netns: ") + entries(QStringLiteral("/etc/netns")).join(u' ');
    state << QStringLiteral("/run/kestrelyard: ")
            + (QFileInfo::exists(QStringLiteral("/run/kestrelyard"))
                   ? entries(QStringLiteral("/run/kestrelyard")).join(u' ')
                   : QStringLiteral("absent"));
    state << QStringLiteral("/tmp: ") + entries(QStringLiteral("/tmp"), { QStringLiteral("ky-lab-*") }).join(u' ');
    ky::test::TestProcess links;
    links.start(QStringLiteral("ip"), { "-o", "link", "show" });
    links.waitForFinished();
    static const QRegularExpression name(QStringLiteral("^\\d+: ([^:@]+)"), QRegularExpression::MultilineOption);
    QStringList names;
    for (QRegularExpressionMatchIterator it = name.globalMatch(QString::fromUtf8(links.readAllStandardOutput()));
         it.hasNext();)
        names << it.next().captured(1);
    state << QStringLiteral("links: ") + names.join(u' ');
    return state;
}

} // namespace

// The lab as a newcomer uses it: started without a terminal, the window
// shows the sign-in; the demo account signs in and shows its plan, the
// prices and its devices; each of its locations reaches Connected as the lab
// tells a user to connect it, with traffic through that location's server;
// quitting the client ends the lab, and nothing it made is left on the
// machine. The cases run in order, on one lab, as the lab's own instructions
// go.
class TestLab : public QObject
{
    Q_OBJECT

    LabWindow window;
    VirtualDisplay &display = window.display;
    std::unique_ptr<ClientRun> &lab = window.lab;
    QPoint &origin = window.origin;
    QStringList machineBefore;

    QString recentObserved(qsizetype from) const { return window.recentObserved(from); }
    bool waitForNewConnection(qsizetype from) { return window.waitForNewConnection(from); }
    bool choose(const QString &step) { return window.choose(step); }

    // Whether the kill switch's table stands in the kernel of the lab's
    // client namespace, seen from inside the lab's own mount namespace
    // (where its namespaces' names live).
    bool killSwitchTableStands() const
    {
        static const QRegularExpression named(QStringLiteral("lab: network namespaces: (\\S+) \\(client"));
        const QString clientNamespace = named.match(lab->standardOutput()).captured(1);
        const QStringList inside = LabWindow::processesIn(window.processes);
        if (clientNamespace.isEmpty() || inside.isEmpty())
            return false;
        ky::test::TestProcess nft;
        nft.start(QStringLiteral("nsenter"), { "--target", inside.first(), "--mount", "ip", "netns", "exec",
                                               clientNamespace, "nft", "list", "table", "inet", "kestrelyard" });
        return nft.waitForFinished(kStateWaitMs) && nft.exitStatus() == QProcess::NormalExit && nft.exitCode() == 0;
    }

    // The lab's answer to Enter: the traffic check of the location in use.
    QString checkTraffic() { return window.command(QString(), QStringLiteral("traffic: ")); }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the lab needs root"));
        if (const QString missing = LabWindow::missingProgram(); !missing.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the lab needs %1 (scripts/deps.sh test)").arg(missing));
        machineBefore = machineState();
        if (const QString error = window.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QVERIFY(!window.processes.isEmpty());
        // Its instructions end the start.
        QVERIFY2(lab->waitForOutput(QStringLiteral("lab: or press Ctrl+C"), kStateWaitMs), qPrintable(lab->standardOutput()));
        QVERIFY2(lab->standardOutput().contains(QLatin1String("lab: VLESS server at 10.231.0.10:8443")),
                 qPrintable(lab->standardOutput()));
        // Which location is which, as a user reads it.
        for (const char *line : { "lab:   Singapore (LAB01): OpenVPN: ", "lab:   Tokyo (LAB02): Xray VLESS: ",
                                  "lab:   Hong Kong (LAB03): smart mode: ", "lab:   Seoul (LAB04): Xray VLESS over mKCP: " })
            QVERIFY2(lab->standardOutput().contains(QLatin1String(line)), qPrintable(lab->standardOutput()));

        QVERIFY2(window.findWindow(), qPrintable(lab->standardError()));

        // The demo account signs in.
        QVERIFY2(window.signIn(), qPrintable(recentObserved(0)));
    }

    // A failed case keeps what the lab and the client said.
    void cleanup()
    {
        if (QTest::currentTestFailed() && lab)
            qWarning().noquote() << "lab output:\n" << lab->standardOutput() << "\nlab errors:\n"
                                 << lab->standardError() << "\nwindow:\n" << recentObserved(0).right(20000);
    }

    // The home page shows the account's plan, never a failed plan read.
    void homeShowsTheDemoPlan()
    {
        const ItemBox plan = waitForItem(*lab, QStringLiteral("homePlanEntry"), QStringLiteral("detail=12-month VIP plan"));
        QVERIFY2(plan.rect.isValid(), qPrintable(recentObserved(0)));
        QVERIFY2(plan.rest.contains(QLatin1String("Time remaining")), qPrintable(plan.rest));
        for (const QString &line : lab->observedLines())
            QVERIFY2(!line.contains(QLatin1String("Could not load your plan")), qPrintable(line));
    }

    // The plan page shows the catalogue's prices and "My devices" the
    // account's devices, this client among them; neither page shows an
    // error. Back home, the connect road goes on.
    void planAndDevicesPagesDraw()
    {
        const qsizetype mark = lab->observedCount();
        QVERIFY2(clickItemUntilDrawn(*lab, display, origin, QStringLiteral("homePlanEntry"),
                                     QStringLiteral("planCard_ky_24m_web"), 0),
                 qPrintable(recentObserved(mark)));
        for (const char *code : { "ky_1m", "ky_3m", "ky_6m", "ky_12m" }) {
            const QString card = QStringLiteral("planCard_") + QLatin1String(code);
            QVERIFY2(waitForItem(*lab, card, QString(), mark).rect.isValid(), qPrintable(recentObserved(mark)));
        }
        display.run(QStringLiteral("import"), { "-window", "root", LabWindow::screenshotPath(QStringLiteral("lab-plan.png")) });
        QVERIFY(clickItemUntilDrawn(*lab, display, origin, QStringLiteral("headerButton"),
                                    QStringLiteral("homeConnectButton"), 0));

        const qsizetype settings = lab->observedCount();
        QVERIFY(clickItemUntilDrawn(*lab, display, origin, QStringLiteral("headerButton"),
                                    QStringLiteral("settingsDevices"), 0));
        const QList<DemoAccount::Device> devices = DemoAccount::devices();
        QVERIFY2(clickItemUntilDrawn(*lab, display, origin, QStringLiteral("settingsDevices"),
                                     QStringLiteral("deviceRow-") + devices.constFirst().id, settings),
                 qPrintable(recentObserved(settings)));
        for (const DemoAccount::Device &device : devices)
            QVERIFY2(waitForItem(*lab, QStringLiteral("deviceRow-") + device.id, QString(), settings).rect.isValid(),
                     qPrintable(recentObserved(settings)));
        display.run(QStringLiteral("import"), { "-window", "root", LabWindow::screenshotPath(QStringLiteral("lab-devices.png")) });
        for (const QString &line : lab->observedLines().mid(mark)) {
            QVERIFY2(!line.contains(QLatin1String("item planCatalogueError")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("item devicesError")), qPrintable(line));
        }

        // Back to settings, then home.
        QVERIFY(clickItemUntilDrawn(*lab, display, origin, QStringLiteral("headerButton"),
                                    QStringLiteral("settingsDevices"), 0));
        QVERIFY(clickItemUntilDrawn(*lab, display, origin, QStringLiteral("headerButton"),
                                    QStringLiteral("homeConnectButton"), 0));
    }

    // Each location as the lab tells a user to connect it, one after the
    // other: the window reaches Connected after every step, and the lab's
    // traffic check finds the road that location runs carrying traffic
    // through its server, and the kill switch (on by default) blocking what
    // goes outside the tunnel, with its table in the client namespace's kernel.
    void connectsEachLocationWithTrafficThroughIt_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("Singapore (LAB01): OpenVPN")
            << QStringList{ "homeConnectButton" } << "(OpenVPN)" << "lab-connected-openvpn.png";
        QTest::newRow("Hong Kong (LAB03): smart mode")
            << QStringList{ "route:LAB03", "segment_smart" } << "(smart mode;" << "lab-connected-smart.png";
        QTest::newRow("Tokyo (LAB02): Xray VLESS, smart routing")
            << QStringList{ "route:LAB02" } << "(Xray VLESS;" << "lab-connected-xray-smart.png";
        QTest::newRow("Tokyo (LAB02): Xray VLESS, global proxy")
            << QStringList{ "segment_global" } << "(Xray VLESS;" << "lab-connected-xray.png";
    }
    void connectsEachLocationWithTrafficThroughIt()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, road);
        QFETCH(QString, screenshot);
        for (const QString &step : std::as_const(steps)) {
            const qsizetype mark = lab->observedCount();
            QVERIFY2(choose(step), qPrintable(step + u'\n' + recentObserved(mark)));
            QVERIFY2(waitForNewConnection(mark), qPrintable(step + u'\n' + recentObserved(mark)));
        }
        display.run(QStringLiteral("import"), { "-window", "root", LabWindow::screenshotPath(screenshot) });
        const QString traffic = checkTraffic();
        QVERIFY2(traffic.startsWith(QLatin1String("ok: ")) && traffic.contains(road),
                 qPrintable(traffic + u'\n' + lab->standardOutput().right(3000)));
        QVERIFY2(traffic.contains(QLatin1String("; kill switch: blocked (")), qPrintable(traffic));
        QVERIFY(killSwitchTableStands());
    }

    // Quitting the client ends the lab, which leaves nothing behind.
    void quittingEndsTheLabAndLeavesNothing()
    {
        QVERIFY2(chooseQuitInSettings(*lab, display, origin), qPrintable(recentObserved(0).right(5000)));
        QCOMPARE(lab->waitForExit(kLabEndMs), 0);
        QVERIFY2(lab->standardOutput().contains(QLatin1String("lab: removed")), qPrintable(lab->standardOutput()));
        QCOMPARE(machineState(), machineBefore);
        QCOMPARE(LabWindow::processesIn(window.processes), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLab)
#include "tst_lab.moc"
