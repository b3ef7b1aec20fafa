#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace corvel {

// The vendor's public pages as the window shows them: where each one is
// read from, which final address a reply may come from, and the plain text
// of its main content. Pure functions; the reader runs the network part.
namespace KyPublicInformation {

// The largest body that is read; a longer one is refused whole.
inline constexpr qsizetype kMaximumBody = 1048576;
// A request identifier the window may use.
bool isRequestId(const QString &id);

// The page's address on the web site, or an empty URL for a page or locale
// outside the lists.
QUrl pageUrl(const QUrl &websiteOrigin, const QString &page, const QString &locale);
// Whether a reply's final address is that page (in any of its languages)
// on the web site's host.
bool isReplyUrl(const QUrl &url, const QUrl &websiteOrigin, const QString &page);

// The plain text of a page body: the main element without scripts, styles,
// templates, noscript blocks, images, frames, objects, inputs and (on
// "features" and "contact") the download and support links, with the legal
// note before it; empty when the body is empty, too long or has no main.
// Making it never fetches anything and costs no more than the body's
// length. Safe on any thread.
QString text(const QByteArray &body, const QString &page, const QUrl &websiteOrigin);

// The body with every "<script|style|template|noscript ...> ... </same>"
// block removed, as the case-insensitive pattern
// "<(script|style|template|noscript)\b[^>]*>.*?</\1\s*>" would, in one pass.
QString withoutBlocks(const QString &html);

} // namespace KyPublicInformation

} // namespace corvel
