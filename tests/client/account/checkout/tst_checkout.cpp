/*
 * Plays a checkout against a scripted browser, so that loading, blocking, failing and closing can
 * be replayed step by step. A test builds a Fixture, calls open(), usually waits for the first two
 * stages, then reports browser events by hand and moves the checkout's clock with tick(). Outcomes
 * are read from the reported states and stages, from the calls the scripted browser recorded, and
 * from JSON files in the record folder. That folder, the session switch and the installed browser
 * runtime belong to the whole process, so init() empties the folder and a test that changes one of
 * the others sets it back.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>

#include <cerrno>
#include <memory>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutclock.h"
#include "client/account/checkout/checkoutrecords.h"
#include "client/account/checkout/checkoutscripts.h"
#include "platform/system/interactivesession.h"
#include "tests/client/account/checkout/support/checkoutfixture.h"
#include "tests/doubles/platform/browser/scriptedbrowserruntime.h"

using namespace corvel;
using namespace corvel::checkouttest;
using platform::BrowserScenario;
using platform::ScriptedBrowserRuntime;


class TestCheckout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode redirects the writable standard locations. It has to be on before any test
        // asks for a folder, because init() deletes one recursively.
        QStandardPaths::setTestModeEnabled(true);
        // Outside an interactive session a checkout ends with "unsupported-host", as the "system
        // account" row of failures_data() shows. The override keeps the other tests independent of
        // the account that runs them.
        setInteractiveSessionForTests(true);
    }
    // Runs before every test function and also before every data row, so a file left by one row
    // cannot decide an exists() check in the next.
    void init() { QDir(checkoutRecordFolder()).removeRecursively(); }

    // Environment, controller, navigation and document come in order; the
    // billing page stays hidden until it reports ready.
    void stagesInOrderHiddenUntilReady()
    {
        // The window has to be exposed first, since this test checks the real visibility and
        // geometry of the browser's child window.
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Captured by reference below, so the test can change the page's answer between two
        // probes.
        bool ready = false;
        f.record().scriptAnswer = [&](const QString &script) {
            return platform::Result<QString>(script == billingReadinessScript() ? json(probe(ready))
                                                                               : QStringLiteral("null"));
        };
        f.open();
        // Creating the environment and the controller completes through the event loop, hence the
        // waiting comparison. The navigation is requested by then, but no state is reported until
        // the browser says that it started.
        QTRY_COMPARE(f.stages, (QList<int> { 6, 7 }));
        QCOMPARE(f.record().language, QStringLiteral("de"));
        QVERIFY(f.record().controllerInPrivate);
        QVERIFY(f.record().lockedDown);
        QVERIFY(!f.record().hostObjectsAllowed);
        QVERIFY(!f.record().webMessagesEnabled);
        QCOMPARE(f.record().backgroundColor, QColor(0xF4, 0xF7, 0xF5));
        QCOMPARE(f.record().navigations.size(), 1);
        // The whole list of values is compared rather than the first one, so a parameter added
        // twice would fail the test.
        const QUrl navigated = f.record().navigations.first();
        QCOMPARE(QUrlQuery(navigated).allQueryItemValues("ky_payment_locale"), QStringList { "de" });
        QVERIFY(QDir(f.record().dataFolder).exists());

        // The scripted browser just notes a requested navigation, so the test reports its start.
        // The return value is the checkout's answer, true meaning that the browser may go on.
        QVERIFY(f.startNavigation(1, navigated));
        QCOMPARE(f.states, QStringList { "loading" });
        f.events()->contentLoading(1, false);
        f.events()->domContentLoaded(1);
        f.deliver();
        // A completed navigation is not enough for a billing page. The probe has answered "not
        // ready" so far, so the state stays "loading" and the child window stays hidden.
        f.events()->navigationCompleted(1, true);
        QCOMPARE(f.stages, (QList<int> { 6, 7, 8, 9 }));
        QVERIFY(!f.checkout->isRevealed());
        QVERIFY(!f.record().childVisible);
        QCOMPARE(f.states, QStringList { "loading" });

        // Nothing in the page announces readiness. The change is noticed by the next probe, one
        // retry interval later.
        ready = true;
        f.tick(Checkout::kReadinessRetryMs);
        QCOMPARE(f.states, (QStringList { "loading", "ready" }));
        QVERIFY(f.record().childVisible);
        QVERIFY(f.record().controllerVisible);
        // The child window is placed in device pixels within the window, while the controller's
        // bounds are relative to the child and start at 0,0. With a ratio of 2, a host at 10,20
        // sized 300 by 200 gives a child at 20,40 sized 600 by 400, and bounds of 0,0 and 600 by
        // 400.
        const qreal ratio = f.window.effectiveDevicePixelRatio();
        QCOMPARE(f.record().childGeometry,
                 QRect((kHostRect.topLeft() * ratio), kHostRect.size() * ratio));
        QCOMPARE(f.record().bounds, QRect(QPoint(), kHostRect.size() * ratio));
        QVERIFY(!QFile::exists(QDir(checkoutRecordFolder()).filePath(kCheckoutFailureFile)));
    }

    // The event column selects which browser event carries the URL. All three events have to end
    // in the same blocked state.
    void blocked_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("url");
        QTest::newRow("refused navigation") << "navigation" << kSite + "/blog/";
        // The dots here are part of a name and no parent reference, yet a billing path containing
        // ".." is refused in any form.
        QTest::newRow("refused billing path") << "navigation" << kSite + "/billing/x..y";
        QTest::newRow("external scheme") << "external" << "mailto:support@kestrelyard.example";
        QTest::newRow("new window to a refused target") << "window" << "https://example.org/";
    }
    // What the policy refuses blocks the checkout without a failure record.
    void blocked()
    {
        QFETCH(QString, event);
        QFETCH(QString, url);
        Fixture f;
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        // An allowed navigation goes first, so the refusal hits a page that is already loading and
        // the change from "loading" to "blocked" becomes visible.
        QVERIFY(f.startNavigation(1, f.record().navigations.first()));
        // Just the navigation event has an answer to check. The other two events show their effect
        // through the state and the recorded calls.
        if (event == "navigation")
            QVERIFY(!f.startNavigation(2, QUrl(url)));
        else if (event == "external")
            f.events()->externalSchemeRequested(QUrl(url));
        else
            f.events()->newWindowRequested(QUrl(url));
        QCOMPARE(f.states, (QStringList { "loading", "blocked" }));
        // Saying no to one request does not halt the page underneath, so the load has to be
        // stopped as well.
        QVERIFY(f.record().stops > 0);
        QVERIFY(!f.record().childVisible);
        QVERIFY(!QFile::exists(QDir(checkoutRecordFolder()).filePath(kCheckoutFailureFile)));
        // A closing checkout takes no further event.
        QVERIFY(!f.startNavigation(3, f.record().navigations.first()));
        // The URL was accepted as navigation 1. It is refused now because of the state the
        // checkout is in, and no third state follows.
        QCOMPARE(f.states.size(), 2);
    }

    // An allowed target of a new window opens in the same view; frames may
    // load any secure page.
    void newWindowOpensInPlace()
    {
        Fixture f;
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        f.events()->newWindowRequested(QUrl("https://checkout.payments.example/c/pay"));
        // The request turns into a navigation of the existing view, so it appears last in the same
        // list as the first navigation.
        QCOMPARE(f.record().navigations.last(), QUrl("https://checkout.payments.example/c/pay"));
        // Frames follow a looser rule than the page itself: about:blank and https pass, plain http
        // does not. A refused frame is merely not loaded and leaves the checkout running, whereas
        // a refused page navigation would block it.
        QVERIFY(f.events()->frameNavigationStarting(QUrl("about:blank")));
        QVERIFY(f.events()->frameNavigationStarting(QUrl("https://js.payments.example/frame")));
        QVERIFY(!f.events()->frameNavigationStarting(QUrl("http://js.payments.example/frame")));
        QVERIFY(!f.states.contains("blocked"));
    }

    // A row breaks one thing at a time. The scenario sets how the scripted browser behaves,
    // "refused" names a call that fails on the spot, and "interactive" is the session switch. The
    // stage tells the two kinds apart: a refused environment request counts as
    // "checkout-initialization", an environment that fails later as "environment-create".
    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("hresult");
        QTest::newRow("no child window") << "" << "childWindow" << true << "window-create" << "80004005";
        QTest::newRow("system account") << "" << "" << false << "unsupported-host" << "80070005";
        QTest::newRow("not the application's thread") << "thread=refused" << "" << true << "com-initialization"
                                                      << "80004005";
        QTest::newRow("environment refused") << "" << "embeddedEnvironment" << true << "checkout-initialization"
                                             << "80004005";
        // The errno named in the scenario has to survive into the record: ETIMEDOUT becomes
        // 800705b4, and EACCES in the next row becomes 80070005.
        QTest::newRow("environment fails") << "environment=ETIMEDOUT" << "" << true << "environment-create"
                                           << "800705b4";
        QTest::newRow("controller fails") << "controller=EACCES" << "" << true << "controller-create" << "80070005";
        // No errno comes with this outcome, so the record falls back to the general number
        // 80004005.
        QTest::newRow("controller missing") << "controller=none" << "" << true << "controller-create" << "80004005";
        QTest::newRow("navigation refused") << "" << "navigate" << true << "checkout-initialization" << "80004005";
        QTest::newRow("handlers refused") << "" << "setEvents" << true << "checkout-initialization" << "80004005";
    }
    // Every failure writes its stage and result, then reports "error".
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, refused);
        QFETCH(bool, interactive);
        QFETCH(QString, stage);
        QFETCH(QString, hresult);
        // Has to be set before open(), which is when the session matters.
        setInteractiveSessionForTests(interactive);
        Fixture f(scenario);
        // Entered before open() because the calls it refuses are made while the checkout starts.
        // EIO has no number of its own in the record, which is why these rows expect 80004005.
        if (!refused.isEmpty())
            f.record().refusedCalls.insert(refused, EIO);
        f.open();
        // "error" is the sole state here. "loading" is reported when a navigation starts, and none
        // of these rows gets that far.
        QTRY_COMPARE(f.states, QStringList { "error" });
        // Put back before the comparisons below, because a failing QCOMPARE leaves the function at
        // once and the switch would stay off for later tests.
        setInteractiveSessionForTests(true);
        // Comparing whole objects also fails on a missing or an additional key.
        const QJsonObject expected { { "stage", stage }, { "hresult", hresult }, { "externalBrowserOpened", false } };
        QCOMPARE(readRecord(kCheckoutFailureFile), expected);
        QVERIFY(!f.record().childVisible);
    }

    // A page that never becomes usable fails 45 s after the checkout began.
    void initialLoadTimeout()
    {
        Fixture f;
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        QVERIFY(f.startNavigation(1, f.record().navigations.first()));
        // Checks both sides of the limit: one millisecond before it the checkout still loads, and
        // the next millisecond ends it.
        f.tick(Checkout::kInitialLoadTimeoutMs - 1);
        QCOMPARE(f.states, QStringList { "loading" });
        f.tick(1);
        QCOMPARE(f.states, (QStringList { "loading", "error" }));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("initial-load-timeout"));
        // The same number that an ETIMEDOUT from the browser is recorded with, so readers see one
        // value for time-outs.
        QCOMPARE(readRecord(kCheckoutFailureFile).value("hresult").toString(), QStringLiteral("800705b4"));
    }

    // A billing page reached later that never reports ready fails 45 s
    // after its own navigation; its identical answers are recorded once.
    void billingReadinessTimeout()
    {
        Fixture f;
        f.record().scriptAnswer = [](const QString &) {
            return platform::Result<QString>(json(probe(false)));
        };
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        // Kept for later, because this test starts on another page than the one the checkout asked
        // for.
        const QUrl billing = f.record().navigations.first();
        // The privacy page is allowed but is no billing page, so it needs no readiness answer and
        // is revealed as soon as its navigation completes.
        QVERIFY(f.startNavigation(1, QUrl(kSite + "/fr/privacy/")));
        f.events()->domContentLoaded(1);
        f.events()->navigationCompleted(1, true);
        QCOMPARE(f.states, (QStringList { "loading", "ready" }));
        // The full initial limit passes without an error, which shows that the first reveal
        // switched that limit off. The billing page therefore starts when 45 s are already on the
        // clock.
        f.tick(Checkout::kInitialLoadTimeoutMs);
        QVERIFY(f.startNavigation(2, billing));
        f.events()->domContentLoaded(2);
        // Hands over the answer to the probe that the loaded document triggered.
        f.deliver();
        const QJsonObject first = readRecord(kCheckoutReadinessFile);
        QCOMPARE(first.value("flags").toObject().value("bootReady"), QJsonValue(false));
        // The second probe returns the same flags. The comparison covers the whole record
        // including its times, so rewriting the file would be noticed.
        f.tick(Checkout::kReadinessRetryMs);
        QCOMPARE(f.scriptCount(billingReadinessScript()), 2);
        QCOMPARE(readRecord(kCheckoutReadinessFile), first);
        // Moves in retry steps so that the probes keep running as they would on a live page. The
        // bound of 200000 ms ends the loop should "error" never come.
        while (f.states.last() != "error" && f.clock.elapsedMs() < 200000)
            f.tick(Checkout::kReadinessRetryMs);
        QCOMPARE(f.states.last(), QStringLiteral("error"));
        // The time is counted from the billing navigation, so the 45 s spent before it are
        // subtracted. The error has to come after more than 45000 ms and at 45150 ms at the
        // latest, because the limit is noticed in a retry step and not at the exact millisecond.
        QVERIFY(f.clock.elapsedMs() - Checkout::kInitialLoadTimeoutMs > Checkout::kReadinessTimeoutMs);
        QVERIFY(f.clock.elapsedMs() - Checkout::kInitialLoadTimeoutMs <= 45150);
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("billing-readiness-timeout"));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("hresult").toString(), QStringLiteral("800705b4"));
    }

    // The rows separate two questions: which state an answer leads to, and whether it is written
    // to the readiness file. An answer that cannot be used is no failure; the checkout stays in
    // "loading" and can ask again.
    void probeAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("recorded");
        // A failed start of the page ends the checkout at once instead of waiting for the
        // time-out, and its flags are still recorded.
        QJsonObject expired = probe(false);
        expired["bootFailed"] = true;
        // The flags say ready, but the padding alone takes 1024 characters, so the whole answer is
        // over the limit and is ignored.
        QJsonObject padded = probe(true);
        padded["padding"] = QString(1024, u'x');
        QTest::newRow("ready") << json(probe(true)) << "ready" << true;
        QTest::newRow("expired") << json(expired) << "error" << true;
        QTest::newRow("over 1024 characters") << json(padded) << "loading" << false;
        QTest::newRow("an array") << "[" + json(probe(true)) + "]" << "loading" << false;
        QTest::newRow("null") << "null" << "loading" << false;
        // Built as text because a QJsonObject stores numbers as doubles and could not carry 1e400
        // to the parser.
        const QString counts = R"({"clientContext":true,"bootReady":true,"sessionReady":true,)"
                               R"("handoffReady":true,"layoutReady":true,"visibleImages":%1,"missingImages":0})";
        // 1e300 fits a double, so the answer parses and is recorded, but it is no acceptable image
        // count and the page is not ready. 1e400 in the next row does not fit, so Qt rejects the
        // whole document and nothing is recorded.
        QTest::newRow("huge numbers") << counts.arg("1e300") << "loading" << true;
        QTest::newRow("beyond a double") << counts.arg("1e400") << "loading" << false;
    }
    void probeAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        QFETCH(bool, recorded);
        Fixture f;
        f.record().scriptAnswer = [answer](const QString &) { return platform::Result<QString>(answer); };
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        QVERIFY(f.startNavigation(1, f.record().navigations.first()));
        f.events()->domContentLoaded(1);
        // Delivers a single round of answers and leaves the clock alone, so the state below
        // follows from the first probe.
        f.deliver();
        QCOMPARE(f.states.last(), state);
        QCOMPARE(QFile::exists(QDir(checkoutRecordFolder()).filePath(kCheckoutReadinessFile)), recorded);
        if (state == "error")
            QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(),
                     QStringLiteral("billing-bootstrap-failed"));
    }

    // A script call refused on the spot is a failure, unlike an answer that cannot be used. The
    // state is already "error" when domContentLoaded() returns, so no delivery comes before the
    // check. EINVAL is recorded as 80070057.
    void probeRefused()
    {
        Fixture f;
        f.record().refusedCalls.insert("executeScript", EINVAL);
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        QVERIFY(f.startNavigation(1, f.record().navigations.first()));
        f.events()->domContentLoaded(1);
        QCOMPARE(f.states.last(), QStringLiteral("error"));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("billing-readiness-probe"));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("hresult").toString(), QStringLiteral("80070057"));
    }

    void timing_data()
    {
        QTest::addColumn<bool>("layoutFrame");
        QTest::addColumn<int>("attempts");
        QTest::newRow("until content_layout_frame") << true << 3;
        QTest::newRow("at most 30 attempts") << false << 30;
    }
    // Timing is collected from the reveal until the page reports its layout
    // frame, 30 attempts at the most.
    void timing()
    {
        QFETCH(bool, layoutFrame);
        QFETCH(int, attempts);
        Fixture f;
        // Counts scripts other than the readiness probe, which in this test are the timing
        // attempts.
        int timingCalls = 0;
        f.record().scriptAnswer = [&](const QString &script) {
            if (script == billingReadinessScript())
                return platform::Result<QString>(json(probe(true)));
            ++timingCalls;
            // The value 12.345 has to come out as 12.35, rounded to two decimals, and the key
            // "unknown" has to be dropped.
            QJsonObject timing { { "session_ready", 12.345 }, { "unknown", 1 } };
            // The first call runs beside the probe, before the reveal. For 3 attempts after the
            // reveal the layout frame therefore has to appear in call 4.
            if (layoutFrame && timingCalls >= attempts + 1)
                timing["content_layout_frame"] = 40;
            return platform::Result<QString>(json(timing));
        };
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        QVERIFY(f.startNavigation(1, f.record().navigations.first()));
        f.events()->domContentLoaded(1);
        f.deliver();
        QCOMPARE(f.states.last(), QStringLiteral("ready"));
        const int beforeReveal = 1; // the first attempt ran beside the probe
        // Ticks 40 times, more than the 30 attempts allowed, so the count below shows that
        // collecting stops by itself. With the layout frame there are 4 calls, less 1 before the
        // reveal, which is 3; without it 31 less 1, which is 30.
        for (int i = 0; i < 40; ++i)
            f.tick(Checkout::kTimingRetryMs);
        QCOMPARE(timingCalls - beforeReveal, attempts);
        QCOMPARE(f.timings.last().value("session_ready").toDouble(), 12.35);
        QVERIFY(!f.timings.last().contains("unknown"));
        QCOMPARE(f.timings.last().contains("content_layout_frame"), layoutFrame);
    }

    // Escape closes the checkout on the next turn of the event loop; the
    // destructor reports once and removes the private profile.
    void escapeCloses()
    {
        Fixture f;
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        // Copied now because the folder is looked up again after the checkout is gone.
        const QString profile = f.record().dataFolder;
        QVERIFY(QDir(profile).exists());
        f.events()->escapePressed();
        // The checkout must outlive the call: it is still handling the key event, and deleting it
        // there would pull the object away from under its own handler.
        QVERIFY(f.checkout);
        QTRY_VERIFY(!f.checkout);
        QCOMPARE(f.closed, 1);
        QVERIFY(!QDir(profile).exists());
        QVERIFY(f.record().controllerClosed);
        QCOMPARE(f.record().liveControllers, 0);
        QCOMPARE(f.record().liveChildWindows, 0);
        // Closing is no failure, so it is told through the closed count and no state appears.
        QCOMPARE(f.states, QStringList());
    }

    // A controller that arrives after the checkout closed is closed at once.
    void completionAfterClose()
    {
        Fixture f;
        // Completions queue up until deliverHeld(), which lets the test close the checkout between
        // asking for the controller and getting it.
        f.record().holdCompletions = true;
        f.open();
        QTRY_COMPARE(f.record().heldCompletions.size(), 1);
        f.record().deliverHeld(); // the environment; the controller is asked for
        QCOMPARE(f.stages, QList<int> { 6 });
        QCOMPARE(f.record().heldCompletions.size(), 1);
        // Deleted while the controller request is still pending, which the late completion below
        // has to survive.
        delete f.checkout;
        QCOMPARE(f.closed, 1);
        // The controller arrives without an owner. It has to be closed here or it would stay
        // alive, and the controller stage must not be reported for a checkout that is gone.
        f.record().deliverHeld();
        QVERIFY(f.record().controllerClosed);
        QCOMPARE(f.record().liveControllers, 0);
        QCOMPARE(f.stages, QList<int> { 6 });
    }

    // Minimising hides the browser; restoring shows it at the same place;
    // moving the host item moves it.
    void followsTheWindow()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        // A page outside billing is used because it is revealed without any probe, which leaves
        // just the window handling to test.
        QVERIFY(f.startNavigation(1, QUrl(kSite + "/fr/privacy/")));
        f.events()->navigationCompleted(1, true);
        QVERIFY(f.record().childVisible);
        const QRect shown = f.record().childGeometry;
        f.window.showMinimized();
        // The window system reports minimising and restoring asynchronously, so these two checks
        // wait. Moving or hiding the item below takes effect within the call.
        QTRY_VERIFY(!f.record().childVisible);
        QVERIFY(!f.record().controllerVisible);
        f.window.showNormal();
        QTRY_VERIFY(f.record().childVisible);
        QCOMPARE(f.record().childGeometry, shown);
        // Five units in the scene become device pixels, so with a ratio of 2 the child window
        // moves by 10.
        f.host->setX(kHostRect.x() + 5);
        QCOMPARE(f.record().childGeometry.x(), shown.x() + int(5 * f.window.effectiveDevicePixelRatio()));
        // The window itself is still shown, so the visibility of the host item has to be followed
        // as well. None of these changes reports a state.
        f.host->setVisible(false);
        QVERIFY(!f.record().childVisible);
        QCOMPARE(f.states, (QStringList { "loading", "ready" }));
    }

    // A checkout is tied to the window it was opened in. Moving its host item to another window
    // ends it with "error" within setParentItem(), without a turn of the event loop.
    void anotherWindowFails()
    {
        Fixture f;
        f.open();
        QTRY_COMPARE(f.stages.size(), 2);
        QQuickWindow other;
        f.host->setParentItem(other.contentItem());
        QCOMPARE(f.states, QStringList { "error" });
    }

    // Without a browser runtime, or for anything but a checkout URL, no checkout is made.
    void createSecureCheckoutRefuses()
    {
        QQuickWindow window;
        QQuickItem host(window.contentItem());
        setCheckoutBrowserRuntime(nullptr);
        QVERIFY(!createSecureCheckout(&host, kCheckoutUrl, {}));
        // No plugin, or a file that is none: the client goes on without a checkout.
        QVERIFY(!loadCheckoutBrowserPlugin(QDir::temp().filePath("ky-no-such-plugin.so")));
        // The file exists and has the right suffix, so loading has to fail because of its content.
        // It is closed first so that the text is on disk.
        QTemporaryFile notAPlugin(QDir::temp().filePath("ky-not-a-plugin-XXXXXX.so"));
        QVERIFY(notAPlugin.open());
        notAPlugin.write("text");
        notAPlugin.close();
        QVERIFY(!loadCheckoutBrowserPlugin(notAPlugin.fileName()));
        // A failed load must leave no runtime installed, otherwise the next call would try to use
        // it.
        QVERIFY(!checkoutBrowserRuntime());
        QVERIFY(!createSecureCheckout(&host, kCheckoutUrl, {}));
        // With a runtime present, the refusals below come from the arguments: a URL without
        // ky_locale, a path that is no billing page, and an item that is in no window.
        ScriptedBrowserRuntime runtime({});
        setCheckoutBrowserRuntime(&runtime);
        QVERIFY(!createSecureCheckout(&host, QUrl(kSite + "/de/billing/#ky_handoff=" + kToken), {}));
        QVERIFY(!createSecureCheckout(&host, QUrl(kSite + "/blog/?ky_locale=de#ky_handoff=" + kToken), {}));
        QQuickItem orphan;
        QVERIFY(!createSecureCheckout(&orphan, kCheckoutUrl, {}));
        setInteractiveSessionForTests(false);
        QVERIFY(!createSecureCheckout(&host, kCheckoutUrl, {}));
        setInteractiveSessionForTests(true);
        // This call has the same host and URL that were refused above, so success shows that the
        // runtime and the session were what was missing.
        QPointer<Checkout> made = createSecureCheckout(&host, kCheckoutUrl, {});
        QVERIFY(made);
        QCOMPARE(made->parent(), &host);
        // The host owns the checkout and would delete it, but the runtime is declared after the
        // host and is destroyed before it. The checkout has to go first, and the global pointer is
        // cleared while the runtime still exists.
        delete made;
        setCheckoutBrowserRuntime(nullptr);
    }
};

// These tests show real windows, so they need the application object with GUI support that this
// macro creates. The moc file is included because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCheckout)
#include "tst_checkout.moc"
