#pragma once

#include <QString>
#include <QStringList>

namespace corvel::test {

// The SVG document inside a "data:image/svg;base64," URI; empty for any other text.
QString svgFromDataUri(const QString &uri);

// Renders an SVG data URI to a PNG (with a wide quiet zone, as a screen shows
// it) and decodes it with zbarimg. On failure the text is empty and `error`
// tells why.
QString decodeQrDataUri(const QString &uri, QString *error);

// The texts of all images, in order; empty with `error` set when any fails.
QStringList decodeQrDataUris(const QStringList &uris, QString *error);

} // namespace corvel::test
