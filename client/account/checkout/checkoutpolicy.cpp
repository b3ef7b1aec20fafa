#include "client/account/checkout/checkoutpolicy.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>

#include "client/account/origins/backendorigins.h"

namespace corvel {

namespace {

using Role = BackendOrigins::PaymentRole;

const QString kLanguagePrefix =
    QStringLiteral("(?:zh/|zh-hant/|ar/|de/|es/|fa/|fr/|hi/|id/|ja/|ko/|pt/|ru/|th/|tr/|vi/)?");

bool onOrigin(const QUrl &url, const QUrl &origin)
{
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
        if (url.port() != -1 && origin.port() == url.port() && onOrigin(url, origin))
            return true;
    }
    return false;
}

bool matchesWhole(const QString &pattern, const QString &text)
{
    return QRegularExpression(pattern).match(text).hasMatch();
}

} // namespace

bool isSecureWebUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty()
           && !url.host().isEmpty() && (url.port() == -1 || url.port() == 443 || onOriginPort(url));
}

bool isCheckoutUrl(const QUrl &url)
{
    static const QString path = QStringLiteral("^/") + kLanguagePrefix + QStringLiteral("billing/$");
    static const QString token = QStringLiteral("^ky_handoff=[A-Za-z0-9_-]{43}$");
    return isSecureWebUrl(url) && onOrigin(url, BackendOrigins::current().website)
           && matchesWhole(path, url.path(QUrl::FullyDecoded))
           && matchesWhole(token, url.fragment(QUrl::FullyDecoded));
}

QString paymentLocaleFromUrl(const QUrl &url)
{
    if (!isCheckoutUrl(url))
        return {};
    const QStringList given = QUrlQuery(url).allQueryItemValues(QStringLiteral("ky_locale"), QUrl::FullyDecoded);
    if (given.size() != 1)
        return {};
    const QString &language = given.first();
    if (language == QLatin1String("zh"))
        return QStringLiteral("zh-CN");
    if (language == QLatin1String("zh-Hant"))
        return QStringLiteral("zh-TW");
    // The provider has no pages in these; English stands in.
    if (language == QLatin1String("ar") || language == QLatin1String("fa") || language == QLatin1String("hi"))
        return QStringLiteral("en");
    static const QStringList own { QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"),
                                   QStringLiteral("fr"), QStringLiteral("id"), QStringLiteral("ja"),
                                   QStringLiteral("ko"), QStringLiteral("pt"), QStringLiteral("ru"),
                                   QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("vi") };
    return own.contains(language) ? language : QString();
}

bool isCheckoutNavigationAllowed(const QUrl &url)
{
    if (!isSecureWebUrl(url))
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    if (onOrigin(url, BackendOrigins::current().website)) {
        static const QString pages = QStringLiteral("^/") + kLanguagePrefix
                                     + QStringLiteral("(?:billing(?:/|$)|privacy(?:/|$)|terms(?:/|$)|"
                                                      "refund-policy(?:/|$)|contact(?:/|$)|support(?:/|$))");
        return matchesWhole(pages, path) && !path.contains(QLatin1String(".."));
    }
    if (onPaymentRole(url, Role::Invoice))
        return matchesWhole(QStringLiteral("^/i/(?:acct_[A-Za-z0-9]+/)?[A-Za-z0-9_-]+/?$"), path);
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
    return QRect(deviceLeft, deviceTop, int(std::round(right * ratio)) - deviceLeft,
                 int(std::round(bottom * ratio)) - deviceTop);
}

} // namespace corvel
