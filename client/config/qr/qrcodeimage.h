#pragma once

#include <QByteArray>
#include <QString>

#include <qrcodegen/qrcodegen.hpp>

namespace corvel {

// The bytes, read as a zero-terminated text, as a QR code at error-correction
// level Low (raised by the encoder when the data still fits). Throws
// qrcodegen::data_too_long when no QR version holds the text.
qrcodegen::QrCode encodeQrCode(const QByteArray &data);

// The code as an SVG document with a quiet zone of `border` modules.
// Throws std::domain_error for a negative border and std::overflow_error when
// the image side would not fit an int.
QString qrCodeToSvg(const qrcodegen::QrCode &code, int border);

// "data:image/svg;base64," followed by the SVG in standard Base64, which an
// Image element of the window shows directly.
QString svgToDataUri(const QString &svg);

// One QR image of the bytes as a data URI; the empty text when the data is
// too long for a single QR code (callers leave the image out).
QString encodeQrImage(const QByteArray &data);

} // namespace corvel
