#pragma once

#include <QString>
#include <QStringList>

namespace corvel::FontFallback {

// The families that draw a language's script where the window's own font
// lacks it, in the order they are tried: the language's own Noto family
// first, then every other script the window offers, so no offered text is
// drawn as boxes. The families come from Debian's Noto packages.
QStringList chain(const QString &language);

// The window's surface family for a language (its "kyFontFamily"), with the
// fallback chain for that language behind it as font substitutions.
void install();

// The surface family of each window language code, as the window picks it.
QString surfaceFamily(const QString &language);

} // namespace corvel::FontFallback
