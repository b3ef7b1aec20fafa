/*
 * Decides which addresses the checkout may open, navigate to or fetch, which language its pages
 * use and where it sits in the window. The address checks build on one another: isSecureWebUrl
 * settles scheme, user information and port, then the host is compared with the current backend
 * origins, then the path with an anchored pattern. The origins are read afresh at each call, while
 * the patterns that are kept static hold no host. Refusal is an answer of false, an empty string,
 * an empty URL or a null rectangle.
 */
#include "client/account/checkout/checkoutpolicy.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>

#include "client/account/origins/backendorigins.h"

namespace corvel {

namespace {

using Role = BackendOrigins::PaymentRole;

// Optional because English pages carry no prefix: both "/billing/" and "/de/billing/" fit. Each
// alternative brings its own slash. A language added to supportedCheckoutLocales needs its path
// here too, or isCheckoutUrl refuses its billing page.
const QString kLanguagePrefix =
    QStringLiteral("(?:zh/|zh-hant/|ar/|de/|es/|fa/|fr/|hi/|id/|ja/|ko/|pt/|ru/|th/|tr/|vi/)?");

bool onOrigin(const QUrl &url, const QUrl &origin)
{
    // An origin without a host matches nothing, so a role that is not configured cannot admit a
    // URL.
    return !origin.host().isEmpty() && BackendOrigins::sameHostAndPort(url, origin);
}

bool onPaymentRole(const QUrl &url, Role role)
{
    return onOrigin(url, BackendOrigins::current().payment(role));
}

// A test run's origins carry their own ports; the product's have none.
bool onOriginPort(const QUrl &url)
{
    const BackendOrigins &origins = BackendOrigins::current();
    QList<QUrl> all = origins.payments;
    all.append(origins.website);
    for (const QUrl &origin : all) {
        // The port must be written in the URL and belong to the origin that also has its host; a
        // port borrowed from another origin does not count.
        if (url.port() != -1 && origin.port() == url.port() && onOrigin(url, origin))
            return true;
    }
    return false;
}

bool matchesWhole(const QString &pattern, const QString &text)
{
    // The match itself is a search. It covers the whole text only because each caller passes a
    // pattern anchored at both ends, and a new caller must do the same.
    return QRegularExpression(pattern).match(text).hasMatch();
}

// The site's path prefix of a supported language.
QString languagePath(const QString &locale)
{
    // Expects a supported locale; anything else would be pasted into the path as it stands. "de"
    // gives "de/", while "zh-Hant" needs its own case because the site's path is lower case.
    if (locale == QLatin1String("en"))
        return {};
    if (locale == QLatin1String("zh-Hant"))
        return QStringLiteral("zh-hant/");
    return locale + u'/';
}

bool isPublicAssetPath(const QString &path)
{
    // The first character after "/assets/" must be a letter or digit, and at most 179 more may
    // follow. The class admits dots and slashes for subfolders and extensions, so parent steps and
    // doubled slashes are refused separately.
    static const QRegularExpression asset(QRegularExpression::anchoredPattern(QStringLiteral("/assets/[A-Za-z0-9][A-Za-z0-9_./-]{0,179}")));
    return asset.match(path).hasMatch() && !path.contains(QLatin1String("..")) && !path.contains(QLatin1String("//"));
}

} // namespace

bool isSecureWebUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty()
           && !url.host().isEmpty() && (url.port() == -1 || url.port() == 443 || onOriginPort(url));
}

bool isCheckoutUrl(const QUrl &url)
{
    static const QString path = QRegularExpression::anchoredPattern(QStringLiteral("/") + kLanguagePrefix + QStringLiteral("billing/"));
    static const QString token = QRegularExpression::anchoredPattern(QStringLiteral("ky_handoff=[A-Za-z0-9_-]{43}"));
    // The fragment must be the token and nothing else: one character more or fewer than 43, or a
    // second parameter beside it, refuses the URL. The query is not looked at here.
    return isSecureWebUrl(url) && onOrigin(url, BackendOrigins::current().website)
           && matchesWhole(path, url.path(QUrl::FullyDecoded))
           && matchesWhole(token, url.fragment(QUrl::FullyDecoded));
}

QString paymentLocaleFromUrl(const QUrl &url)
{
    if (!isCheckoutUrl(url))
        return {};
    // A repeated "ky_locale" is refused like a missing one, so there is no question of which value
    // wins.
    const QStringList given = QUrlQuery(url).allQueryItemValues(QStringLiteral("ky_locale"), QUrl::FullyDecoded);
    if (given.size() != 1)
        return {};
    return checkoutBrowserLanguage(given.first());
}

const QStringList &supportedCheckoutLocales()
{
    static const QStringList supported { QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh-Hant"),
                                         QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("es"),
                                         QStringLiteral("fa"), QStringLiteral("fr"), QStringLiteral("hi"),
                                         QStringLiteral("id"), QStringLiteral("ja"), QStringLiteral("ko"),
                                         QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("th"),
                                         QStringLiteral("tr"), QStringLiteral("vi") };
    return supported;
}

