#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/system/callerfileidentity.h"

namespace corvel {

// A file the client names, read once through one open descriptor that does
// not follow a symbolic link: every check is made on what was opened, so the
// bytes checked are the bytes used. Read for a caller, it is opened with the
// caller's own rights. The contents are wiped when the reader ends, on every
// path.
class RegularFileReader
{
public:
    // The longest a caller's file may take to open and read.
    static constexpr int kCallerReadWaitMs = 5000;

    explicit RegularFileReader(qint64 maxSize);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader &) = delete;
    RegularFileReader &operator=(const RegularFileReader &) = delete;

    // False for a link, anything but a regular file, a size outside 1 to
    // maxSize (also when the file grew while read), a read error, a file the
    // caller may not read, or one that took longer than the wait.
    bool read(const QString &path, const std::optional<CallerIdentity> &caller = std::nullopt);

    // Valid until the next read or the reader's end; empty after a failed read.
    QByteArray contents() const { return QByteArray::fromRawData(buffer.constData(), used); }
    void wipe();

private:
    qint64 maxSize;
    QByteArray buffer;
    qsizetype used = 0;
};

} // namespace corvel
