#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace corvel::tray_dot {

inline constexpr int kIconSize = 64;
inline constexpr int kDotOrigin = 44;
inline constexpr int kDotSize = 18;

// The dot's colour for a state image, by the end of its path: green for
// the connected image, red for the error image, grey otherwise.
QColor colourFor(const QString &stateImagePath);

// The application image scaled into a square of kIconSize, with the state's
// dot in its lower right corner; only the dot when the image is missing.
QImage iconImage(const QString &applicationImagePath, const QString &stateImagePath);

} // namespace corvel::tray_dot
