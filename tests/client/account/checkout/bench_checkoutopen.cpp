#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutclock.h"
#include "platform/system/interactivesession.h"
#include "support/billingsite.h"
#include "tests/support/benchscale.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

// How long a checkout takes from its creation to "ready" on the stub's
// billing page: the first of the process (Chromium starts) and later ones.
class BenchCheckoutOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setInteractiveSessionForTests(true);
        const QString error = m_site.start();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("billing site: ") + error);
        QVERIFY(loadCheckoutBrowserPlugin(QStringLiteral(KY_CHECKOUT_PLUGIN)));
        m_window.resize(900, 700);
        m_host = new QQuickItem(m_window.contentItem());
        m_host->setSize({ 860, 640 });
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void openToReady()
    {
        const int later = kyFullBenchmark() ? 9 : 3;
        QList<qint64> laterMs;
        qint64 firstMs = -1;
        for (int run = 0; run <= later; ++run) {
            const std::optional<qint64> ms = openOnce();
            QVERIFY2(ms, "the checkout did not become ready");
            if (run == 0)
                firstMs = *ms;
            else
                laterMs.append(*ms);
        }
        std::sort(laterMs.begin(), laterMs.end());
        qInfo().noquote() << QStringLiteral("FIGURE: first checkout of the process: %1 ms to ready").arg(firstMs);
        qInfo().noquote() << QStringLiteral("FIGURE: later checkouts: median %1 ms to ready over %2")
                                 .arg(laterMs.at(laterMs.size() / 2))
                                 .arg(laterMs.size());
    }

private:
    std::optional<qint64> openOnce()
    {
        QString state;
        Checkout::Callbacks callbacks;
        callbacks.onState = [&state](const QString &next) { state = next; };
        QElapsedTimer timer;
        timer.start();
        QPointer<Checkout> checkout =
            new Checkout(m_host, m_site.checkoutUrl(), callbacks, *checkoutBrowserRuntime(), CheckoutClock::system());
        const bool ready = QTest::qWaitFor([&] { return state == "ready" || state == "error"; }, 90000)
                           && state == "ready";
        const qint64 elapsed = timer.elapsed();
        delete checkout;
        if (!ready)
            return std::nullopt;
        return elapsed;
    }

    BillingSite m_site;
    QQuickWindow m_window;
    QQuickItem *m_host = nullptr;
};

int main(int argc, char **argv)
{
    return runOnVirtualDisplay(argc, argv, [](int argc, char **argv) {
        QGuiApplication application(argc, argv);
        BenchCheckoutOpen bench;
        return QTest::qExec(&bench, argc, argv);
    });
}

#include "bench_checkoutopen.moc"
