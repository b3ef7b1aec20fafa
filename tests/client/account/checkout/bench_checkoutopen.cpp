#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutclock.h"
#include "support/checkoutbrowsertest.h"
#include "tests/support/benchscale.h"

using namespace corvel;

namespace {

// Milliseconds from a checkout's creation to each of its stages, and the
// page's own figures (from the start of its navigation).
struct OpenTimes
{
    QMap<int, qint64> stageMs; // 6 environment, 7 controller, 8 navigation, 9 document
    qint64 readyMs = -1;
    QJsonObject page;
};

// Where the page's load spends its time: connection, TLS, the document, its
// module script, parsing and the load event.
const char *const kPageFigures[] = { "nav_connect_start", "nav_tls_start",      "nav_request_start",
                                     "nav_response_end",  "res_module_start",   "res_module_end",
                                     "nav_dom_interactive", "nav_load_end" };


qint64 medianReadyMs(const QList<OpenTimes> &runs)
{
    QList<qint64> ready;
    for (const OpenTimes &run : runs)
        ready.append(run.readyMs);
    return medianMs(ready);
}

QString breakdown(const QList<OpenTimes> &runs)
{
    QStringList parts;
    for (int stage : { 6, 7, 8, 9 }) {
        QList<qint64> values;
        for (const OpenTimes &run : runs)
            values.append(run.stageMs.value(stage, -1));
        parts.append(QStringLiteral("stage %1 at %2").arg(stage).arg(medianMs(values)));
    }
    parts.append(QStringLiteral("ready at %1").arg(medianReadyMs(runs)));
    QStringList page;
    for (const char *figure : kPageFigures) {
        QList<qint64> values;
        for (const OpenTimes &run : runs)
            values.append(qint64(run.page.value(QLatin1String(figure)).toDouble(-1)));
        page.append(QStringLiteral("%1 %2").arg(QLatin1String(figure)).arg(medianMs(values)));
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral("; from the page's navigation start: ")
           + page.join(QStringLiteral(", "));
}

} // namespace

// How long a checkout takes from its creation to "ready" on the stub's
// billing page: the first of the process (Chromium starts) and later ones,
// with the median time to each stage of the way and the page's own figures
// of its load.
class BenchCheckoutOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KY_START_CHECKOUT_BROWSER(m_site);
        m_host = showCheckoutHost(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void openToReady()
    {
        const int later = kyFullBenchmark() ? 9 : 3;
        QList<OpenTimes> laterRuns;
        std::optional<OpenTimes> first;
        for (int run = 0; run <= later; ++run) {
            const std::optional<OpenTimes> times = openOnce();
            QVERIFY2(times, "the checkout did not become ready");
            if (run == 0)
                first = times;
            else
                laterRuns.append(*times);
        }
        qInfo().noquote() << QStringLiteral("FIGURE: first checkout of the process: %1 ms to ready")
                                 .arg(first->readyMs);
        qInfo().noquote() << QStringLiteral("FIGURE: later checkouts: median %1 ms to ready over %2")
                                 .arg(medianReadyMs(laterRuns))
                                 .arg(laterRuns.size());
        qInfo().noquote() << QStringLiteral("FIGURE: first, milliseconds: %1").arg(breakdown({ *first }));
        qInfo().noquote() << QStringLiteral("FIGURE: later, median milliseconds: %1").arg(breakdown(laterRuns));
        qInfo().noquote() << QStringLiteral("FIGURE: machine load %1").arg(machineLoad());
    }

private:
    std::optional<OpenTimes> openOnce()
    {
        QString state;
        OpenTimes times;
        QElapsedTimer timer;
        Checkout::Callbacks callbacks;
        callbacks.onState = [&state](const QString &next) { state = next; };
        callbacks.onTiming = [&times](const QJsonObject &page) {
            for (auto figure = page.begin(); figure != page.end(); ++figure)
                times.page.insert(figure.key(), figure.value());
        };
        callbacks.onStage = [&](int stage) {
            if (!times.stageMs.contains(stage))
                times.stageMs.insert(stage, timer.elapsed());
        };
        timer.start();
        QPointer<Checkout> checkout =
            new Checkout(m_host, m_site.checkoutUrl(), callbacks, *checkoutBrowserRuntime(), CheckoutClock::system());
        const bool ready = waitInEventLoop([&] { return state == "ready" || state == "error"; }, 90000)
                           && state == "ready";
        times.readyMs = timer.elapsed();
        // The page's figures come after it is shown, outside the time
        // measured; without them the breakdown says -1.
        const bool figures =
            ready && waitInEventLoop([&] { return times.page.contains(QLatin1String("nav_load_end")); }, 10000);
        if (ready && !figures)
            qInfo("the page's own figures did not come");
        delete checkout;
        if (!ready)
            return std::nullopt;
        return times;
    }

    BillingSite m_site;
    QQuickWindow m_window;
    QQuickItem *m_host = nullptr;
};

KY_CHECKOUT_BROWSER_TEST_MAIN(BenchCheckoutOpen)

#include "bench_checkoutopen.moc"
