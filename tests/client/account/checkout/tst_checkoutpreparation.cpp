#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <limits>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutpolicy.h"
#include "client/account/checkout/checkoutscripts.h"
#include "platform/system/interactivesession.h"
#include "tests/client/account/checkout/support/checkoutfixture.h"

using namespace corvel;
using namespace corvel::checkouttest;
using Status = Checkout::PreparationStatus;

namespace {

// The hand-off token sits in the fragment and the locale in the query, the two parts the adoption
// tests vary. There is no payment language here, so one seen later was added by the checkout.
const QUrl kGermanCheckout(kSite + "/de/billing/?plan=ky_12m&ky_locale=de&ky_surface=client#ky_handoff=" + kToken);

// A prepared checkout whose page answers the preparer and its poll as told.
struct Prepared : Fixture
{
    // The script handler captures this and reads the answers when a script runs. A test can
    // therefore change them after construction, but only before load() if the first poll is to see
    // them.
    explicit Prepared(const QString &scenario = QString()) : Fixture(scenario)
    {
        record().scriptAnswer = [this](const QString &script) {
            if (script == publicResourcesScript())
                return platform::Result<QString>(preparerAnswer);
            if (script == publicResourcesPollScript())
                return platform::Result<QString>(pollAnswer);
            // Any other script gets a positive probe, which lets an adopted checkout go on to
            // "ready".
            return platform::Result<QString>(json(probe(true)));
        };
    }
    // Prepared, loaded and, unless the poll says otherwise, ready.
    void load(const QString &locale = QStringLiteral("de"), double scope = 1)
    {
        // The order matters: the controller must be delivered before a navigation can start, and
        // the preparer and its poll answer only in the last deliver(). A QVERIFY that fails here
        // leaves load() alone, so the calling test carries on.
        prepare(locale, scope);
        deliver();
        QVERIFY(startNavigation(1, publicPreparationUrl(locale)));
        events()->contentLoading(1, false);
        events()->domContentLoaded(1);
        deliver();
    }
    bool adopt(const QUrl &url = kGermanCheckout, double scope = 1, QQuickItem *on = nullptr)
    {
        // The lambda reads the flag at each call, so clearing it after adopt() has returned
        // supersedes a purchase already under way.
        return checkout->adopt(on ? on : host, url, scope, callbacks(), [this] { return current; });
    }

    QString preparerAnswer = QStringLiteral("true");
    // "1" means the resources are ready, "0" still pending and "-1" failed.
    QString pollAnswer = QStringLiteral("1");
    bool current = true;
};

} // namespace

