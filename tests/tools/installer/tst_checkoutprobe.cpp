/*
 * Checks the checkout probe in three ways. Table rows start a built program as a child process,
 * either the deliverable or the build over a scripted runtime, and compare its exit code and exact
 * standard output. A second test runs the probe inside this process over the scripted runtime with
 * a simulated clock, so the time limit is reached without real waiting. Where Qt WebEngine is
 * built in, a third drives the real engine and inspects its window, page and cookies from within
 * the message pump. One temporary folder serves them all.
 */
#include <QTest>

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include "tests/doubles/platform/browser/scriptedbrowserruntime.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tools/installer/checkoutprobe.h"
#include "tools/installer/messagepump.h"
#include "rawarguments.h"

#ifdef KY_HAVE_WEBENGINE
#include <QApplication>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/webengine/qtwebengineruntime.h"
#endif

using namespace corvel;
using namespace corvel::platform;

namespace {

// The newline sits in a literal of its own because a raw string would keep \n as two characters.
// It is part of the expected output, which is compared whole.
const QByteArray kIncompatibleLine = R"({"compatible":false,"accountActions":false,"externalBrowserOpened":false})"
                                     "\n";
const QByteArray kCompatibleLine = R"({"compatible":true,"accountActions":false,"externalBrowserOpened":false})"
                                   "\n";
// An unsuitable runtime ends the run before any step is tried, so this line has no hresult and no
// elevated field, unlike those from resultLine.
const QByteArray kRuntimeLine = R"({"initialized":false,"stage":"runtime","accountActions":false})"
                                "\n";

// The elevated field follows this process's effective user id, which the child inherits, so the
// same rows hold for root and for an ordinary user. Stage and hresult go in unescaped and must be
// plain text.
QByteArray resultLine(bool initialized, const QByteArray &stage, const QByteArray &hresult)
{
    return QByteArray("{\"initialized\":") + (initialized ? "true" : "false") + ",\"stage\":\"" + stage
           + "\",\"hresult\":\"" + hresult + "\",\"elevated\":" + (::geteuid() == 0 ? "true" : "false")
           + ",\"navigationPerformed\":false,\"accountActions\":false,\"externalBrowserOpened\":false}\n";
}

struct ProbeRun
{
    // Stays outside the range of real exit codes; runProbe also uses it for a crash, so a crash
    // can't match an expected code.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Arguments travel through a shell that execs the program, so the exit code and both streams are
// the program's own, even when an argument is invalid UTF-8.
ProbeRun runProbe(const QString &program, const QList<QByteArray> &arguments, const QProcessEnvironment &environment)
{
    ky::test::TestProcess process;
    process.setProcessEnvironment(environment);
    startWithRawArguments(process, program, arguments);
    process.waitForFinished(60000);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
             process.readAllStandardError() };
}

// A clock that moves only when the probe waits, by the whole wait.
class SteppingPump : public installer::MessagePump
{
public:
    qint64 now() override { return m_now; }
    // Events go first, so a completion already queued is delivered before time moves on. The clock
    // then jumps by the full wait, however little real time went by.
    void waitAndDispatch(int maxWaitMs) override
    {
        QCoreApplication::processEvents();
        m_now += maxWaitMs;
    }
    // Starts above zero, so a probe that took the clock's value for elapsed time would be past a
    // 1000 ms limit at once.
    qint64 m_now = 5000;
};

} // namespace

class TestCheckoutProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void runsAsAProcess_data();
    void runsAsAProcess();
    void silentCompletionEndsInTimeoutAtTheLimit_data();
    void silentCompletionEndsInTimeoutAtTheLimit();
    void initializesForRealOnQtWebEngine();

private:
    // Removed with the test object at the end of main, after all tests have used it as the probe's
    // temporary folder.
    QTemporaryDir m_temporary;
};

void TestCheckoutProbe::initTestCase()
{
    QVERIFY(m_temporary.isValid());
}

