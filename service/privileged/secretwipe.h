#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace corvel {

// Overwrites memory with zero bytes in a way the compiler may not drop as a
// dead store: secrets must not outlive their use in the service's memory.
void wipeMemory(void *data, std::size_t size);
// The whole text in place; shared copies are not detached first, so only
// call it on a text this code owns alone.
void wipeText(QString &text);
void wipeBytes(QByteArray &bytes);

} // namespace corvel
