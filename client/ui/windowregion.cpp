#include "client/ui/windowregion.h"

#include <algorithm>
#include <cmath>

namespace corvel {

QRegion roundedWindowRegion(const QSize &size, int radius)
{
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    const int r = std::max(0, std::min({ radius, w / 2, h / 2 }));
    if (r == 0)
        return QRegion(0, 0, w, h);

    QRegion region(0, r, w, h - 2 * r);
    for (int i = 0; i < r; ++i) {
        const int b = r - i;
        // How far row i stays inside from each side, at the centre of its pixels.
        const double rise = b - 0.5;
        const int e = int(std::floor(r - std::sqrt(double(r) * r - rise * rise)));
        region += QRect(e, i, w - 2 * e, 1);
        region += QRect(e, h - r - 1 + b, w - 2 * e, 1);
    }
    return region;
}

} // namespace corvel
