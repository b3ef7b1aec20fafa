#pragma once

#include <QByteArray>

#include "platform/faults/result.h"

namespace corvel {

// A copy of bytes in an anonymous memory file that can no longer be written,
// grown or shrunk once made: a child given its descriptor reads exactly the
// bytes the service checked, whatever happens to the file they came from.
class SealedMemoryFile
{
public:
    SealedMemoryFile() = default;
    ~SealedMemoryFile();
    SealedMemoryFile(const SealedMemoryFile &) = delete;
    SealedMemoryFile &operator=(const SealedMemoryFile &) = delete;

    // Nothing is kept when the copy cannot be made and sealed.
    platform::Status create(const QByteArray &bytes);
    void close();
    // The descriptor (closed on exec), or -1.
    int descriptor() const { return fd; }

private:
    int fd = -1;
};

} // namespace corvel
