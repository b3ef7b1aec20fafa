#pragma once

#include <QString>

namespace corvel {

// The canonical (ASCII, lower-case, no trailing dot) form of a DNS host name,
// or an empty string when the text is not an acceptable host name. IP
// literals are refused: they are not host names.
QString normalizeHostName(const QString &host);

} // namespace corvel