void TestCheckoutProbe::runsAsAProcess_data()
{
    // True runs the shipped program, false the test build whose runtime the scenario column
    // scripts.
    QTest::addColumn<bool>("deliverable");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<bool>("unusableTemporaryFolder");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    const QList<QByteArray> none;
    const QList<QByteArray> initialize { "--initialize" };
    const QString current = QStringLiteral("version=102.0.0.0");

    // The deliverable over Debian's Qt WebEngine, whose version is its
    // Chromium's: the runtime the checkout window runs on here.
#ifdef KY_HAVE_WEBENGINE
    const bool compatible = true;
#else
    const bool compatible = false; // built without Qt WebEngine: no runtime
#endif
    QTest::newRow("deliverable: version only") << true << QString() << none << false << (compatible ? 0 : 42)
                                               << (compatible ? kCompatibleLine : kIncompatibleLine);
    // Each of these must end in 64 with nothing printed, whether or not a runtime is there. The
    // invalid UTF-8 case would match --initialize but for its last byte, so it fails if that byte
    // is dropped on the way.
    const std::pair<const char *, QList<QByteArray>> wrongArguments[] = {
        { "initialize and more", { "--initialize", "x" } },
        { "help", { "--help" } },
        { "two", { "a", "b" } },
        { "invalid UTF-8", { "--initialize\xff" } },
        { "64 KiB", { QByteArray(64 * 1024, 'i') } },
    };
    for (const auto &[label, wrong] : wrongArguments)
        QTest::addRow("deliverable: %s", label) << true << QString() << wrong << false << 64 << QByteArray();

    QTest::newRow("exactly the minimum") << false << current << none << false << 0 << kCompatibleLine;
    QTest::newRow("Debian 12's Qt WebEngine") << false << "version=102.0.5005.177" << none << false << 0
                                              << kCompatibleLine;
    QTest::newRow("one older") << false << "version=101.0.4951.64" << none << false << 42 << kIncompatibleLine;
    QTest::newRow("no runtime") << false << QString() << none << false << 42 << kIncompatibleLine;
    QTest::newRow("not a version") << false << "version=102.0.0.0.1" << none << false << 42 << kIncompatibleLine;
    QTest::newRow("older, initialize") << false << "version=101.0.4951.64" << initialize << false << 42 << kRuntimeLine;
    QTest::newRow("no runtime, initialize") << false << QString() << initialize << false << 42 << kRuntimeLine;
    QTest::newRow("initialized") << false << current << initialize << false << 0
                                 << resultLine(true, "private-controller", "00000000");
    QTest::newRow("newer channel build") << false << "version=131.0.2903.86 beta" << initialize << false << 0
                                         << resultLine(true, "private-controller", "00000000");

    // One row per step that can go wrong: what the script makes fail, the stage the probe must
    // name and the code it must report, as eight lowercase hex digits. A failed clear names
    // private-controller, the same stage as success, so there the initialized field, the hresult
    // and the exit code tell them apart.
    const struct
    {
        const char *scenario;
        const char *stage;
        const char *hresult;
    } failures[] = {
        { "environment-request=EACCES", "environment-request", "80070005" },
        { "environment=refused", "environment", "80004005" },
        { "environment=none", "environment", "80004003" },
        { "private-options=none", "private-options", "80004002" },
        { "controller-request=ENOMEM", "controller-request", "8007000e" },
        { "controller=EINVAL", "controller", "80070057" },
        { "controller=none", "controller", "80004003" },
        { "required-interface=settings", "required-interface", "80004002" },
        { "required-interface=profile", "required-interface", "80004002" },
        { "private-profile-clear=EBUSY", "private-profile-clear", "80070020" },
        { "clear=ECANCELED", "private-controller", "80004004" },
    };
    for (const auto &failure : failures)
        QTest::addRow("%s", failure.scenario) << false << current + u';' + QLatin1String(failure.scenario) << initialize
                                              << false << 46 << resultLine(false, failure.stage, failure.hresult);

    // These three fail with a code of their own, 43, 44 or 45, and print no result line.
    QTest::newRow("not the application's thread") << false << current + ";thread=EBUSY" << initialize << false << 43
                                     << QByteArray();
    QTest::newRow("no temporary folder") << false << current << initialize << true << 44 << QByteArray();
    QTest::newRow("window fails") << false << current + ";window=fail" << initialize << false << 45 << QByteArray();
    QTest::newRow("twin: wrong arguments") << false << current << QList<QByteArray> { "--initialize", "--initialize" }
                                           << false << 64 << QByteArray();
}

