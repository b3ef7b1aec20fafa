/*
 * Drives Checkout on the real browser against stub hosts and judges it by what leaves it: the
 * state strings, the timing objects, the record files on disk, the requests the stubs saw and the
 * pixels of the window. Each test picks the page the site serves and only then calls open(), whose
 * callbacks fill the members that init() emptied. The checkout runs on a JumpClock, so a long
 * deadline can be brought on without waiting for it. cleanup() deletes the checkout before the
 * next test sets up its own page.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutclock.h"
#include "client/account/checkout/checkoutrecords.h"
#include "support/checkoutbrowsertest.h"

using namespace corvel;

namespace {

// Chromium under a loaded machine: generous, and only ever a bound.
constexpr int kPageWaitMs = 90000;

// Real timers for the short delays; the long deadlines come when the test
// moves time on.
class JumpClock : public CheckoutClock
{
public:
    JumpClock() { m_timer.start(); }
    // Real time plus all jumps so far, so time never stands still between jumps and a due time can
    // be compared directly with it.
    qint64 elapsedMs() const override { return m_timer.elapsed() + m_offset; }
    void singleShot(int ms, QObject *context, std::function<void()> call) override
    {
        // A delay of 9999 ms runs on a real Qt timer, one of 10000 ms is held. Held calls run only
        // inside jump(), however much real time passes, so a slow machine cannot set off a long
        // deadline by itself.
        if (ms < 10000)
            QTimer::singleShot(ms, context, std::move(call));
        else
            m_held.append({ elapsedMs() + ms, context, std::move(call) });
    }
    // Moves time on and runs the held calls that are now due, before it returns. A call held for
    // 30000 ms at 200 is due at 30200; a jump of 30000 at 1500 makes the time 31500 and runs it.
    void jump(qint64 ms)
    {
        m_offset += ms;
        // The list is taken out first because a call may set a new long timer, which appends to
        // m_held. The loop then walks a list that cannot change, and the new timer waits for a
        // later jump.
        const auto held = std::exchange(m_held, {});
        for (const Held &timer : held) {
            // Timers not yet due go back with their due time unchanged. A due timer whose context
            // object is gone is dropped without a call, as QTimer::singleShot does.
            if (timer.due > elapsedMs())
                m_held.append(timer);
            else if (timer.context)
                timer.call();
        }
    }

private:
    struct Held
    {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    QElapsedTimer m_timer;
    qint64 m_offset = 0;
    QList<Held> m_held;
};

// A file that cannot be opened, or does not hold a JSON object, reads as an empty object. Tests
// can therefore poll a record before it has been written.
QJsonObject readRecord(const QString &name)
{
    QFile file(QDir(checkoutRecordFolder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A point of the billing page's account panel, clear of its text.
const QPoint kInsidePanel(400, 30);
const QColor kPanelColour(0x1f, 0x7a, 0x4d);

} // namespace

class TestCheckoutWebEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KY_START_CHECKOUT_BROWSER(m_site);
        // A known colour behind the host, which missingImageStaysHidden() expects to see where the
        // page would be.
        m_window.setColor(QColor(0xF4, 0xF7, 0xF5));
        m_host = showCheckoutHost(m_window);
        m_host->setActiveFocusOnTab(true);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    void init()
    {
        // Records left by an earlier test would satisfy the checks on these files, or break those
        // that expect no failure record.
        QDir(checkoutRecordFolder()).removeRecursively();
        m_states.clear();
        m_timings.clear();
        m_closed = 0;
    }
    // Runs after failed tests too. When the checkout has already destroyed itself the QPointer is
    // null, and deleting null does nothing.
    void cleanup() { delete m_checkout; }

    // The billing page is shown once it reports ready; its scripts' answers
    // reach the readiness record and the timing callback.
    void readyPageIsRevealed()
    {
        m_site.serve(BillingSite::Page::Ready);
        open();
        // Waiting for "error" as well ends the wait early on a failed load; the comparison after
        // it then shows the states that came.
        QTRY_VERIFY_WITH_TIMEOUT(m_states.contains("ready") || m_states.contains("error"), kPageWaitMs);
        QCOMPARE(m_states, (QStringList { "loading", "ready" }));
        QVERIFY(m_checkout->isShown());
        const QJsonObject flags = readRecord(kCheckoutReadinessFile).value("flags").toObject();
        QCOMPARE(flags.value("bootReady"), QJsonValue(true));
        QCOMPARE(flags.value("clientContext"), QJsonValue(true));
        QCOMPARE(flags.value("layoutReady"), QJsonValue(true));
        QCOMPARE(flags.value("visibleImages").toInt(), 1);
        QCOMPARE(flags.value("missingImages").toInt(), 0);
        // Timings come through their own callback, so their arrival is awaited separately from the
        // "ready" state.
        QTRY_VERIFY_WITH_TIMEOUT(!m_timings.isEmpty(), kPageWaitMs);
        QVERIFY(m_timings.last().contains("session_ready"));
        QVERIFY(m_timings.last().contains("content_layout_frame"));
        QVERIFY(m_timings.last().contains("nav_response_end"));
        QVERIFY(m_timings.last().contains("res_module_end"));
        QVERIFY(!QFile::exists(QDir(checkoutRecordFolder()).filePath(kCheckoutFailureFile)));
        // The page itself is on screen: its account panel over the host item.
        QImage shot;
        // Keeps the latest grab in shot, so the picture saved below is the one the verdict was
        // based on.
        const auto panelShown = [&] {
            shot = m_window.grabWindow();
            return nearColour(shot.pixelColor(m_host->position().toPoint() + kInsidePanel), kPanelColour);
        };
        // qWaitFor returns false on a timeout where a QTRY macro would leave the test, so the
        // screenshot is saved before the verdict.
        const bool shown = QTest::qWaitFor(panelShown, kPageWaitMs);
        QVERIFY(shot.save(checkoutScreenshotPath(QStringLiteral("checkout-ready.png"))));
        QVERIFY2(shown, "the page is not on screen; see checkout-ready.png");
    }

    // A page whose image never loads stays hidden and fails at the deadline.
    void missingImageStaysHidden()
    {
        m_site.serve(BillingSite::Page::ImageMissing);
        open();
        // No state change marks this point, so the readiness record is polled until it counts the
        // missing image.
        QTRY_COMPARE_WITH_TIMEOUT(readRecord(kCheckoutReadinessFile).value("flags").toObject().value("missingImages"),
                                  QJsonValue(1), kPageWaitMs);
        QCOMPARE(m_states, QStringList { "loading" });
        QVERIFY(!m_checkout->isShown());
        const QImage shot = m_window.grabWindow();
        QVERIFY(shot.save(checkoutScreenshotPath(QStringLiteral("checkout-loading.png"))));
        QVERIFY(nearColour(shot.pixelColor(m_host->position().toPoint() + kInsidePanel), QColor(0xF4, 0xF7, 0xF5)));
        // The deadline was set before now, so a jump of its full length passes it. The error is
        // reported within the jump and needs no wait.
        m_clock.jump(Checkout::kInitialLoadTimeoutMs);
        QCOMPARE(m_states, (QStringList { "loading", "error" }));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("initial-load-timeout"));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("hresult").toString(), QStringLiteral("800705b4"));
    }

    void expiredFails()
    {
        m_site.serve(BillingSite::Page::Expired);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_states.size() > 1, kPageWaitMs);
        QCOMPARE(m_states, (QStringList { "loading", "error" }));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("billing-bootstrap-failed"));
    }

    // The site's blog is not part of the checkout: nothing is asked of it.
    void blogIsBlocked()
    {
        m_site.serve(BillingSite::Page::GoesToBlog);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_states.size() > 1, kPageWaitMs);
        QCOMPARE(m_states, (QStringList { "loading", "blocked" }));
        QCOMPARE(m_site.website().requestCount("GET", QStringLiteral("/blog/")), 0);
        QVERIFY(!QFile::exists(QDir(checkoutRecordFolder()).filePath(kCheckoutFailureFile)));
    }

    // A new window to the provider's checkout opens in the same view.
    void providerOpensInPlace()
    {
        m_site.provider().clearRequests();
        m_site.serve(BillingSite::Page::OpensProvider);
        open();
        // The second "ready" belongs to the provider's page; "error" or "blocked" would mean it
        // will not come.
        QTRY_VERIFY_WITH_TIMEOUT(m_states.count("ready") == 2 || m_states.contains("error")
                                     || m_states.contains("blocked"),
                                 kPageWaitMs);
        QCOMPARE(m_states, (QStringList { "loading", "ready", "loading", "ready" }));
        QVERIFY(m_site.provider().requestCount("GET", QStringLiteral("/c/pay/cs_test_1")) >= 1);
        QVERIFY(m_checkout->isShown());
    }

    // A certificate of another CA is refused: the page never loads.
    void untrustedCertificateIsRefused()
    {
        m_site.untrusted().clearRequests();
        m_site.serve(BillingSite::Page::OpensUntrusted);
        open();
        // A second "ready" would mean the refused page was shown, so the wait ends on it and the
        // next check fails.
        QTRY_VERIFY_WITH_TIMEOUT(m_states.contains("error") || m_states.count("ready") == 2, kPageWaitMs);
        QCOMPARE(m_states.last(), QStringLiteral("error"));
        // The certificate is judged in the TLS handshake, before an HTTP request is sent, so the
        // stub must not have seen the path.
        QCOMPARE(m_site.untrusted().requestCount("GET", QStringLiteral("/pay")), 0);
    }

    // Escape inside the page closes the checkout.
    void escapeCloses()
    {
        m_site.serve(BillingSite::Page::Ready);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_states.contains("ready") || m_states.contains("error"), kPageWaitMs);
        QCOMPARE(m_states.last(), QStringLiteral("ready"));
        m_host->forceActiveFocus(Qt::TabFocusReason);
        // The key goes to whichever item has the focus. Escape is sent only once the focus has
        // passed from the host to another item, the page's.
        QTRY_VERIFY_WITH_TIMEOUT(m_window.activeFocusItem() && m_window.activeFocusItem() != m_host, kPageWaitMs);
        QTest::keyClick(&m_window, Qt::Key_Escape);
        // The QPointer turns null when the checkout object is destroyed, so this waits for its end
        // and not just for the callback.
        QTRY_VERIFY_WITH_TIMEOUT(!m_checkout, kPageWaitMs);
        QCOMPARE(m_closed, 1);
    }

private:
    // Starts a checkout on the page last chosen with serve(). The callbacks write to this object's
    // members, and the checkout uses m_clock, so jump() reaches its long timers.
    void open()
    {
        Checkout::Callbacks callbacks;
        callbacks.onState = [this](const QString &state) { m_states.append(state); };
        callbacks.onClosed = [this] { ++m_closed; };
        callbacks.onTiming = [this](const QJsonObject &timing) { m_timings.append(timing); };
        platform::BrowserRuntime *runtime = checkoutBrowserRuntime();
        QVERIFY(runtime);
        m_checkout = new Checkout(m_host, m_site.checkoutUrl(), callbacks, *runtime, m_clock);
    }

    BillingSite m_site;
    QQuickWindow m_window;
    QQuickItem *m_host = nullptr;
    JumpClock m_clock;
    QPointer<Checkout> m_checkout;
    QStringList m_states;
    QList<QJsonObject> m_timings;
    int m_closed = 0;
};

KY_CHECKOUT_BROWSER_TEST_MAIN(TestCheckoutWebEngine)

#include "tst_checkoutwebengine.moc"
