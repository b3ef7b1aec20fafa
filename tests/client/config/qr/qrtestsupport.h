#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace corvel::test {

// Reproducible bytes that do not compress, as keys and frames carry.
QByteArray randomBytes(qsizetype size, quint32 seed = 20261214);

// The SVG document inside a "data:image/svg;base64," URI; empty for any other text.
QString svgFromDataUri(const QString &uri);

// Renders an SVG data URI to a PNG (with a wide quiet zone, as a screen shows
// it) and decodes it with zbarimg. On failure the text is empty and `error`
// tells why.
QString decodeQrDataUri(const QString &uri, QString *error);

// Decodes a picture of a code (a screenshot, say) with zbarimg.
QString decodeQrPicture(const QImage &picture, QString *error);

// The texts of all images, in order; empty with `error` set when any fails.
QStringList decodeQrDataUris(const QStringList &uris, QString *error);

// One frame of a QR series, as a scanning device reads it.
struct QrFrame
{
    qint16 magic = 0;
    qint8 count = 0;
    qint8 index = 0;
    QByteArray chunk;
};

// False for anything but exactly one whole frame.
bool readQrFrame(const QByteArray &bytes, QrFrame *frame);

// Scans every image of a series and joins the chunks in index order; empty
// with `error` set when an image does not decode or the frames do not make
// one whole series.
QByteArray scanQrSeries(const QStringList &uris, QString *error);

} // namespace corvel::test
