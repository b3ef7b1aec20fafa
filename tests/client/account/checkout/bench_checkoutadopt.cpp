/*
 * Times checkouts through one bridge and window, alternating prepared and fresh opens, and prints
 * the medians, their ratio and the machine load. openOnce() does one checkout from start to close;
 * while it waits in the event loop, the bridge's signal and callbacks fill m_state, m_stageMs and
 * m_page. These are shared by all runs, so they are cleared before each open. The test sets no
 * limit on the medians: it fails when a checkout does not become ready.
 */
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <optional>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutbridge.h"
#include "support/checkoutbrowsertest.h"
#include "tests/support/benchscale.h"

using namespace corvel;

// How long a purchase takes from the bridge's open to "ready" on the stub's
// billing page, for a checkout prepared ahead and adopted and for a fresh
// one, interleaved so both meet the same machine.
class BenchCheckoutAdopt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KY_START_CHECKOUT_BROWSER(m_site);
        m_host = showCheckoutHost(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // The bridge reports its state only through this signal; openOnce() polls the copy kept
        // here.
        connect(&m_bridge, &CheckoutBridge::stateChanged, this, [this](const QString &state) { m_state = state; });
    }

    void openToReady()
    {
        // The first checkout of the process starts Chromium: not measured.
        QVERIFY(openOnce(false));
        // Odd counts leave one middle value: the fifth of 9 sorted runs, the second of 3.
        const int runs = kyFullBenchmark() ? 9 : 3;
        QList<qint64> adopted, fresh;
        for (int run = 0; run < runs; ++run) {
            const std::optional<qint64> viaPreparation = openOnce(true);
            const std::optional<qint64> direct = openOnce(false);
            // Both results are needed before either is stored, so the two lists stay equally long
            // and cover the same runs.
            QVERIFY2(viaPreparation && direct, "a checkout did not become ready");
            adopted.append(*viaPreparation);
            fresh.append(*direct);
        }
        const qint64 adoptedMs = medianMs(adopted), freshMs = medianMs(fresh);
        qInfo().noquote() << QStringLiteral("FIGURE: adopted prepared checkout: median %1 ms from open to ready over %2")
                                 .arg(adoptedMs)
                                 .arg(runs);
        qInfo().noquote() << QStringLiteral("FIGURE: fresh checkout: median %1 ms from open to ready over %2")
                                 .arg(freshMs)
                                 .arg(runs);
        // A fresh median of 0 ms cannot be divided by and prints -1.00; 300 ms adopted against 600
        // ms fresh prints 0.50.
        qInfo().noquote() << QStringLiteral("FIGURE: adopted / fresh: %1")
                                 .arg(freshMs > 0 ? double(adoptedMs) / double(freshMs) : -1.0, 0, 'f', 2);
        qInfo().noquote() << QStringLiteral("FIGURE: machine load %1").arg(machineLoad());
    }

private:
    // Milliseconds from the open to "ready"; none when it failed.
    std::optional<qint64> openOnce(bool prepared)
    {
        // Each call takes a new number, and a prepared run passes the same one to prepare() and
        // open().
        m_scope += 1;
        if (prepared) {
            if (!m_bridge.prepare(m_host, QStringLiteral("de"), m_scope))
                return std::nullopt;
            Checkout *checkout = m_bridge.preparedCheckout();
            // Any status but Pending ends the wait, so a failed preparation does not use up the 90
            // seconds; the checks after it let only Ready through. All this happens before the
            // clock starts, so preparation time is not part of the figure.
            if (!waitInEventLoop([&] { return !checkout || checkout->preparationStatus() != Checkout::PreparationStatus::Pending; },
                                 90000)
                || !checkout || checkout->preparationStatus() != Checkout::PreparationStatus::Ready)
                return std::nullopt;
        }
        // A "ready" left from the previous run would end the wait below at once, and old stages
        // would keep new ones from being stored.
        m_state.clear();
        m_stageMs.clear();
        m_page = {};
        QElapsedTimer &timer = m_clock;
        timer.start();
        if (!m_bridge.open(m_site.checkoutUrl().toString(QUrl::FullyEncoded), m_host, m_scope))
            return std::nullopt;
        // If the open made a new checkout instead of taking the prepared one, the run fails rather
        // than counting a fresh time as an adopted one.
        if (prepared && m_bridge.openCheckout() && m_bridge.openCheckout()->preparationStatus() != Checkout::PreparationStatus::Adopted)
            return std::nullopt;
        // An "error" also ends the wait, to save the timeout, but is then not counted as ready.
        const bool ready = waitInEventLoop([&] { return m_state == "ready" || m_state == "error"; }, 90000)
                           && m_state == "ready";
        // Read before the wait for the page's figures, which would otherwise add up to 10 seconds.
        const qint64 elapsed = timer.elapsed();
        QStringList stages;
        // QMap goes through its keys in ascending order, so stages are listed by number, not by
        // time.
        for (auto stage = m_stageMs.cbegin(); stage != m_stageMs.cend(); ++stage)
            stages.append(QStringLiteral("%1 at %2").arg(stage.key()).arg(stage.value()));
        qInfo().noquote() << (prepared ? "adopted:" : "fresh:") << stages.join(QStringLiteral(", "))
                          << QStringLiteral("ready at %1").arg(elapsed);
        // The page's own figures, from its navigation start, come after it is shown.
        waitInEventLoop([&] { return m_page.contains(QLatin1String("nav_load_end")); }, 10000);
        QStringList page;
        // A figure the page did not send prints as -1; missing figures do not fail the run.
        for (const char *figure : { "nav_connect_start", "nav_tls_start", "nav_request_start", "nav_response_end",
                                    "res_module_start", "res_module_end", "nav_dom_interactive", "nav_load_end" })
            page.append(QStringLiteral("%1 %2").arg(QLatin1String(figure)).arg(m_page.value(QLatin1String(figure)).toDouble(-1)));
        qInfo().noquote() << "  page:" << page.join(QStringLiteral(", "));
        m_bridge.close();
        // With the clock invalid, stages reported between runs or during the next preparation are
        // ignored.
        timer.invalidate();
        return ready ? std::optional<qint64>(elapsed) : std::nullopt;
    }

    BillingSite m_site;
    QQuickWindow m_window;
    QQuickItem *m_host = nullptr;
    CheckoutBridge m_bridge { { [] { return quint64(1); },
                                [this](quint64, int stage) {
                                    // Keeps the first time of each stage, and only while an open
                                    // is being timed.
                                    if (m_clock.isValid() && !m_stageMs.contains(stage))
                                        m_stageMs.insert(stage, m_clock.elapsed());
                                },
                                [this](quint64, const QJsonObject &figures) {
                                    // Figures may come in several calls; they are merged by key,
                                    // and a later value replaces an earlier one.
                                    for (auto figure = figures.begin(); figure != figures.end(); ++figure)
                                        m_page.insert(figure.key(), figure.value());
                                } } };
    QJsonObject m_page;
    QElapsedTimer m_clock;
    QMap<int, qint64> m_stageMs;
    QString m_state;
    double m_scope = 0;
};

KY_CHECKOUT_BROWSER_TEST_MAIN(BenchCheckoutAdopt)

#include "bench_checkoutadopt.moc"