bool isSupportedCheckoutLocale(const QString &locale)
{
    return supportedCheckoutLocales().contains(locale);
}

QString checkoutBrowserLanguage(const QString &locale)
{
    if (!isSupportedCheckoutLocale(locale))
        return {};
    if (locale == QLatin1String("zh"))
        return QStringLiteral("zh-CN");
    if (locale == QLatin1String("zh-Hant"))
        return QStringLiteral("zh-TW");
    // The provider has no pages in these; English stands in.
    if (locale == QLatin1String("ar") || locale == QLatin1String("fa") || locale == QLatin1String("hi"))
        return QStringLiteral("en");
    return locale;
}

bool isPreparationScope(double scope)
{
    // Up to this bound a double holds each whole number exactly, so two different scopes cannot
    // compare equal through rounding. The finite test also turns away NaN and infinity.
    return std::isfinite(scope) && scope >= 1 && scope <= 9007199254740991.0 && std::trunc(scope) == scope;
}

QUrl publicPreparationUrl(const QString &locale)
{
    if (!isSupportedCheckoutLocale(locale))
        return {};
    QUrl url(BackendOrigins::originText(BackendOrigins::current().website) + u'/' + languagePath(locale)
             + QStringLiteral("billing/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ky_surface"), QStringLiteral("client"));
    query.addQueryItem(QStringLiteral("plan"), QStringLiteral("ky_12m"));
    query.addQueryItem(QStringLiteral("ky_locale"), locale);
    // Both languages are sent, since they can differ: for "zh-Hant" the path is
    // "/zh-hant/billing/", ky_locale stays "zh-Hant" and ky_payment_locale becomes "zh-TW".
    query.addQueryItem(QStringLiteral("ky_payment_locale"), checkoutBrowserLanguage(locale));
    url.setQuery(query);
    return url;
}

bool isAllowedPreparationResource(const QUrl &url, const QByteArray &method, const QString &locale)
{
    const QUrl &website = BackendOrigins::current().website;
    // The site's own port only: none in the product, the stub's in a test run.
    if (!isSupportedCheckoutLocale(locale) || method != "GET" || !isSecureWebUrl(url)
        || url.host() != website.host() || url.port() != website.port() || url.hasFragment())
        return false;
    // Compared before queries are refused, because the prepared page is the one address here that
    // carries a query. It must equal the built URL for this very locale.
    if (url == publicPreparationUrl(locale))
        return true;
    if (url.hasQuery())
        return false;
    // The encoded form keeps percent signs, which the asset pattern does not admit, so an escaped
    // path is refused instead of being decoded and accepted.
    const QString path = url.path(QUrl::FullyEncoded);
    return path == QLatin1String("/api/website/plans") || isPublicAssetPath(path);
}

bool isCheckoutNavigationAllowed(const QUrl &url)
{
    if (!isSecureWebUrl(url))
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    // The site is limited to its listed pages: "/de/terms/x" passes, "/billingx" does not.
    if (onOrigin(url, BackendOrigins::current().website)) {
        // A page and anything below it, nothing glued to its name.
        static const QString pages = QStringLiteral("\\A/") + kLanguagePrefix
                                     + QStringLiteral("(?:billing|privacy|terms|refund-policy|contact|support)(?:/.*)?\\z");
        return matchesWhole(pages, path) && !path.contains(QLatin1String(".."));
    }
    // Invoices are held to their path shape, with an optional account part; the other payment
    // roles are accepted by origin alone, whatever the path.
    if (onPaymentRole(url, Role::Invoice))
        return matchesWhole(QRegularExpression::anchoredPattern(QStringLiteral("/i/(?:acct_[A-Za-z0-9]+/)?[A-Za-z0-9_-]+/?")), path);
    return onPaymentRole(url, Role::HostedCheckout) || onPaymentRole(url, Role::Redirect)
           || onPaymentRole(url, Role::Script) || onPaymentRole(url, Role::Payments);
}

QRect checkoutDeviceRect(const QRectF &sceneRect, const QSizeF &windowSize, qreal ratio)
{
    const qreal left = sceneRect.left(), top = sceneRect.top();
    const qreal right = sceneRect.right(), bottom = sceneRect.bottom();
    const bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom)
                        && std::isfinite(windowSize.width()) && std::isfinite(windowSize.height());
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 8 || !finite || sceneRect.width() < 1
        || sceneRect.height() < 1 || left < 0 || top < 0 || right > windowSize.width()
        || bottom > windowSize.height())
        return {};
    // std::round rounds half away from zero.
    const int deviceLeft = int(std::round(left * ratio));
    const int deviceTop = int(std::round(top * ratio));
    // The edges are rounded and the size follows from them, so neighbouring items meet without gap
    // or overlap. At ratio 1.5, an item from 1 to 2 gets edges 2 and 3, width 1; rounding its
    // width of 1.5 by itself would give 2 and reach into the next item.
    return QRect(deviceLeft, deviceTop, int(std::round(right * ratio)) - deviceLeft,
                 int(std::round(bottom * ratio)) - deviceTop);
}

} // namespace corvel
