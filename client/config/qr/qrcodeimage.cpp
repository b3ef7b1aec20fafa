/*
 * Encodes bytes as a QR code, draws the code as an SVG and wraps that in a data URI. encodeQrImage
 * runs the three steps in a row and turns data that is too long into an empty text, while the
 * single steps let their exceptions through.
 */
#include "client/config/qr/qrcodeimage.h"

#include <QStringList>

#include <climits>
#include <stdexcept>

namespace corvel {

namespace {
// At five elements a module this makes 20480 elements a path, below the reader's limit of 32767.
constexpr qsizetype kMaxModulesPerPath = 4096;
} // namespace

qrcodegen::QrCode encodeQrCode(const QByteArray &data)
{
    return qrcodegen::QrCode::encodeText(data.constData(), qrcodegen::QrCode::Ecc::LOW);
}

QString qrCodeToSvg(const qrcodegen::QrCode &code, int border)
{
    if (border < 0)
        throw std::domain_error("Border must be non-negative");
    // The first test keeps border * 2 in the second from overflowing, so their order matters.
    if (border > INT_MAX / 2 || border * 2 > INT_MAX - code.getSize())
        throw std::overflow_error("Border too large");

    // The border is added on both sides: a code of 21 modules with border 1 gives a side of 23.
    const int side = code.getSize() + border * 2;
    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg += QStringLiteral("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n");
    svg += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 %1 %1\" "
                          "stroke=\"none\">\n")
               .arg(side);
    svg += QStringLiteral("\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n");
    QStringList modules;
    for (int y = 0; y < code.getSize(); ++y) {
        for (int x = 0; x < code.getSize(); ++x) {
            // Only dark modules are drawn, as the white rectangle already covers the rest. With
            // border 1 the module at 0,0 becomes "M1,1h1v1h-1z".
            if (code.getModule(x, y))
                modules << QStringLiteral("M%1,%2h1v1h-1z").arg(x + border).arg(y + border);
        }
    }
    // Qt's SVG reader, which draws these images in the window, truncates a
    // path of more than 32767 elements (each module takes five): a large
    // code is therefore split over several paths.
    qsizetype from = 0;
    // 5000 modules give one path of 4096 and one of 904, since mid() stops at the end of the list.
    do {
        svg += QStringLiteral("\t<path d=\"") + modules.mid(from, kMaxModulesPerPath).join(QLatin1Char(' '))
               + QStringLiteral("\" fill=\"#000000\"/>\n");
        from += kMaxModulesPerPath;
    } while (from < modules.size());
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QString svgToDataUri(const QString &svg)
{
    return QStringLiteral("data:image/svg;base64,") + QString::fromLatin1(svg.toUtf8().toBase64());
}

QString encodeQrImage(const QByteArray &data)
{
    try {
        return svgToDataUri(qrCodeToSvg(encodeQrCode(data), 1));
    } catch (const qrcodegen::data_too_long &) {
        return {};
    }
}

} // namespace corvel
