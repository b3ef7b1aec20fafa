#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kyfuzz {

// A Qt application object for code that needs one, made once per process,
// with log messages dropped. Diagnostics that the import writes beside the
// user's data have nowhere to go, so no input writes a file. Every target
// calls it first.
void ensureQtApp();

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString nextName()
{
    return QStringLiteral("Server");
}

} // namespace kyfuzz
