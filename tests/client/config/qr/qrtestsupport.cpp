/*
 * Shared helpers for the QR tests: reproducible bytes, scanning of SVG data URIs and pictures, and
 * rebuilding a series from its images. Both kinds of input end as a PNG in a temporary directory
 * that runZbar hands to zbarimg. scanQrSeries builds on this, decoding every image, parsing each
 * text as a frame and joining the chunks. Errors travel through a string that is written only on
 * failure, so it must be empty on entry.
 */
#include "qrtestsupport.h"

#include <QDataStream>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "tests/support/process/testprocess.h"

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
    // The margin is added on both sides: 21 modules become 29, which is 116 pixels at four a
    // module.
    const QSize size((modules.toSize() + QSize(2 * quietZoneModules, 2 * quietZoneModules)) * pixelsPerModule);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(quietZoneModules, quietZoneModules) * pixelsPerModule,
                                     modules * pixelsPerModule));
    painter.end();
    return image.save(path, "PNG");
}
} // namespace

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // The same size and seed always give the same bytes, so a failing test can be repeated.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QString svgFromDataUri(const QString &uri)
{
    if (!uri.startsWith(dataUriPrefix))
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(uri.mid(dataUriPrefix.size()).toLatin1()));
}

namespace {
// The returned text is empty on failure too, so callers tell the cases apart by the error string.
QString runZbar(const QString &path, QString *error)
{
    // One image per run: a decoded text may itself hold line feeds.
    ky::test::TestProcess zbar;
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
} // namespace

QString decodeQrDataUri(const QString &uri, QString *error)
{
    // The directory is removed when this object goes out of scope, so it has to outlive the scan
    // below.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!renderToPng(svgFromDataUri(uri), path)) {
        *error = QStringLiteral("not a renderable SVG data URI");
        return {};
    }
    return runZbar(path, error);
}

QString decodeQrPicture(const QImage &picture, QString *error)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    if (!picture.save(path, "PNG")) {
        *error = QStringLiteral("picture not saved");
        return {};
    }
    return runZbar(path, error);
}

QStringList decodeQrDataUris(const QStringList &uris, QString *error)
{
    QStringList texts;
    for (int i = 0; i < uris.size(); ++i) {
        QString imageError;
        texts << decodeQrDataUri(uris.at(i), &imageError);
        // Tested on the error and not on the text. One failure discards the texts decoded so far.
        if (!imageError.isEmpty()) {
            *error = QStringLiteral("image %1: %2").arg(i).arg(imageError);
            return {};
        }
    }
    return texts;
}

bool readQrFrame(const QByteArray &bytes, QrFrame *frame)
{
    QDataStream stream(bytes);
    // Big-endian by QDataStream's default: two bytes of magic, one each for count and index, a
    // four-byte length, then the chunk. A 100-byte chunk makes a 108-byte frame.
    stream >> frame->magic >> frame->count >> frame->index >> frame->chunk;
    // A short frame spoils the status, and surplus bytes leave the stream before its end.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

QByteArray scanQrSeries(const QStringList &uris, QString *error)
{
    const QStringList texts = decodeQrDataUris(uris, error);
    if (!error->isEmpty())
        return {};

    // QMap iterates by ascending key, so the chunks join in index order even if the images came in
    // another.
    QMap<int, QByteArray> chunks;
    for (const QString &text : texts) {
        QrFrame frame;
        const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
        // The count must equal the number of images, and each index must lie in range and be new.
        // With n images that leaves no room for a gap, so no separate completeness check follows
        // the loop. Count and index are signed bytes, which limits a series to 127 frames.
        if (!readQrFrame(bytes, &frame) || frame.magic != 0x07C0 || frame.count != texts.size()
            || frame.index < 0 || frame.index >= frame.count || chunks.contains(frame.index)) {
            *error = QStringLiteral("not a frame of this series: %1").arg(text);
            return {};
        }
        chunks.insert(frame.index, frame.chunk);
    }
    QByteArray data;
    for (const QByteArray &chunk : std::as_const(chunks))
        data += chunk;
    return data;
}

} // namespace corvel::test
