#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvel {

// Which addresses the embedded checkout may show. Hosts are those of the
// current backend origins: the web site and the payment provider's roles.

// https, no user information, a host, and the default port (or, in a test
// run, the port of the origin with that host).
bool isSecureWebUrl(const QUrl &url);

// The web site's billing page, optionally under a language prefix, carrying
// the one-use hand-off token ("#ky_handoff=" and 43 URL-safe base64
// characters) the backend issued.
bool isCheckoutUrl(const QUrl &url);

// The payment pages' language from the checkout URL's single "ky_locale";
// empty when the URL is no checkout URL or the language is not offered.
QString paymentLocaleFromUrl(const QUrl &url);

// The languages the web site's billing page is offered in, exactly as the
// window names them ("en", "zh-Hant", ...).
const QStringList &supportedCheckoutLocales();
bool isSupportedCheckoutLocale(const QString &locale);

// The payment pages' language for a supported window language ("zh-CN" for
// "zh", English where the provider has none); empty otherwise.
QString checkoutBrowserLanguage(const QString &locale);

// A scope the window hands out for prepared checkouts: a whole number from 1
// to 2^53-1.
bool isPreparationScope(double scope);

// The public billing page a checkout is prepared on, without any account
// token; empty for an unsupported language.
QUrl publicPreparationUrl(const QString &locale);

// What a page being prepared may fetch: that page itself, the public plan
// list and the site's own assets, by plain GET on the site's origin.
bool isAllowedPreparationResource(const QUrl &url, const QByteArray &method, const QString &locale);

// Where a checkout may navigate: the site's billing and legal pages, the
// provider's invoices and its checkout, redirect, script and payment hosts.
bool isCheckoutNavigationAllowed(const QUrl &url);

// The host item's scene rectangle in device pixels of the window; null when
// the ratio is not finite, not above 0 or above 8, or the rectangle is not
// finite, smaller than 1x1 or not inside the window.
QRect checkoutDeviceRect(const QRectF &sceneRect, const QSizeF &windowSize, qreal devicePixelRatio);

} // namespace corvel
