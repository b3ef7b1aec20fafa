/*
 * Paints the tray icon in memory: a transparent square, the application image centred in it, and
 * the state's dot on top. The state image's path only picks the dot's colour; that image is never
 * loaded.
 */
#include "client/ui/tray/traydot.h"

#include <QPainter>
#include <QPen>

namespace corvel::tray_dot {

QColor colourFor(const QString &stateImagePath)
{
    if (stateImagePath.endsWith(QLatin1String("active.png")))
        return QColor(QStringLiteral("#009F88"));
    if (stateImagePath.endsWith(QLatin1String("error.png")))
        return QColor(QStringLiteral("#D94040"));
    return QColor(QStringLiteral("#718997"));
}

QImage iconImage(const QString &applicationImagePath, const QString &stateImagePath)
{
    QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage application(applicationImagePath);
    if (!application.isNull()) {
        const QImage scaled =
            application.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centres an image that isn't square: 128 by 64 scales to 64 by 32 and is drawn at 0, 16.
        painter.drawImage((kIconSize - scaled.width()) / 2, (kIconSize - scaled.height()) / 2, scaled);
    }
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine));
    painter.setBrush(colourFor(stateImagePath));
    // The two-pixel outline straddles the ellipse's edge, so the paint spans 43 to 63 and stays
    // inside the 64-pixel square.
    painter.drawEllipse(QRect(kDotOrigin, kDotOrigin, kDotSize, kDotSize));
    return icon;
}

} // namespace corvel::tray_dot
