#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutclock.h"
#include "client/account/checkout/checkoutpolicy.h"
#include "platform/system/interactivesession.h"
#include "support/checkoutbrowsertest.h"

using namespace corvel;
using Status = Checkout::PreparationStatus;

namespace {

// Chromium under a loaded machine: generous, and only ever a bound.
constexpr int kPageWaitMs = 90000;

QByteArray preparationTarget(const QString &locale)
{
    const QUrl url = publicPreparationUrl(locale);
    return url.path(QUrl::FullyEncoded).toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8();
}

// A public page whose head names these module scripts.
QByteArray pageWithModules(const QStringList &modules)
{
    QByteArray page = "<!doctype html><html><head><meta charset=\"utf-8\">";
    for (const QString &module : modules)
        page += "<script type=\"module\" src=\"" + module.toUtf8() + "\"></script>";
    return page + "</head><body>plans</body></html>";
}

} // namespace

// A checkout prepared on the real browser against the stub web site: the
// public page with the page's scripts off, its module scripts fetched, the
// limits, and a purchase that adopts it.
class TestCheckoutPreparationWebEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KY_START_CHECKOUT_BROWSER(m_site);
        m_host = showCheckoutHost(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    void init()
    {
        m_site.serve(BillingSite::Page::Ready);
        m_site.website().clearRequests();
        m_states.clear();
    }
    void cleanup() { delete m_checkout; }

    void preparedThenAdopted_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pageLanguage"); // the payment pages' language
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de");
        QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant") << QStringLiteral("zh-TW");
        QTest::newRow("fa, with English payment pages") << QStringLiteral("fa") << QStringLiteral("en");
    }

    // Only the public page and the site's assets reach the site, the
    // module a module imports among them; then a purchase adopts the page
    // and shows the billing page with no cookie of the preparation. Both
    // ask for the page in the window's language and the browser's.
    void preparedThenAdopted()
    {
        QFETCH(QString, locale);
        QFETCH(QString, pageLanguage);
        const QByteArray target = preparationTarget(locale);
        m_site.website().script("GET", QString::fromUtf8(target), { preparedPageWithCookie(locale) });
        prepare(locale);
        QTRY_VERIFY_WITH_TIMEOUT(m_checkout && m_checkout->preparationStatus() != Status::Pending, kPageWaitMs);
        QCOMPARE(m_checkout->preparationStatus(), Status::Ready);
        QStringList paths;
        for (const StubRequest &request : m_site.website().requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QVERIFY2(request.target == target || request.path().startsWith("/assets/"), request.target.constData());
            QVERIFY(request.header("Authorization").isEmpty());
            QVERIFY2(request.header("Accept-Language").startsWith(pageLanguage.toUtf8()),
                     request.header("Accept-Language").constData());
            paths.append(QString::fromUtf8(request.path()));
        }
        QVERIFY(paths.contains(BillingSite::billingModule(locale)));
        QVERIFY(paths.contains("/assets/billing-shared-r1.js"));

        m_site.website().clearRequests();
        Checkout::Callbacks callbacks;
        callbacks.onState = [this](const QString &state) { m_states.append(state); };
        QVERIFY(m_checkout->adopt(m_host, m_site.checkoutUrl(locale), 1, callbacks, [] { return true; }));
        QTRY_VERIFY_WITH_TIMEOUT(m_states.contains("ready") || m_states.contains("error"), kPageWaitMs);
        QCOMPARE(m_states.last(), QStringLiteral("ready"));
        QVERIFY(m_checkout->isShown());
        QByteArray billingPage;
        QStringList adoptedPaths;
        for (const StubRequest &request : m_site.website().requests()) {
            QVERIFY2(request.header("Cookie").isEmpty(), request.target.constData());
            QVERIFY(request.header("Authorization").isEmpty());
            if (request.path() == BillingSite::billingPath(locale).toUtf8()) {
                billingPage = request.target;
                QVERIFY2(request.header("Accept-Language").startsWith(pageLanguage.toUtf8()),
                         request.header("Accept-Language").constData());
            }
            adoptedPaths.append(QString::fromUtf8(request.path()));
        }
        const QUrlQuery query(QUrl(QString::fromUtf8(billingPage)));
        QCOMPARE(query.queryItemValue(QStringLiteral("ky_locale")), locale);
        QCOMPARE(query.queryItemValue(QStringLiteral("ky_payment_locale")), pageLanguage);
        // The page served in that language ran: its own module was fetched.
        QVERIFY(adoptedPaths.contains(BillingSite::billingModule(locale)));
    }

    // With the plugin loaded the environment is there, outside a person's
    // session it is not offered.
    void environmentStatus()
    {
        QCOMPARE(secureCheckoutEnvironmentStatus(), QStringLiteral("available"));
        setInteractiveSessionForTests(false);
        QCOMPARE(secureCheckoutEnvironmentStatus(), QStringLiteral("unsupported-host"));
        setInteractiveSessionForTests(true);
    }

    void limits_data()
    {
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<int>("bytesEach");
        QStringList many;
        for (int i = 0; i < 33; ++i)
            many.append(QStringLiteral("/assets/m%1.js").arg(i));
        QTest::newRow("33 distinct assets") << many << 10;
        QStringList large;
        for (int i = 0; i < 9; ++i)
            large.append(QStringLiteral("/assets/l%1.js").arg(i));
        QTest::newRow("over 4 MiB in all") << large << 500000;
        QTest::newRow("one over 512 KiB") << QStringList { "/assets/big.js" } << 524289;
        QTest::newRow("no public module") << QStringList { "https://cdn.example.net/assets/x.js" } << 10;
    }
    void limits()
    {
        QFETCH(QStringList, modules);
        QFETCH(int, bytesEach);
        m_site.website().script("GET", QString::fromUtf8(preparationTarget("de")),
                                { StubAnswer::withBody(pageWithModules(modules), "text/html") });
        for (const QString &module : modules) {
            if (module.startsWith(QLatin1String("/assets/")))
                m_site.website().script("GET", module,
                                        { StubAnswer::withBody(QByteArray(bytesEach, ' '), "text/javascript") });
        }
        prepare();
        QTRY_VERIFY_WITH_TIMEOUT(m_checkout && m_checkout->preparationStatus() != Status::Pending, kPageWaitMs);
        QCOMPARE(m_checkout->preparationStatus(), Status::Failed);
    }

private:
    void prepare(const QString &locale = QStringLiteral("de"))
    {
        m_checkout = new Checkout(m_host, Checkout::Preparation { locale, 1 },
                                  *checkoutBrowserRuntime(), CheckoutClock::system());
    }
    // The public page, setting a cookie the adopted checkout must not carry.
    static StubAnswer preparedPageWithCookie(const QString &locale)
    {
        StubAnswer answer = StubAnswer::withBody(pageWithModules({ BillingSite::billingModule(locale) }), "text/html");
        answer.headers.append(std::make_pair(QByteArray("Set-Cookie"), QByteArray("ky_prepared=1; Path=/; Secure")));
        return answer;
    }

    BillingSite m_site;
    QQuickWindow m_window;
    QQuickItem *m_host = nullptr;
    QPointer<Checkout> m_checkout;
    QStringList m_states;
};

KY_CHECKOUT_BROWSER_TEST_MAIN(TestCheckoutPreparationWebEngine)

#include "tst_checkoutpreparationwebengine.moc"
