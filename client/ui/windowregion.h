#pragma once

#include <QRegion>
#include <QSize>

namespace corvel {

// The visible shape of the frameless main window: a rectangle with round
// corners of the radius, built row by row from one-pixel strips. The radius
// never exceeds half of the width or of the height; an empty size gives an
// empty region and a radius of 0 the plain rectangle.
QRegion roundedWindowRegion(const QSize &size, int radius);

} // namespace corvel