void TestCheckoutProbe::runsAsAProcess()
{
    QFETCH(bool, deliverable);
    QFETCH(QString, scenario);
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(bool, unusableTemporaryFolder);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder "absent" is never created, so a probe pointed at it has nowhere to put its data.
    environment.insert(QStringLiteral("TMPDIR"), unusableTemporaryFolder ? m_temporary.filePath(QStringLiteral("absent"))
                                                                         : m_temporary.path());
    environment.insert(QStringLiteral("KY_CHECKOUT_PROBE_TEST_SCENARIO"), scenario);
    const ProbeRun run =
        runProbe(ky::test::buildPath(deliverable ? "KY_CHECKOUT_PROBE" : "KY_CHECKOUT_PROBE_TESTBUILD"), arguments, environment);
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
    // A run without a result line must be silent on standard error too. With a line, standard
    // error is left unchecked.
    if (out.isEmpty())
        QCOMPARE(run.err, QByteArray());
}

void TestCheckoutProbe::silentCompletionEndsInTimeoutAtTheLimit_data()
{
    // Names the step whose completion never arrives.
    QTest::addColumn<QString>("silent");
    QTest::newRow("environment") << "environment";
    QTest::newRow("controller") << "controller";
    QTest::newRow("clear") << "clear";
}

void TestCheckoutProbe::silentCompletionEndsInTimeoutAtTheLimit()
{
    QFETCH(QString, silent);

    ScriptedBrowserRuntime runtime(*BrowserScenario::parse("version=102.0.0.0;silent=" + silent));
    SteppingPump pump;
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    installer::CheckoutProbe probe(runtime, pump, output);
    // Limit first, then the longest single wait. After ten waits the clock reads 6000, exactly the
    // limit and not yet past it; the eleventh brings it to 6100 and ends the run.
    probe.setTiming({ std::chrono::milliseconds(1000), std::chrono::milliseconds(100) });
    probe.setTemporaryFolder(m_temporary.path());
    // Fixed rather than taken from the user, so the expected line can be a plain literal even when
    // the tests run as root.
    probe.setElevated(false);

    QCOMPARE(probe.run({ "--initialize" }), 46);
    QCOMPARE(output.data(), R"({"initialized":false,"stage":"timeout","hresult":"800705b4","elevated":false,)"
                            R"("navigationPerformed":false,"accountActions":false,"externalBrowserOpened":false})"
                            "\n");
    // Waits of 100 ms until more than the limit has passed, and no longer.
    QCOMPARE(pump.m_now, 5000 + 1100);
    const ScriptedBrowserRecord &record = runtime.record();
    QCOMPARE(record.windowTitle, QStringLiteral("KYVPN private payment initialization check"));
    // The data folder must still be there after the timeout, while the probe object is alive; just
    // its kind and name prefix are checked, not its removal.
    QVERIFY(QFileInfo(record.dataFolder).isDir());
    QVERIFY(QFileInfo(record.dataFolder).fileName().startsWith(QLatin1String("KYP")));
    // Giving up must still release what was made: no controller, environment or window may be left
    // when run returns.
    QCOMPARE(record.liveControllers + record.liveEnvironments + record.liveWindows, 0);
    // Of the three cases, only this one gets as far as a finished controller, so only here are
    // there settings to check: private, hidden, closed, and with scripts, host objects and web
    // messages off.
    if (silent == QLatin1String("clear")) {
        QVERIFY(record.controllerInPrivate);
        QVERIFY(!record.controllerVisible);
        QVERIFY(record.controllerClosed);
        QVERIFY(!record.scriptEnabled && !record.hostObjectsAllowed && !record.webMessagesEnabled);
    }
}

