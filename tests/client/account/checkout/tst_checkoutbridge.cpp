/*
 * Tests the bridge that opens, prepares, adopts and closes checkouts for a host item. It keeps an
 * open purchase apart from a checkout prepared in advance, and a matching open() moves the
 * prepared one into the open place. BridgeRig joins the bridge to the scripted browser and logs
 * the stage marks it sends, so tests compare marks, signals and recorded browser calls. The
 * checkouts use a runtime installed for the whole process and must be gone before it is.
 */
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <limits>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutbridge.h"
#include "client/account/checkout/checkoutpolicy.h"
#include "client/account/checkout/checkoutscripts.h"
#include "platform/system/interactivesession.h"
#include "tests/client/account/checkout/support/checkoutfixture.h"

using namespace corvel;
using namespace corvel::checkouttest;

namespace {

// The fragment carries the hand-off token, and ky_locale matches the "de" that prepareReady()
// prepares, so this URL can adopt that checkout.
const QString kGermanCheckout =
    kSite + "/de/billing/?plan=ky_12m&ky_locale=de&ky_surface=client#ky_handoff=" + kToken;

// The bridge over a host item of a shown window, its checkouts on the
// scripted browser; every UI-timing mark is written down.
struct BridgeRig : Fixture
{
    // The first callback supplies the current serial, and the other two get it back together with
    // a stage or a timing object.
    BridgeRig()
        : bridge({ [this] { return serial; }, [this](quint64 s, int stage) { marks.append({ s, stage }); },
                   [this](quint64 s, const QJsonObject &) { merged.append(s); } })
    {
        setCheckoutBrowserRuntime(&runtime);
        // These two answers let a prepared checkout become Ready. Any other script gets null, so a
        // billing page never reports ready in this file.
        record().scriptAnswer = [](const QString &script) {
            if (script == publicResourcesScript())
                return platform::Result<QString>(QStringLiteral("true"));
            if (script == publicResourcesPollScript())
                return platform::Result<QString>(QStringLiteral("1"));
            return platform::Result<QString>(QStringLiteral("null"));
        };
    }
    // The checkouts go before the runtime they were made on.
    ~BridgeRig()
    {
        // Either pointer may be null, which delete accepts. The runtime is in the Fixture part,
        // which is destroyed after this body has run.
        delete bridge.openCheckout();
        delete bridge.preparedCheckout();
        setCheckoutBrowserRuntime(nullptr);
    }

    // A prepared checkout whose public page has loaded.
    Checkout *prepareReady(double scope = 1)
    {
        if (!bridge.prepare(host, "de", scope))
            return nullptr;
        // The first delivery completes the environment and the controller, the second one after
        // the page events brings the script answers.
        deliver();
        startNavigation(1, publicPreparationUrl("de"));
        events()->domContentLoaded(1);
        deliver();
        return bridge.preparedCheckout();
    }
    QList<int> stagesMarked() const
    {
        QList<int> stages;
        for (const auto &[s, stage] : marks)
            stages.append(stage);
        return stages;
    }

    // An arbitrary value that the tests can recognise in the marks.
    quint64 serial = 5;
    QList<std::pair<quint64, int>> marks;
    QList<quint64> merged;
    // Declared last, so it is built after the members its callbacks use and destroyed before them.
    CheckoutBridge bridge;
};

} // namespace

class TestCheckoutBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setInteractiveSessionForTests(true);
    }

    void oneOpenCheckoutAtATime()
    {
        BridgeRig rig;
        QVERIFY(rig.bridge.open(kGermanCheckout, rig.host, 1));
        Checkout *first = rig.bridge.openCheckout();
        // A second purchase is refused and the first one stays as it was. Preparing is refused too
        // while a purchase is open.
        QVERIFY(!rig.bridge.open(kGermanCheckout, rig.host, 1));
        QCOMPARE(rig.bridge.openCheckout(), first);
        QVERIFY(!rig.bridge.prepare(rig.host, "de", 1));
        QVERIFY(!rig.bridge.preparedCheckout());
    }

    void prepareKeepsAMatchingCheckout()
    {
        BridgeRig rig;
        QVERIFY(rig.bridge.prepare(rig.host, "de", 1));
        const QPointer<Checkout> prepared = rig.bridge.preparedCheckout();
        // Host, language and scope are the same, so the checkout is kept. Another language below
        // deletes it at once and prepares a new one.
        QVERIFY(rig.bridge.prepare(rig.host, "de", 1));
        QCOMPARE(rig.bridge.preparedCheckout(), prepared.data());
        QVERIFY(rig.bridge.prepare(rig.host, "fr", 1));
        QVERIFY(!prepared);
        QCOMPARE(rig.bridge.preparedScope(), 1.0);
        // An invalid scope does more than refuse: it also discards what was prepared, and the
        // scope goes back to 0.
        QVERIFY(!rig.bridge.prepare(rig.host, "fr", std::numeric_limits<double>::quiet_NaN()));
        QCOMPARE(rig.bridge.preparedScope(), 0.0);
        QVERIFY(!rig.bridge.prepare(rig.host, "fr", -1));
        QVERIFY(!rig.bridge.prepare(rig.host, "fr", std::numeric_limits<double>::infinity()));
        QVERIFY(!rig.bridge.prepare(&rig.bridge, "fr", 1)); // not an item
        QVERIFY(!rig.bridge.prepare(nullptr, "fr", 1));
        QVERIFY(!rig.bridge.preparedCheckout());
    }

    void anotherScopeOpensAFreshCheckout()
    {
        BridgeRig rig;
        const QPointer<Checkout> prepared = rig.prepareReady(1);
        QVERIFY(prepared);
        // The purchase asks for scope 2 while 1 was prepared. The prepared checkout is deleted and
        // a new one opened, which is no preparation.
        QVERIFY(rig.bridge.open(kGermanCheckout, rig.host, 2));
        QVERIFY(!prepared);
        QVERIFY(rig.bridge.openCheckout());
        QVERIFY(!rig.bridge.openCheckout()->isPreparation());
        QVERIFY(!rig.bridge.preparedCheckout());
    }

    void aMatchingPurchaseAdoptsThePreparedCheckout()
    {
        BridgeRig rig;
        const QPointer<Checkout> prepared = rig.prepareReady(3);
        QCOMPARE(prepared->preparationStatus(), Checkout::PreparationStatus::Ready);
        // Created after the preparation, so it counts states of the purchase alone.
        QSignalSpy states(&rig.bridge, &CheckoutBridge::stateChanged);
        QVERIFY(rig.bridge.open(kGermanCheckout, rig.host, 3));
        QCOMPARE(rig.bridge.openCheckout(), prepared.data());
        QVERIFY(!rig.bridge.preparedCheckout());
        rig.deliver();
        // The list is exact, so stages reached during the preparation were not marked. The two
        // navigations are the public page and then the purchase.
        QCOMPARE(rig.stagesMarked(), (QList<int> { 12, 7, 13 }));
        QCOMPARE(rig.record().navigations.size(), 2);
        // The window discards its preparation while the page still loads.
        rig.bridge.discardPrepared();
        // The adopted checkout still answers to discardPrepared() until its page has loaded, and
        // the purchase then ends as failed with one signal.
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().toString(), QStringLiteral("error"));
        QCOMPARE(rig.stagesMarked().last(), CheckoutBridge::kStageFailed);
    }

    // A purchase opened meanwhile moves the generation on: the adoption of
    // the one before never navigates.
    void aSupersededAdoptionNeverNavigates()
    {
        BridgeRig rig;
        QVERIFY(rig.prepareReady(3));
        // Set after the preparation is complete, so that just the completions of the adoption are
        // held.
        rig.record().holdCompletions = true;
        QVERIFY(rig.bridge.open(kGermanCheckout, rig.host, 3));
        rig.bridge.discardPrepared();
        rig.record().deliverHeld();
        rig.record().deliverHeld();
        // The one navigation is that of the public page. The controller that arrives too late is
        // closed as well as the first, which makes two.
        QCOMPARE(rig.record().navigations.size(), 1);
        QCOMPARE(rig.record().controllersClosed, 2);
    }

    void closeReportsOnceAndAtOnce()
    {
        BridgeRig rig;
        QVERIFY(rig.bridge.open(kGermanCheckout, rig.host, 1));
        int closed = 0;
        // The handler calls close() again, as a window reacting to the signal might. Without the
        // early clearing this would report a second time.
        connect(&rig.bridge, &CheckoutBridge::closed, this, [&] {
            ++closed;
            QVERIFY(!rig.bridge.openCheckout()); // cleared before the signal
            rig.bridge.close();                  // the window closes again
        });
        rig.bridge.close();
        QCOMPARE(closed, 1);
        QCOMPARE(rig.marks.last(), std::make_pair(quint64(5), CheckoutBridge::kStageClosed));
        // Closing with nothing open is silent.
        rig.bridge.close();
        QCOMPARE(closed, 1);
    }

    void refusalsMarkTheFailure_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("item");
        QTest::newRow("host not an item") << kGermanCheckout << false;
        QTest::newRow("no hand-off") << kSite + "/de/billing/?ky_locale=de" << true;
        QTest::newRow("ky_locale twice") << kSite + "/de/billing/?ky_locale=de&ky_locale=de#ky_handoff=" + kToken
                                         << true;
        QTest::newRow("not a URL") << "::" << true;
    }
    void refusalsMarkTheFailure()
    {
        QFETCH(QString, url);
        QFETCH(bool, item);
        BridgeRig rig;
        // The cast gives both branches the type QObject pointer. In the first row the bridge
        // itself serves as an object that is no item.
        QVERIFY(!rig.bridge.open(url, item ? static_cast<QObject *>(rig.host) : &rig.bridge, 1));
        QVERIFY(!rig.bridge.openCheckout());
        // Exactly one mark, so a refused purchase reports the failure without passing through any
        // earlier stage.
        QCOMPARE(rig.stagesMarked(), QList<int> { CheckoutBridge::kStageFailed });
    }

    void failedStatesMarkTheFailure()
    {
        BridgeRig rig;
        QSignalSpy states(&rig.bridge, &CheckoutBridge::stateChanged);
        QVERIFY(rig.bridge.open(kGermanCheckout, rig.host, 1));
        rig.deliver();
        // A refused navigation leads to "blocked" rather than "error", but it is marked with the
        // same failure stage.
        QVERIFY(!rig.startNavigation(1, QUrl("https://elsewhere.example/")));
        QCOMPARE(states.last().first().toString(), QStringLiteral("blocked"));
        QCOMPARE(rig.stagesMarked().last(), CheckoutBridge::kStageFailed);
        QVERIFY(rig.bridge.openCheckout()); // stays, hidden, until the window closes it
    }
};

QTEST_MAIN(TestCheckoutBridge)
#include "tst_checkoutbridge.moc"
