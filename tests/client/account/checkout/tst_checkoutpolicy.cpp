/*
 * Checks the checkout's decisions as plain functions, without a window or a browser. Most tests
 * are tables: a function ending in _data supplies rows to the test of the same name, and rows
 * often sit just inside and just outside a limit. The tables cover URLs, locales, scopes,
 * resources, geometry, readiness, script answers and timing, and the last tests read back the JSON
 * records. The origins and the record folder are shared by the whole process, so the origins test
 * restores the product's values, and a test that reads a record writes its own first.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <limits>

#include "client/account/checkout/billingreadiness.h"
#include "client/account/checkout/checkoutpolicy.h"
#include "client/account/checkout/checkoutrecords.h"
#include "client/account/origins/backendorigins.h"

using namespace corvel;

namespace {

// Has 26 lower-case letters, 10 capitals, 4 digits and the three characters "_-Q", 43 in total,
// the length a hand-off token must have. The underscore and the hyphen belong to its alphabet.
const QString kToken43 = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123_-Q");
const QString kSite = QStringLiteral("https://www.kestrelyard.example");

// A probe that passes every readiness rule. Rows copy it and change one detail, so a different
// result can be put down to that detail.
QJsonObject readyProbe()
{
    return QJsonObject { { "clientContext", true }, { "bootReady", true },     { "bootFailed", false },
                         { "sessionReady", true },  { "handoffReady", true },  { "layoutReady", true },
                         { "hasBootstrap", true },  { "hasTiming", true },     { "accountPanelReady", true },
                         { "plansHaveBounds", true }, { "visibleImages", 3 }, { "missingImages", 0 } };
}

// Gives an empty object when the file is missing or holds no JSON object, so a comparison fails
// with readable output.
QJsonObject readRecord(const QString &name)
{
    QFile file(QDir(checkoutRecordFolder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestCheckoutPolicy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Done once for the whole run and not before each test, so records of earlier tests can
        // still be there.
        QDir(checkoutRecordFolder()).removeRecursively();
        // The rows with 42 and 44 characters are cut or extended from this constant and would test
        // nothing if its length were wrong.
        QVERIFY(kToken43.size() == 43);
    }

    void checkoutUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // Added to nearly every row, so that a refusal comes from the part of the URL that the row
        // changes and not from a missing token.
        const QString token = "#ky_handoff=" + kToken43;
        QTest::newRow("plain") << kSite + "/billing/" + token << true;
        QTest::newRow("with a language") << kSite + "/de/billing/?ky_locale=de" + token << true;
        // Prefixes are written in lower case, "zh-hant" included. English has no prefix, which is
        // why "/en/" is refused in the next row.
        for (const char *language : { "zh", "zh-hant", "ar", "de", "es", "fa", "fr", "hi", "id", "ja", "ko", "pt",
                                      "ru", "th", "tr", "vi" })
            QTest::addRow("prefix %s", language) << kSite + '/' + language + "/billing/" + token << true;
        QTest::newRow("unknown prefix") << kSite + "/en/billing/" + token << false;
        // The token has to match in length and in alphabet: 42 and 44 characters fail, and so do
        // 43 characters when one of them is a plus sign.
        QTest::newRow("token of 42") << kSite + "/billing/#ky_handoff=" + kToken43.left(42) << false;
        QTest::newRow("token of 44") << kSite + "/billing/#ky_handoff=" + kToken43 + 'x' << false;
        QTest::newRow("token of 43 with +") << kSite + "/billing/#ky_handoff=" + kToken43.left(42) + '+' << false;
        QTest::newRow("no token") << kSite + "/billing/" << false;
        QTest::newRow("no final slash") << kSite + "/de/billing" + token << false;
        // Encoded dots are refused, while the encoded letter in the next row is accepted: %62 is
        // "b", so the decoded path is the billing path.
        QTest::newRow("encoded dots") << kSite + "/de/%2e%2e/billing/" + token << false;
        QTest::newRow("encoded path") << kSite + "/%62illing/" + token << true;
        QTest::newRow("host in capitals") << "https://WWW.KESTRELYARD.EXAMPLE/billing/" + token << true;
        // The browser reaches the decoded host: it is the site.
        QTest::newRow("encoded host") << "https://www%2Ekestrelyard.example/billing/" + token << true;
        // Each %2E decodes to a dot, which makes the site's name a mere beginning of a longer host
        // name. Comparing before decoding or by prefix would get this wrong.
        QTest::newRow("encoded host elsewhere") << "https://www.kestrelyard%2Eexample%2Eevil.example/billing/" + token
                                                << false;
        QTest::newRow("user info") << "https://user@www.kestrelyard.example/billing/" + token << false;
        // 443 is the default port of https, so writing it out names the same origin. Any other
        // port is a different one.
        QTest::newRow("443 written out") << "https://www.kestrelyard.example:443/billing/" + token << true;
        QTest::newRow("another port") << "https://www.kestrelyard.example:8443/billing/" + token << false;
        // Browsers read a backslash in an https URL as a slash, so the same text could mean
        // different hosts to two parsers.
        QTest::newRow("backslash") << "https://www.kestrelyard.example\\billing/" + token << false;
        // The path has to be the billing path exactly. Once the checkout runs, navigation()
        // accepts such a path, because the rule there covers deeper billing pages.
        QTest::newRow("at sign in the path") << kSite + "/billing/@evil.example/" + token << false;
        QTest::newRow("plain http") << "http://www.kestrelyard.example/billing/" + token << false;
        QTest::newRow("another host") << "https://kestrelyard.example/billing/" + token << false;
        QTest::newRow("empty") << QString() << false;
    }
    void checkoutUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(isCheckoutUrl(QUrl(url)), accepted);
    }

    void paymentLocale_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("locale");
        // The two Chinese variants are the ones whose payment locale is spelled differently: zh
        // becomes zh-CN and zh-Hant becomes zh-TW.
        QTest::newRow("zh") << "ky_locale=zh" << "zh-CN";
        QTest::newRow("zh-Hant") << "ky_locale=zh-Hant" << "zh-TW";
        // For ar, fa and hi the payment locale falls back to English, even though these languages
        // have site pages of their own.
        for (const char *english : { "ar", "fa", "hi", "en" })
            QTest::addRow("%s", english) << QStringLiteral("ky_locale=") + english << "en";
        // These languages are passed on unchanged.
        for (const char *own : { "de", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "tr", "vi" })
            QTest::addRow("%s", own) << QStringLiteral("ky_locale=") + own << QString::fromLatin1(own);
        // A repeated parameter is refused even when both values agree, so there is never a
        // question of which one counts. No locale is given as an empty string.
        QTest::newRow("given twice") << "ky_locale=de&ky_locale=de" << QString();
        QTest::newRow("missing") << "other=de" << QString();
        QTest::newRow("unknown") << "ky_locale=xx" << QString();
        QTest::newRow("case differs") << "ky_locale=DE" << QString();
    }
    void paymentLocale()
    {
        QFETCH(QString, query);
        QFETCH(QString, locale);
        QCOMPARE(paymentLocaleFromUrl(QUrl(kSite + "/billing/?" + query + "#ky_handoff=" + kToken43)), locale);
    }

    void noLocaleWithoutCheckoutUrl()
    {
        // The locale itself is fine here. The empty result comes from the missing token, because
        // the function wants a complete checkout URL first.
        QCOMPARE(paymentLocaleFromUrl(QUrl(kSite + "/billing/?ky_locale=de")), QString());
    }

    void preparationUrl_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("browserLanguage");
        // Builds the expected text in a fixed parameter order, since the test compares whole
        // strings. The prefix brings both of its slashes, so English passes just "/".
        const auto url = [](const char *prefix, const char *locale, const char *payment) {
            return kSite + prefix + "billing/?ky_surface=client&plan=ky_12m&ky_locale=" + locale
                   + "&ky_payment_locale=" + payment;
        };
        QTest::newRow("en") << "en" << url("/", "en", "en") << "en";
        QTest::newRow("zh") << "zh" << url("/zh/", "zh", "zh-CN") << "zh-CN";
        // One language appears in three spellings: "zh-hant" in the path, "zh-Hant" in ky_locale,
        // and "zh-TW" for the payment page and the browser.
        QTest::newRow("zh-Hant") << "zh-Hant" << url("/zh-hant/", "zh-Hant", "zh-TW") << "zh-TW";
        // The page and ky_locale stay in the language itself; just the payment locale and the
        // browser language become "en".
        for (const char *english : { "ar", "fa", "hi" })
            QTest::addRow("%s", english) << english << url(QByteArray('/' + QByteArray(english) + '/'), english, "en")
                                         << "en";
        for (const char *own : { "de", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "tr", "vi" })
            QTest::addRow("%s", own) << own << url(QByteArray('/' + QByteArray(own) + '/'), own, own) << own;
        // A locale has to match exactly. "zh-hant" and "zh-TW" are spellings used elsewhere in the
        // URL but not valid as input, and neither letter case nor a trailing space is corrected.
        for (const char *unsupported : { "", "EN", "zh-hant", "zh-TW", "it", "en " })
            QTest::addRow("unsupported '%s'", unsupported) << unsupported << QString() << QString();
    }
    void preparationUrl()
    {
        QFETCH(QString, locale);
        QFETCH(QString, url);
        QFETCH(QString, browserLanguage);
        // The three functions have to agree on which locales are supported: an unsupported one
        // gives an empty URL, an empty language and false.
        QCOMPARE(publicPreparationUrl(locale).toString(QUrl::FullyEncoded), url);
        QCOMPARE(checkoutBrowserLanguage(locale), browserLanguage);
        QCOMPARE(isSupportedCheckoutLocale(locale), !url.isEmpty());
    }

    void preparationScope_data()
    {
        QTest::addColumn<double>("scope");
        QTest::addColumn<bool>("valid");
        // Zero is no valid scope. The bridge's tests read a prepared scope of 0 when an invalid
        // request has cleared the preparation, so the value has to stay free for that.
        QTest::newRow("0") << 0.0 << false;
        QTest::newRow("1") << 1.0 << true;
        // The highest whole number up to which a double still tells neighbours apart. From 2^53 on
        // this breaks down, as 2^53 + 1 is stored as 2^53, and two different scopes could compare
        // equal.
        QTest::newRow("2^53-1") << 9007199254740991.0 << true;
        QTest::newRow("2^53") << 9007199254740992.0 << false;
        QTest::newRow("1.5") << 1.5 << false;
        QTest::newRow("-1") << -1.0 << false;
        // NaN compares false with everything, itself included, so a range check has to be written
        // so that it fails for NaN.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << false;
    }
    void preparationScope()
    {
        QFETCH(double, scope);
        QFETCH(bool, valid);
        QCOMPARE(isPreparationScope(scope), valid);
    }

    void preparationResource_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("allowed");
        // While a checkout is prepared the browser may load a short list of things: this page in
        // the prepared language, the plans, and files below /assets/.
        const QString page = publicPreparationUrl("de").toString(QUrl::FullyEncoded);
        const QString asset = kSite + "/assets/";
        QTest::newRow("the page") << page << QByteArray("GET") << "de" << true;
        // The German page is refused for a French preparation, so the locale takes part in the
        // decision.
        QTest::newRow("another language's page") << page << QByteArray("GET") << "fr" << false;
        QTest::newRow("unsupported language") << asset + "app.js" << QByteArray("GET") << "xx" << false;
        QTest::newRow("the plans") << kSite + "/api/website/plans" << QByteArray("GET") << "de" << true;
        // The plans address has to match exactly, and a query makes it a different request. Assets
        // follow the same rule in the "query" row.
        QTest::newRow("the plans with a query") << kSite + "/api/website/plans?x=1" << QByteArray("GET") << "de"
                                                << false;
        QTest::newRow("an asset") << asset + "index-4f2a.js" << QByteArray("GET") << "de" << true;
        QTest::newRow("nested asset") << asset + "fonts/a_b-c.woff2" << QByteArray("GET") << "de" << true;
        QTest::newRow("POST") << asset + "app.js" << QByteArray("POST") << "de" << false;
        // HTTP methods are case-sensitive, so "get" is not GET.
        QTest::newRow("get in lower case") << asset + "app.js" << QByteArray("get") << "de" << false;
        QTest::newRow("query") << asset + "logo.png?v=2" << QByteArray("GET") << "de" << false;
        QTest::newRow("port") << "https://www.kestrelyard.example:8443/assets/app.js" << QByteArray("GET") << "de"
                              << false;
        // Stricter than isCheckoutUrl(), which accepts the default port written out. Here any
        // explicit port is refused.
        QTest::newRow("port 443 spelled out") << "https://www.kestrelyard.example:443/assets/app.js"
                                              << QByteArray("GET") << "de" << false;
        QTest::newRow("fragment") << asset + "app.js#x" << QByteArray("GET") << "de" << false;
        QTest::newRow("another origin") << "https://cdn.example.net/assets/app.js" << QByteArray("GET") << "de"
                                        << false;
        QTest::newRow("http") << "http://www.kestrelyard.example/assets/app.js" << QByteArray("GET") << "de"
                              << false;
        // Parent references are refused, not resolved, although this one would still end below
        // /assets/. The encoded form in the next row is treated the same way.
        QTest::newRow("dot dot") << asset + "a/../b.js" << QByteArray("GET") << "de" << false;
        QTest::newRow("encoded dot dot") << asset + "a/%2E%2E/b.js" << QByteArray("GET") << "de" << false;
        QTest::newRow("double slash") << asset + "a//b.js" << QByteArray("GET") << "de" << false;
        // A name below /assets/ must not begin with a dot.
        QTest::newRow("starts with a dot") << asset + ".env" << QByteArray("GET") << "de" << false;
        // The limit counts what follows "/assets/": 180 characters pass and 181 do not.
        QTest::newRow("180 after assets") << asset + QString(180, u'a') << QByteArray("GET") << "de" << true;
        QTest::newRow("181 after assets") << asset + QString(181, u'a') << QByteArray("GET") << "de" << false;
        // The path is the one of the preparation page, but without its query it is not that page,
        // so it may not be loaded in advance.
        QTest::newRow("the checkout page") << kSite + "/de/billing/" << QByteArray("GET") << "de" << false;
        QTest::newRow("user information") << "https://u@www.kestrelyard.example/assets/a.js" << QByteArray("GET")
                                          << "de" << false;
    }
    void preparationResource()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, method);
        QFETCH(QString, locale);
        QFETCH(bool, allowed);
        // Strict mode keeps QUrl from repairing malformed text, so the function judges the address
        // as it was written.
        QCOMPARE(isAllowedPreparationResource(QUrl(url, QUrl::StrictMode), method, locale), allowed);
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // Wider than the check for opening a checkout: no token is needed, and paths below
        // /billing/ are accepted along with a few information pages.
        QTest::newRow("billing") << kSite + "/billing/" << true;
        QTest::newRow("billing deeper") << kSite + "/de/billing/plans" << true;
        QTest::newRow("privacy in French") << kSite + "/fr/privacy/" << true;
        QTest::newRow("terms") << kSite + "/terms" << true;
        QTest::newRow("refund policy") << kSite + "/refund-policy/" << true;
        QTest::newRow("contact") << kSite + "/contact/" << true;
        QTest::newRow("support") << kSite + "/ja/support/" << true;
        QTest::newRow("blog") << kSite + "/blog/" << false;
        // The ".." is refused anywhere in a billing path, whether part of a name as here or
        // encoded as in the next row.
        QTest::newRow("billing with ..") << kSite + "/billing/x..y" << false;
        QTest::newRow("billing with encoded ..") << kSite + "/billing/%2e%2e/blog" << false;
        // The word has to end where the path segment ends, so a longer name that merely begins
        // with "billing" does not match.
        QTest::newRow("billingx") << kSite + "/billingx" << false;
        QTest::newRow("site root") << kSite + "/" << false;
        // After the first slash an at sign is an ordinary path character. In the next row it
        // stands before the host, where it marks user information, and that is refused.
        QTest::newRow("at sign in the path") << kSite + "/billing/@evil.example" << true;
        QTest::newRow("user info") << "https://evil@www.kestrelyard.example/billing/" << false;
        QTest::newRow("plain http") << "http://www.kestrelyard.example/billing/" << false;
        // An invoice path is /i/ followed by one or two segments, with or without a final slash.
        // One segment passes in the next row, three are refused further down.
        QTest::newRow("invoice") << "https://invoice.payments.example/i/acct_1Ab2/inv_77-x/" << true;
        QTest::newRow("invoice without account") << "https://invoice.payments.example/i/inv_77" << true;
        QTest::newRow("invoice other path") << "https://invoice.payments.example/x/inv_77" << false;
        QTest::newRow("invoice two levels") << "https://invoice.payments.example/i/a/b/c" << false;
        QTest::newRow("hosted checkout") << "https://checkout.payments.example/c/pay/cs_test#abc" << true;
        // On this host the path does not matter, unlike on the invoice host.
        QTest::newRow("redirect") << "https://redirect.payments.example/anything" << true;
        QTest::newRow("script") << "https://js.payments.example/v3/" << true;
        QTest::newRow("payments") << "https://pay.payments.example/" << true;
        // Hosts are matched as complete names. Neither the bare domain nor a longer name that
        // begins with an allowed host is accepted.
        QTest::newRow("provider's other host") << "https://payments.example/" << false;
        QTest::newRow("lookalike host") << "https://checkout.payments.example.evil.example/" << false;
        // The host is compared after decoding: here %2E yields the allowed name, while in the next
        // row it yields a longer, foreign one.
        QTest::newRow("encoded host") << "https://checkout%2Epayments.example/" << true;
        QTest::newRow("encoded lookalike") << "https://checkout.payments.example%2Eevil.example/" << false;
        QTest::newRow("other host") << "https://example.org/billing/" << false;
        QTest::newRow("data") << "data:text/html,hi" << false;
    }
    void navigation()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isCheckoutNavigationAllowed(QUrl(url)), allowed);
    }

    // A test run's stub serves every role on loopback with its own port.
    void testRunOrigins()
    {
        BackendOrigins origins;
        QString error;
        // Three roles share one host, so the port alone tells them apart: 4431 is the API, 4432
        // the website and 4433 the checkout.
        QVERIFY2(BackendOrigins::parseTestRun(QStringLiteral("api=https://127.0.0.1:4431,website=https://127.0.0.1:"
                                                             "4432,checkout=https://127.0.0.1:4433"),
                                              &origins, &error),
                 qPrintable(error));
        // Replaces the origins for the whole process, so the checks below no longer know the
        // product's hosts.
        BackendOrigins::replaceForRun(origins);
        QVERIFY(isCheckoutUrl(QUrl("https://127.0.0.1:4432/billing/?ky_locale=en#ky_handoff=" + kToken43)));
        QVERIFY(isCheckoutNavigationAllowed(QUrl("https://127.0.0.1:4433/c/pay")));
        // The API's origin is known but is no place to navigate to, even with a billing path. Port
        // 4434 belongs to no role and is refused as well.
        QVERIFY(!isCheckoutNavigationAllowed(QUrl("https://127.0.0.1:4431/billing/")));
        QVERIFY(!isCheckoutNavigationAllowed(QUrl("https://127.0.0.1:4434/billing/")));
        QVERIFY(!isSecureWebUrl(QUrl("https://127.0.0.1:4434/")));
        // Puts the product's origins back, which the URLs in the other tests count on.
        BackendOrigins::replaceForRun(BackendOrigins::product());
    }

    void deviceRect_data()
    {
        QTest::addColumn<QRectF>("scene");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("device");
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        const qreal inf = std::numeric_limits<qreal>::infinity();
        // The scene rectangle is in logical units of a window of 800 by 600, the size given in
        // deviceRect(). An empty QRect means that the browser cannot be placed.
        QTest::newRow("ratio 1") << QRectF(10, 20, 300, 200) << 1.0 << QRect(10, 20, 300, 200);
        QTest::newRow("ratio 0") << QRectF(10, 20, 300, 200) << 0.0 << QRect();
        QTest::newRow("negative ratio") << QRectF(10, 20, 300, 200) << -1.0 << QRect();
        // A ratio has to be above 0 and at most 8. The value 8 itself still counts, 8.01 does not.
        QTest::newRow("ratio 8") << QRectF(1, 2, 3, 4) << 8.0 << QRect(8, 16, 24, 32);
        QTest::newRow("ratio 8.01") << QRectF(1, 2, 3, 4) << 8.01 << QRect();
        QTest::newRow("ratio NaN") << QRectF(1, 2, 3, 4) << nan << QRect();
        QTest::newRow("ratio infinite") << QRectF(1, 2, 3, 4) << inf << QRect();
        // 0.25 * 1.5 = 0.375 and 0.75 * 1.5 = 1.125: round the edges, then subtract.
        QTest::newRow("half away from zero") << QRectF(0.5, 1.5, 100, 100.5) << 1.5 << QRect(1, 2, 150, 151);
        // Halves round upwards here: the left edge 2.5 becomes 3 and the right edge 3.5 becomes 4,
        // which leaves a width of 1. The top 0.5 becomes 1 and the bottom 2.5 becomes 3, a height
        // of 2.
        QTest::newRow("edges at .5") << QRectF(2.5, 0.5, 1, 2) << 1.0 << QRect(3, 1, 1, 2);
        QTest::newRow("1x1") << QRectF(0, 0, 1, 1) << 1.0 << QRect(0, 0, 1, 1);
        // 0.99 would round to a width of 1, so the size has to be checked before rounding.
        QTest::newRow("below 1 wide") << QRectF(0, 0, 0.99, 10) << 1.0 << QRect();
        QTest::newRow("whole window") << QRectF(0, 0, 800, 600) << 2.0 << QRect(0, 0, 1600, 1200);
        // 700 + 101 is 801, one more than the window is wide. Such a rectangle is refused and not
        // cut to fit; 590 + 11 in the next row is one too many in height.
        QTest::newRow("beyond the right") << QRectF(700, 0, 101, 10) << 1.0 << QRect();
        QTest::newRow("beyond the bottom") << QRectF(0, 590, 10, 11) << 1.0 << QRect();
        QTest::newRow("left of the window") << QRectF(-1, 0, 10, 10) << 1.0 << QRect();
        // Comparisons with NaN are false, so bounds checks alone could let it through, and
        // converting it to an integer has no defined result.
        QTest::newRow("NaN rectangle") << QRectF(nan, 0, 10, 10) << 1.0 << QRect();
        QTest::newRow("infinite rectangle") << QRectF(0, 0, inf, 10) << 1.0 << QRect();
    }
    void deviceRect()
    {
        QFETCH(QRectF, scene);
        QFETCH(qreal, ratio);
        QFETCH(QRect, device);
        // Rounding edges instead of sizes keeps neighbouring areas free of gaps. For the row with
        // 0.5, 1.5, 100, 100.5 and ratio 1.5, the left edge 0.75 becomes 1 and the right edge
        // 150.75 becomes 151, so the width is 150. The top 2.25 becomes 2 and the bottom 153
        // stays, so the height is 151.
        const QRect result = checkoutDeviceRect(scene, QSizeF(800, 600), ratio);
        QCOMPARE(result, device);
        QCOMPARE(result.isNull(), device.isNull());
    }

    void readiness_data()
    {
        QTest::addColumn<QJsonObject>("probe");
        QTest::addColumn<bool>("handoffRequired");
        QTest::addColumn<int>("result");
        // The expected numbers are 0 for not ready yet, 1 for ready and 2 for failed for good.
        QTest::newRow("ready") << readyProbe() << true << 1;
        QJsonObject failed = readyProbe();
        failed["bootFailed"] = true;
        QTest::newRow("bootFailed") << failed << true << 2;
        // Another flag is wrong now too, and the result is still 2. The failure has to be looked
        // at first, or the checkout would go on waiting for a page that cannot recover.
        failed["clientContext"] = false;
        QTest::newRow("bootFailed beats the rest") << failed << false << 2;
        // Each of these flags is needed and has to be a real boolean. A missing key and the number
        // 1 both count as not ready, as values are not converted.
        for (const char *flag : { "clientContext", "bootReady", "sessionReady", "layoutReady" }) {
            QJsonObject missing = readyProbe();
            missing.remove(QLatin1String(flag));
            QTest::addRow("no %s", flag) << missing << false << 0;
            missing[QLatin1String(flag)] = 1;
            QTest::addRow("%s not a boolean", flag) << missing << false << 0;
        }
        // The hand-off counts just when the caller asks for it, which is before the first ready.
        // The same probe gives 0 with the requirement and 1 without it.
        QJsonObject noHandoff = readyProbe();
        noHandoff["handoffReady"] = false;
        QTest::newRow("hand-off needed before the first ready") << noHandoff << true << 0;
        QTest::newRow("hand-off not needed later") << noHandoff << false << 1;
        // Counts are passed as JSON values so that rows can also supply text and null.
        const auto images = [](QJsonValue visible, QJsonValue missing) {
            QJsonObject probe = readyProbe();
            probe["visibleImages"] = visible;
            probe["missingImages"] = missing;
            return probe;
        };
        // A page without images is ready, since nothing is missing. A single missing image keeps
        // it waiting.
        QTest::newRow("no images") << images(0, 0) << true << 1;
        QTest::newRow("an image missing") << images(3, 1) << true << 0;
        // Counts have to be whole numbers from 0 up, with at most 100 visible. Anything else means
        // not ready, even when no image is reported missing.
        QTest::newRow("2.5 images") << images(2.5, 0) << true << 0;
        QTest::newRow("more missing than visible") << images(1, 2) << true << 0;
        QTest::newRow("101 visible") << images(101, 0) << true << 0;
        QTest::newRow("100 visible") << images(100, 0) << true << 1;
        QTest::newRow("negative missing") << images(3, -1) << true << 0;
        QTest::newRow("counts as text") << images("3", "0") << true << 0;
        // A default QJsonValue is null, so both keys are present here but hold no number.
        QTest::newRow("counts missing") << images(QJsonValue(), QJsonValue()) << true << 0;
        QTest::newRow("huge number") << images(1e300, 0) << true << 0;
        QTest::newRow("empty") << QJsonObject() << true << 0;
    }
    void readiness()
    {
        QFETCH(QJsonObject, probe);
        QFETCH(bool, handoffRequired);
        QFETCH(int, result);
        // Converted to a number so that the table can hold plain integers and a failure prints
        // them.
        QCOMPARE(int(evaluateBillingReadiness(probe, handoffRequired)), result);
    }

    void scriptResults_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("object");
        QTest::newRow("object") << QStringLiteral("{\"a\":1}") << true;
        QTest::newRow("null") << QStringLiteral("null") << false;
        QTest::newRow("array") << QStringLiteral("[{\"a\":1}]") << false;
        QTest::newRow("broken") << QStringLiteral("{\"a\":") << false;
        // Beyond a double: not JSON to Qt, so the answer is ignored.
        QTest::newRow("huge number") << QStringLiteral("{\"visibleImages\":1e999}") << false;
        // 1e300 is a valid double, so parsing succeeds. Whether it makes sense as a count is
        // decided later by the readiness check.
        QTest::newRow("large number") << QStringLiteral("{\"visibleImages\":1e300}") << true;
        // The JSON around the filler takes 8 characters, so 1016 fillers give exactly 1024, which
        // is accepted. One more filler gives 1025 and the answer is refused.
        QTest::newRow("at the limit") << "{\"a\":\"" + QString(1024 - 8, u'x') + "\"}" << true;
        QTest::newRow("over the limit") << "{\"a\":\"" + QString(1024 - 7, u'x') + "\"}" << false;
    }
    void scriptResults()
    {
        QFETCH(QString, json);
        QFETCH(bool, object);
        // The optional keeps "no usable answer" apart from an object that merely lacks keys.
        const std::optional<QJsonObject> parsed = scriptResultObject(json, 1024);
        QCOMPARE(parsed.has_value(), object);
        // None of the accepted objects holds the readiness flags, so they have to count as not
        // ready and not as failed.
        if (parsed)
            QCOMPARE(int(evaluateBillingReadiness(*parsed, true)), 0);
    }

    void timing_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QJsonObject>("timing");
        // Known keys stay, and "x" is dropped. 12.345 becomes 12.35, and 120000 is the highest
        // value still accepted.
        QTest::newRow("known keys, rounded")
            << QStringLiteral("{\"session_ready\":12.345,\"nav_load_end\":7,\"res_favicon_end\":120000,\"x\":3}")
            << QJsonObject { { "session_ready", 12.35 }, { "nav_load_end", 7 }, { "res_favicon_end", 120000 } };
        // The range runs from 0 to 120000 with both ends included. A value outside it costs just
        // its own key: -1 and 120000.01 disappear while the 0 stays.
        QTest::newRow("out of range")
            << QStringLiteral("{\"session_ready\":-1,\"nav_load_end\":120000.01,\"catalog_ready\":0}")
            << QJsonObject { { "catalog_ready", 0 } };
        // Text and booleans are not converted to numbers, so nothing remains.
        QTest::newRow("not numbers") << QStringLiteral("{\"session_ready\":\"5\",\"catalog_ready\":true}")
                                     << QJsonObject();
        QTest::newRow("array") << QStringLiteral("[1,2]") << QJsonObject();
        // The length is checked for the answer as a whole, so the valid session_ready in it is
        // lost too.
        QTest::newRow("over 2048 characters")
            << "{\"session_ready\":1,\"x\":\"" + QString(2048, u'x') + "\"}" << QJsonObject();
    }
    void timing()
    {
        QFETCH(QString, json);
        QFETCH(QJsonObject, timing);
        QCOMPARE(websiteTimingFromResult(json), timing);
    }

    void failureRecord_data()
    {
        // The cause's errno; 0 for a refusal in words. The record keeps the
        // numbers its readers parse.
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<QString>("hresult");
        QTest::newRow("refused in words") << "checkout-initialization" << 0 << "80004005";
        QTest::newRow("time-out") << "initial-load-timeout" << int(ETIMEDOUT) << "800705b4";
        QTest::newRow("access denied") << "unsupported-host" << int(EACCES) << "80070005";
        QTest::newRow("invalid argument") << "billing-readiness-probe" << int(EINVAL) << "80070057";
        QTest::newRow("out of memory") << "controller-create" << int(ENOMEM) << "8007000e";
        // An errno without an entry of its own gets the same general number as a refusal in words.
        QTest::newRow("an errno without a number of its own") << "window-create" << int(ENODEV) << "80004005";
    }
    void failureRecord()
    {
        QFETCH(QString, stage);
        QFETCH(int, errorNumber);
        QFETCH(QString, hresult);
        // Zero is never the errno of a failed call, so the table can use it to ask for a refusal
        // in words.
        recordCheckoutFailure(stage, errorNumber ? platform::Failure::system("call", errorNumber)
                                                 : platform::Failure::refused("call", "no"));
        const QJsonObject expected { { "stage", stage }, { "hresult", hresult }, { "externalBrowserOpened", false } };
        QCOMPARE(readRecord(kCheckoutFailureFile), expected);
    }

    // A record that cannot be written leaves the old one as it was.
    void failedWriteKeepsTheOldRecord()
    {
        // Writes the record that has to survive the failed attempt below.
        recordCheckoutFailure(QStringLiteral("checkout-initialization"), platform::Failure::refused("navigate", "no"));
        const QString folder = checkoutRecordFolder();
        const QString blocked = folder + QStringLiteral("-kept");
        // The folder is moved aside with its content, and a plain file takes its name. Nothing can
        // then be created under that path, whatever rights the account has.
        QDir().rename(folder, blocked);
        QFile blocker(folder); // the folder is a file now
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Has to come back normally although nothing can be written.
        recordCheckoutFailure(QStringLiteral("window-create"), platform::Failure::system("createChildWindow", EIO));
        // The blocking file has to go first, because QDir::rename() does not replace an existing
        // target.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(blocked, folder));
        QCOMPARE(readRecord(kCheckoutFailureFile).value("stage").toString(), QStringLiteral("checkout-initialization"));
    }

    void readinessRecord()
    {
        QJsonObject last;
        QJsonObject probe = readyProbe();
        // An unknown key and a count out of range: neither may reach the file, while the valid
        // flags beside them still do.
        probe["extra"] = true;
        probe["missingImages"] = 1e300;
        // Returns true when a record was written, and leaves the flags it wrote in "last" for the
        // next call to compare with.
        QVERIFY(recordCheckoutReadiness(probe, 250, &last));
        const QJsonObject record = readRecord(kCheckoutReadinessFile);
        QCOMPARE(record.value("schemaVersion").toInt(), 1);
        QCOMPARE(record.value("navigationElapsedMs").toInt(), 250);
        QVERIFY(QDateTime::fromString(record.value("checkedUTC").toString(), Qt::ISODateWithMs).isValid());
        // The expected flags are the ready probe without the count that was out of range. "extra"
        // never appears in them.
        QJsonObject flags = readyProbe();
        flags.remove("missingImages");
        QCOMPARE(record.value("flags").toObject(), flags);
        QCOMPARE(last, flags);
        // The flags are unchanged, so nothing is written even though the elapsed time differs. The
        // file keeps 250 and not 400, the time at which this answer was first seen.
        QVERIFY(!recordCheckoutReadiness(probe, 400, &last));
        QCOMPARE(readRecord(kCheckoutReadinessFile).value("navigationElapsedMs").toInt(), 250);
        // One changed flag is enough for a new record, which now carries the new elapsed time.
        probe["bootReady"] = false;
        QVERIFY(recordCheckoutReadiness(probe, 400, &last));
        QCOMPARE(readRecord(kCheckoutReadinessFile).value("navigationElapsedMs").toInt(), 400);
    }
};

// No window is shown here, so an application object without GUI is enough and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestCheckoutPolicy)
#include "tst_checkoutpolicy.moc"