void TestCheckoutProbe::initializesForRealOnQtWebEngine()
{
#ifndef KY_HAVE_WEBENGINE
    KY_FIXTURE_UNAVAILABLE("built without Qt WebEngine (qt6-webengine-dev)");
#else
    // Watches the hidden window while the probe waits: once the controller's
    // page exists, a cookie is planted that the clear must remove, and the
    // page's state is read the moment it goes.
    class WatchingPump : public installer::EventLoopPump
    {
    public:
        // Dispatching comes first, since that is when the engine creates the page. The search then
        // runs after each wait until a page is found, early enough to plant the cookie before the
        // clear.
        void waitAndDispatch(int maxWaitMs) override
        {
            installer::EventLoopPump::waitAndDispatch(maxWaitMs);
            if (page)
                return;
            // Hidden windows are listed as well, which matters because the probe's window is not
            // meant to be shown.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *view = window->findChild<QWebEngineView *>();
                if (!view || !view->page())
                    continue;
                this->window = window;
                this->view = view;
                page = view->page();
                profile = page->profile();
                title = window->windowTitle();
                offTheRecord = profile->isOffTheRecord();
                QNetworkCookie planted("planted", "1");
                planted.setDomain(QStringLiteral("site.example"));
                planted.setPath(QStringLiteral("/"));
                // Connected before the cookie is planted, so its removal can't be missed. The
                // profile is the context object, so the connection ends with it.
                QObject::connect(profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, profile,
                                 [this](const QNetworkCookie &cookie) {
                                     // Removals of other cookies say nothing about the planted one
                                     // and are ignored.
                                     if (cookie.name() != "planted")
                                         return;
                                     plantedRemoved = true;
                                     scriptEnabledAtClear = page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
                                     shownAtClear = this->window->isVisible() || this->view->isVisible();
                                 });
                // Goes straight into the cookie store with a made-up origin; no page is loaded for
                // it.
                profile->cookieStore()->setCookie(planted, QUrl(QStringLiteral("https://site.example/")));
            }
        }

        // These pointers turn null when their objects are deleted, which is how the last check
        // sees that nothing was left behind.
        QPointer<QWidget> window;
        QPointer<QWebEngineView> view;
        QPointer<QWebEnginePage> page;
        QPointer<QWebEngineProfile> profile;
        QString title;
        // The flags start at the values the checks reject. If no page is found or the cookie is
        // never removed, the test fails instead of passing unseen.
        bool offTheRecord = false;
        bool plantedRemoved = false;
        bool scriptEnabledAtClear = true;
        bool shownAtClear = true;
    };

    // Debian's engine as it is: its version passes, and every step is the engine's own.
    QtWebEngineRuntime runtime;
    WatchingPump pump;
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    installer::CheckoutProbe probe(runtime, pump, output);
    // How long the engine takes to start on a loaded machine is not what this
    // checks: the limit here only guards against a hang.
    probe.setTiming({ std::chrono::minutes(10), std::chrono::milliseconds(100) });
    probe.setTemporaryFolder(m_temporary.path());
    probe.setElevated(false);
    const int exitCode = probe.run({ "--initialize" });
    // Failing at an earlier stage is put down to the machine. A failure at private-controller
    // means the engine did start, so it falls through to the comparisons below and fails the test.
    if (exitCode != 0 && !output.data().contains("\"stage\":\"private-controller\""))
        KY_FIXTURE_UNAVAILABLE("Qt WebEngine could not start here: " + QString::fromUtf8(output.data()));

    QCOMPARE(output.data(), R"({"initialized":true,"stage":"private-controller","hresult":"00000000","elevated":false,)"
                            R"("navigationPerformed":false,"accountActions":false,"externalBrowserOpened":false})"
                            "\n");
    QCOMPARE(exitCode, 0);
    QCOMPARE(pump.title, QStringLiteral("KYVPN private payment initialization check"));
    QVERIFY(pump.offTheRecord);
    QVERIFY(pump.plantedRemoved);
    QVERIFY(!pump.scriptEnabledAtClear);
    QVERIFY(!pump.shownAtClear);
    // Everything the probe made is gone once it has answered.
    QVERIFY(!pump.window && !pump.view && !pump.page && !pump.profile);
#endif
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef KY_HAVE_WEBENGINE
    // The real engine test uses widgets, which need a QApplication; without the engine a core
    // application is enough and no display is needed.
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    TestCheckoutProbe test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkoutprobe.moc"
