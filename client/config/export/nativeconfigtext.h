#pragma once

#include <QString>

namespace corvel {

// A native configuration text as it is handed out: line feeds only, every
// line (the last included) ended by one line feed. A text that already ends
// with a line feed therefore gains an empty last line.
QString normalizeNativeConfigText(const QString &text);

} // namespace corvel
