#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <climits>
#include <unistd.h>

#include "tests/client/ui/support/clientprocess.h"
#include "tests/client/ui/support/virtualdisplay.h"
#include "tests/client/ui/support/windowdriving.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

namespace {

// The lab's start builds certificates and servers; on a loaded machine that
// takes minutes.
constexpr int kLabStartMs = 300000;
// A state of the connect road: its 45 s budget with room for a loaded machine.
constexpr int kStateWaitMs = 90000;
// The lab's end: the client's quit, then the service's ordered stop and the servers.
constexpr int kLabEndMs = 180000;

const char *const kNeededPrograms[] = { "ip", "openvpn", "nginx", "dnsmasq", "v2ray", "openssl", "python3",
                                        "Xvfb", "xdotool", "xwininfo", "dbus-run-session", "gnome-keyring-daemon",
                                        "ping" };

QString missingProgram()
{
    const QStringList folders{ "/usr/sbin", "/usr/bin", "/sbin", "/bin" };
    for (const char *program : kNeededPrograms) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()
            && QStandardPaths::findExecutable(QString::fromLatin1(program), folders).isEmpty())
            return QString::fromLatin1(program);
    }
    return {};
}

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

QString namespaceLink(const QString &path)
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return size > 0 ? QString::fromUtf8(target, size) : QString();
}

// The processes of the machine that live in that pid namespace.
QStringList processesIn(const QString &pidNamespace)
{
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs)) {
        if (namespaceLink(QStringLiteral("/proc/%1/ns/pid").arg(pid)) == pidNamespace)
            found << pid;
    }
    return found;
}

} // namespace

class TestLab : public QObject
{
    Q_OBJECT

private slots:
    // The lab as a newcomer uses it: started without a terminal, the window
    // shows the sign-in; the demo account signs in, connect reaches Connected
    // with traffic through the lab's OpenVPN server; quitting the client ends
    // the lab, and nothing it made is left on the machine.
    void signInConnectAndQuit()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the lab needs root"));
        if (const QString missing = missingProgram(); !missing.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the lab needs %1 (scripts/deps.sh test)").arg(missing));
        VirtualDisplay display;
        if (!display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));
        const QStringList before = machineState();

        ClientHome home;
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("KY_OBSERVE_WINDOW_ITEMS"), QStringLiteral("1"));
        ClientRun lab(home, QStringLiteral(KY_LAB_PROGRAM));
        lab.setEnvironment(env);
        lab.start({ QStringLiteral("--observe") });
        const auto record = qScopeGuard([&] {
            if (!QTest::currentTestFailed())
                return;
            qWarning().noquote() << "lab output:\n" << lab.standardOutput() << "\nlab errors:\n" << lab.standardError();
        });
        if (!lab.waitForOutput(QStringLiteral("lab: client started"), kLabStartMs))
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the lab does not start: ") + lab.standardOutput()
                                   + lab.standardError());
        const QString labProcesses = namespaceLink(QStringLiteral("/proc/%1/ns/pid_for_children").arg(lab.pid()));
        QVERIFY(!labProcesses.isEmpty());
        QVERIFY2(lab.standardOutput().contains(QLatin1String("lab: VLESS server at 10.231.0.10:8443")),
                 qPrintable(lab.standardOutput()));

        const std::optional<QRect> window = waitForWindow(display);
        QVERIFY2(window, qPrintable(lab.standardError()));
        const QPoint origin = window->topLeft();

        // The demo account signs in.
        QVERIFY(clickItem(lab, display, origin, QStringLiteral("signInIdentifier")));
        QVERIFY(typeText(display, QStringLiteral("demo@lab.test")));
        QVERIFY(clickItem(lab, display, origin, QStringLiteral("signInPassword")));
        QVERIFY(typeText(display, QStringLiteral("kestrel-lab")));
        QVERIFY(clickItem(lab, display, origin, QStringLiteral("signInSubmit")));
        QVERIFY2(waitForItem(lab, QStringLiteral("homeConnectButton")).rect.isValid(),
                 qPrintable(lab.observedLines().join(u'\n')));

        // Connect reaches Connected, and the lab's server answers through the tunnel.
        const qsizetype mark = lab.observedCount();
        QVERIFY(clickItem(lab, display, origin, QStringLiteral("homeConnectButton")));
        const QRegularExpression connected(QStringLiteral("^item homeStateText .*text=Connected$"));
        QVERIFY2(lab.waitForObservedMatch(connected, mark, kStateWaitMs).hasMatch(),
                 qPrintable(lab.observedLines().mid(mark).join(u'\n')));
        const QString screenshot = QDir(qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath()))
                                       .filePath(QStringLiteral("screenshots/lab-connected.png"));
        QDir().mkpath(QFileInfo(screenshot).path());
        display.run(QStringLiteral("import"), { "-window", "root", screenshot });
        const qsizetype output = lab.outputSize();
        QVERIFY(lab.writeInput("traffic\n"));
        QVERIFY2(lab.waitForOutput(QStringLiteral("lab: traffic: ok"), kStateWaitMs, output),
                 qPrintable(lab.standardOutput().mid(output)));

        // Quitting the client ends the lab, which leaves nothing behind.
        QVERIFY(chooseQuitInSettings(lab, display, origin));
        QCOMPARE(lab.waitForExit(kLabEndMs), 0);
        QVERIFY2(lab.standardOutput().contains(QLatin1String("lab: removed")), qPrintable(lab.standardOutput()));
        QCOMPARE(machineState(), before);
        QCOMPARE(processesIn(labProcesses), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLab)
#include "tst_lab.moc"