class TestCheckoutPreparation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to its test locations. Qt Test runs this before the first init(),
        // which deletes a folder recursively.
        QStandardPaths::setTestModeEnabled(true);
        setInteractiveSessionForTests(true);
    }
    // Runs before every data row too, so a failure file left by one row can't satisfy the stage
    // check of the next.
    void init() { QDir(checkoutRecordFolder()).removeRecursively(); }

    // Hidden, anonymous, the page's scripts off, only the public page and
    // its assets fetched; the preparer and its poll in the isolated world.
    void preparesThePublicPageHidden()
    {
        Prepared f;
        f.load("zh-Hant", 7);
        // The browser language and the page path are derived separately from one locale: "zh-Hant"
        // gives "zh-TW" to the browser but "/zh-hant/" in the URL.
        QCOMPARE(f.record().language, QStringLiteral("zh-TW"));
        QVERIFY(f.record().controllerInPrivate);
        QCOMPARE(f.record().profileName, QStringLiteral("KYAnonymousOneUse"));
        QVERIFY(!f.record().scriptEnabled);
        QCOMPARE(f.record().bounds, QRect(0, 0, 400, 600));
        QCOMPARE(f.record().navigations, QList<QUrl> { publicPreparationUrl("zh-Hant") });
        QCOMPARE(f.record().navigations.first().path(), QStringLiteral("/zh-hant/billing/"));
        QVERIFY(f.record().requestFilter);
        // The three calls change one thing at a time: GET on the own site passes, the same address
        // with POST doesn't, and neither does the same path on another host.
        QVERIFY(f.record().requestFilter(QUrl(kSite + "/assets/app.js"), "GET"));
        QVERIFY(!f.record().requestFilter(QUrl(kSite + "/assets/app.js"), "POST"));
        QVERIFY(!f.record().requestFilter(QUrl("https://cdn.example.net/assets/app.js"), "GET"));
        // One run of the preparer plus one poll, since the first poll already answers "1".
        QCOMPARE(f.record().isolatedScripts, 2);
        QCOMPARE(f.checkout->preparationStatus(), Status::Ready);
        QVERIFY(!f.record().childVisible);
        QVERIFY(!f.events()->frameNavigationStarting(QUrl(kSite + "/frame")));
        f.events()->navigationCompleted(1, true); // the preparer runs once
        f.deliver();
        QCOMPARE(f.scriptCount(publicResourcesScript()), 1);
        // Preparation is silent: no stage or state reaches the callbacks before a purchase adopts
        // the checkout.
        QVERIFY(f.stages.isEmpty());
        QVERIFY(f.states.isEmpty());
    }

    void otherNavigationBlocks()
    {
        Prepared f;
        f.prepare();
        f.deliver();
        // Being on the right site is not enough; the query makes this a different URL from the one
        // being prepared. Refusing it also ends the preparation, so a later adopt() fails.
        QVERIFY(!f.startNavigation(1, QUrl(kSite + "/de/billing/?ky_locale=de")));
        QCOMPARE(f.checkout->preparationStatus(), Status::Failed);
        QVERIFY(!f.adopt());
    }

    void preparerFailures_data()
    {
        QTest::addColumn<QString>("preparer");
        QTest::addColumn<QString>("poll");
        QTest::newRow("preparer answers false") << "false" << "1";
        QTest::newRow("preparer answers null") << "null" << "1";
        // Only a literal true counts as success, so a merely truthy 1 fails like false and null.
        QTest::newRow("preparer answers 1") << "1" << "1";
        // Here the preparer succeeds and the failure comes from the poll alone.
        QTest::newRow("resources failed") << "true" << "-1";
    }
    void preparerFailures()
    {
        QFETCH(QString, preparer);
        QFETCH(QString, poll);
        Prepared f;
        f.preparerAnswer = preparer;
        f.pollAnswer = poll;
        f.load();
        QCOMPARE(f.checkout->preparationStatus(), Status::Failed);
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("checkout-initialization"));
    }

    // Polling every 100 ms stops after 80 attempts; a page still pending
    // after 30 s fails and is never adopted.
    void pendingFailsAndPollingStops()
    {
        Prepared f;
        f.pollAnswer = "0";
        f.load();
        // By the figures above, 200 ticks cover 20 s: well past the 80 polls, which take about 8
        // s, yet short of the 30 s limit. The failure checked below thus comes from the polls
        // running out.
        for (int i = 0; i < 200; ++i)
            f.tick(Checkout::kPublicResourcePollMs);
        QCOMPARE(f.scriptCount(publicResourcesPollScript()), Checkout::kPublicResourcePolls);
        QCOMPARE(f.checkout->preparationStatus(), Status::Failed);

        // The controller never answers, so no poll ever starts and only the overall time limit can
        // end the preparation. The two ticks pin the boundary: pending one millisecond before it,
        // failed on it.
        Prepared g("silent=controller");
        g.prepare();
        g.deliver();
        g.tick(Checkout::kPreparationTimeoutMs - 1);
        QCOMPARE(g.checkout->preparationStatus(), Status::Pending);
        g.tick(1);
        QCOMPARE(g.checkout->preparationStatus(), Status::Failed);
        QVERIFY(!g.adopt());
        QVERIFY(g.stages.isEmpty());
    }

    void adoptionConditions_data()
    {
        QTest::addColumn<QString>("mismatch");
        // The control row: with nothing changed adoption must succeed, which shows that each other
        // row is refused for its one difference.
        QTest::newRow("matches") << QString();
        QTest::newRow("still pending") << "status";
        QTest::newRow("another host item") << "host";
        QTest::newRow("another window") << "window";
        QTest::newRow("another scope") << "scope";
        // NaN equals nothing, itself included, so it can't match the prepared scope.
        QTest::newRow("scope NaN") << "nan";
        QTest::newRow("another locale") << "locale";
        // Both values are the right one; the repetition alone is the reason to refuse.
        QTest::newRow("ky_locale twice") << "locale twice";
        QTest::newRow("another path") << "path";
        QTest::newRow("no hand-off") << "handoff";
        QTest::newRow("purchase not current") << "current";
    }
    void adoptionConditions()
    {
        QFETCH(QString, mismatch);
        Prepared f;
        // Has to be set before load(), whose poll would otherwise make the checkout ready.
        if (mismatch == "status")
            f.pollAnswer = "0";
        f.load();
        QUrl url = kGermanCheckout;
        double scope = 1;
        // Shares the window with the real host, so that row differs in the item only.
        QQuickItem other(f.window.contentItem());
        QQuickWindow otherWindow;
        QQuickItem *on = f.host;
        if (mismatch == "host")
            on = &other;
        if (mismatch == "window")
            f.host->setParentItem(otherWindow.contentItem());
        if (mismatch == "scope")
            scope = 2;
        if (mismatch == "nan")
            scope = std::numeric_limits<double>::quiet_NaN();
        if (mismatch == "locale")
            url = QUrl(kSite + "/de/billing/?ky_locale=fr#ky_handoff=" + kToken);
        if (mismatch == "locale twice")
            url = QUrl(kSite + "/de/billing/?ky_locale=de&ky_locale=de#ky_handoff=" + kToken);
        if (mismatch == "path")
            url = QUrl(kSite + "/billing/?ky_locale=de#ky_handoff=" + kToken);
        if (mismatch == "handoff")
            url = QUrl(kSite + "/de/billing/?ky_locale=de");
        if (mismatch == "current")
            f.current = false;
        const Status before = f.checkout->preparationStatus();
        const bool adopted = f.adopt(url, scope, on);
        QCOMPARE(adopted, mismatch.isEmpty());
        if (adopted)
            return;
        // A refusal leaves no trace: the status is unchanged and, after a full adoption time
        // limit, no callback has fired, so no adoption timer was started.
        QCOMPARE(f.checkout->preparationStatus(), before);
        f.tick(Checkout::kAdoptionTimeoutMs);
        QVERIFY(f.stages.isEmpty());
        QVERIFY(f.states.isEmpty());
        QCOMPARE(f.closed, 0);
    }

    // "ar" pays in English: the prepared browser and the adopted URL agree,
    // whatever payment language the URL carried.
    void paymentLanguageFollowsTheLocale()
    {
        Prepared f;
        f.load("ar");
        QCOMPARE(f.record().language, QStringLiteral("en"));
        const QUrl url(kSite + "/ar/billing/?ky_locale=ar&ky_payment_locale=ar&ky_payment_locale=x#ky_handoff="
                       + kToken);
        QVERIFY(f.adopt(url));
        f.deliver();
        // Asks for all values because a lookup of the first alone would miss a leftover duplicate:
        // "ar" and "x" must both give way to a single "en".
        QCOMPARE(QUrlQuery(f.record().navigations.last()).allQueryItemValues("ky_payment_locale"),
                 QStringList { "en" });
    }

    // Stage 12, a new controller, the old one closed, stage 7, clearing,
    // stage 13, then the checkout URL as an ordinary checkout.
    void adoptionSequence()
    {
        Prepared f;
        f.load();
        QStringList seen;
        Checkout::Callbacks callbacks = f.callbacks();
        // Takes a snapshot of the counters at the moment each stage is reported, which proves the
        // order of the steps and not just their final totals.
        callbacks.onStage = [&](int stage) {
            f.stages.append(stage);
            seen << QString("stage %1: made %2 closed %3 cleared %4 navigations %5")
                        .arg(stage)
                        .arg(f.record().controllersMade)
                        .arg(f.record().controllersClosed)
                        .arg(f.record().siteDataCleared)
                        .arg(f.record().navigations.size());
        };
        // Completions now wait for deliverHeld(), so the test can stop between making the
        // controller and clearing the site data.
        f.record().holdCompletions = true;
        QVERIFY(f.checkout->adopt(f.host, kGermanCheckout, 1, callbacks, [] { return true; }));
        QCOMPARE(f.checkout->preparationStatus(), Status::Adopted);
        f.record().deliverHeld(); // the controller
        // Scripts were off during preparation; the new controller turns them on but keeps the same
        // profile.
        QVERIFY(f.record().scriptEnabled);
        QCOMPARE(f.record().profileName, QStringLiteral("KYAnonymousOneUse"));
        f.record().deliverHeld(); // the clearing
        QCOMPARE(seen, (QStringList { "stage 12: made 1 closed 0 cleared 0 navigations 1",
                                      "stage 7: made 2 closed 1 cleared 0 navigations 1",
                                      "stage 13: made 2 closed 1 cleared 1 navigations 1" }));
        // The first navigation was the preparation, the second is the checkout. It starts only
        // after clearing, as stage 13 still counted one.
        QCOMPARE(f.record().navigations.size(), 2);
        const QUrl navigated = f.record().navigations.last();
        QCOMPARE(QUrlQuery(navigated).allQueryItemValues("ky_payment_locale"), QStringList { "de" });
        QCOMPARE(navigated.fragment(), "ky_handoff=" + kToken);
        f.record().holdCompletions = false;
        QVERIFY(f.startNavigation(1, navigated));
        QCOMPARE(f.states, QStringList { "loading" });
        f.events()->domContentLoaded(1);
        f.events()->navigationCompleted(1, true);
        f.deliver();
        QCOMPARE(f.states, (QStringList { "loading", "ready" }));
        QVERIFY(f.record().childVisible);
    }

    // Superseded while the new controller is made: both close, nothing navigates.
    void supersededWhileTheControllerIsMade()
    {
        Prepared f;
        f.load();
        f.record().holdCompletions = true;
        QVERIFY(f.adopt());
        // The purchase is dropped after adopt() has returned true, so the caller learns of it
        // through the "error" state.
        f.current = false;
        f.record().deliverHeld();
        QCOMPARE(f.record().controllersMade, 2);
        QCOMPARE(f.record().controllersClosed, 2);
        QCOMPARE(f.record().navigations.size(), 1);
        QCOMPARE(f.states, QStringList { "error" });
        QVERIFY(!f.record().siteDataCleared);
    }

    void discardWhileAdopting_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("clearing") << "clearing";
        QTest::newRow("navigating") << "navigating";
        QTest::newRow("superseded while navigating") << "superseded";
    }
    void discardWhileAdopting()
    {
        QFETCH(QString, when);
        Prepared f;
        f.load();
        f.record().holdCompletions = true;
        QVERIFY(f.adopt());
        // Releases the controller, which leaves the clearing held. A second release finishes the
        // clearing and starts the navigation.
        f.record().deliverHeld();
        if (when != "clearing") {
            f.record().deliverHeld();
            QCOMPARE(f.record().navigations.size(), 2);
        }
        if (when == "superseded") {
            f.current = false;
            // No abort call is needed here: the check made as the navigation starts refuses it and
            // reports the error.
            QVERIFY(!f.startNavigation(1, f.record().navigations.last()));
        } else {
            f.checkout->abortAdoption();
        }
        QCOMPARE(f.states, QStringList { "error" });
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("checkout-initialization"));
        // A clearing that completes after the abort must not navigate, so the "clearing" row stays
        // at the one preparation navigation.
        f.record().deliverHeld();
        QCOMPARE(f.record().navigations.size(), when == "clearing" ? 1 : 2);
        f.checkout->abortAdoption(); // once only
        QCOMPARE(f.states, QStringList { "error" });
    }

    void adoptionTimeLimit_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("stage");
        QTest::newRow("still clearing") << "silent=clear" << "checkout-initialization";
        // Clearing completes and the navigation is requested, but the test sends no page events,
        // so the record names another stage.
        QTest::newRow("never revealed") << "" << "initial-load-timeout";
    }
    void adoptionTimeLimit()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, stage);
        Prepared f(scenario);
        f.load();
        QVERIFY(f.adopt());
        f.deliver();
        // Time counts from adopt(), whichever step is stuck: nothing is reported one millisecond
        // early, and the error comes on the limit.
        f.tick(Checkout::kAdoptionTimeoutMs - 1);
        QVERIFY(f.states.isEmpty());
        f.tick(1);
        QCOMPARE(f.states, QStringList { "error" });
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), stage);
    }

    void createAndReuse()
    {
        Fixture f;
        ScriptedBrowserRuntime runtime(BrowserScenario {});
        setCheckoutBrowserRuntime(&runtime);
        QVERIFY(!createPreparedCheckout(nullptr, "de", 1));
        QVERIFY(!createPreparedCheckout(f.host, "xx", 1));
        // A scope must be a finite, positive whole number; each value breaks that in a different
        // way.
        for (double bad : { 0.0, -1.0, 1.5, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity() })
            QVERIFY(!createPreparedCheckout(f.host, "de", bad));
        // An item without a window can't host a checkout.
        QQuickItem orphan;
        QVERIFY(!createPreparedCheckout(&orphan, "de", 1));
        std::unique_ptr<Checkout> made(createPreparedCheckout(f.host, "de", 3));
        QVERIFY(made);
        // Reuse needs the same host, locale and scope; the calls below change one each, then pass
        // an item that is no checkout, and null.
        QVERIFY(reusePreparedCheckout(made.get(), f.host, "de", 3));
        QVERIFY(!reusePreparedCheckout(made.get(), f.host, "fr", 3));
        QVERIFY(!reusePreparedCheckout(made.get(), f.host, "de", 4));
        QVERIFY(!reusePreparedCheckout(made.get(), &orphan, "de", 3));
        QVERIFY(!reusePreparedCheckout(&orphan, f.host, "de", 3));
        QVERIFY(!reusePreparedCheckout(nullptr, f.host, "de", 3));
        QVERIFY(!adoptPreparedCheckout(&orphan, f.host, kGermanCheckout, 3, {}, [] { return true; }));
        abortCheckoutAdoption(&orphan); // no checkout: nothing
        abortCheckoutAdoption(nullptr);
        // Without an interactive session both creation and adoption are refused, even for a
        // checkout made earlier. The flag outlives the test, so it is set back.
        setInteractiveSessionForTests(false);
        QVERIFY(!createPreparedCheckout(f.host, "de", 1));
        QVERIFY(!adoptPreparedCheckout(made.get(), f.host, kGermanCheckout, 3, {}, [] { return true; }));
        setInteractiveSessionForTests(true);
        // The checkout goes first, while its runtime is still installed. The global pointer is
        // then cleared because the runtime is a local about to be destroyed.
        made.reset();
        setCheckoutBrowserRuntime(nullptr);
    }
};

// The moc include after it is required because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCheckoutPreparation)
#include "tst_checkoutpreparation.moc"
