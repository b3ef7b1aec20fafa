#pragma once

#include <QString>
#include <QUrl>

namespace corvel {

// Whether a link's server address may be stored. A URL parser reads the
// number forms of an IPv4 address ("010.0.0.1", "3405803783", "0xcb.0.113.9")
// into another address without a word; other readers take them differently
// again. Such a server is refused, as the Xray peer rule refuses it.

// For the links whose server is the URL's host: judged on the host as the
// link writes it, since the URL itself holds it converted already.
bool isAcceptedLinkHost(const QUrl &url, const QString &link, QString &errorMessage);

// For an address that a link carries in its encoded body.
bool isAcceptedServerAddress(const QString &address, QString &errorMessage);

} // namespace corvel
