/*
 * Decodes QR codes given as SVG data URIs by running the external zbarimg tool. The URI is
 * unpacked to SVG text, drawn to a PNG in a temporary directory and scanned from there. Failures
 * come back through the error string, which is left untouched on success, so callers pass in an
 * empty one.
 */
#include "qrdecoder.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace corvel::test {

namespace {
const QString dataUriPrefix = QStringLiteral("data:image/svg;base64,");
constexpr int pixelsPerModule = 4;
constexpr int quietZoneModules = 4;

bool renderToPng(const QString &svg, const QString &path)
{
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid())
        return false;
    const QSizeF modules = renderer.viewBoxF().size();
    // A view box 21 modules wide gives (21 + 2 * 4) * 4 = 116 pixels.
    const QSize size((modules.toSize() + QSize(2 * quietZoneModules, 2 * quietZoneModules)) * pixelsPerModule);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(quietZoneModules, quietZoneModules) * pixelsPerModule,
                                     modules * pixelsPerModule));
    // The painter has to let go of the image before it is saved.
    painter.end();
    return image.save(path, "PNG");
}
} // namespace

QString svgFromDataUri(const QString &uri)
{
    // The empty result is no valid SVG, so decodeQrDataUri reports a wrong prefix as not
    // renderable.
    if (!uri.startsWith(dataUriPrefix))
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(uri.mid(dataUriPrefix.size()).toLatin1()));
}

QString decodeQrDataUri(const QString &uri, QString *error)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!renderToPng(svgFromDataUri(uri), path)) {
        *error = QStringLiteral("not a renderable SVG data URI");
        return {};
    }

    // One image per run: a decoded text may itself hold line feeds.
    QProcess zbar;
    // All symbologies are switched off first and QR alone switched on again, so no other barcode
    // type can match.
    zbar.start(QStringLiteral("zbarimg"), {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", path});
    if (!zbar.waitForFinished(30000) || zbar.exitStatus() != QProcess::NormalExit) {
        *error = QStringLiteral("zbarimg did not run: %1").arg(zbar.errorString());
        return {};
    }
    if (zbar.exitCode() != 0) {
        *error = QStringLiteral("zbarimg found no code (exit code %1)").arg(zbar.exitCode());
        return {};
    }
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    text.chop(1); // zbarimg ends each symbol with a line feed
    return text;
}

QStringList decodeQrDataUris(const QStringList &uris, QString *error)
{
    QStringList texts;
    for (int i = 0; i < uris.size(); ++i) {
        // A fresh string for each image, because success does not clear it and emptiness is the
        // only sign of success.
        QString imageError;
        texts << decodeQrDataUri(uris.at(i), &imageError);
        if (!imageError.isEmpty()) {
            *error = QStringLiteral("image %1: %2").arg(i).arg(imageError);
            return {};
        }
    }
    return texts;
}

} // namespace corvel::test
