#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// A file the client names, read once through one open descriptor that does
// not follow a symbolic link: every check is made on what was opened, so the
// bytes checked are the bytes used. The contents are wiped when the reader
// ends, on every path.
class RegularFileReader
{
public:
    explicit RegularFileReader(qint64 maxSize);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader &) = delete;
    RegularFileReader &operator=(const RegularFileReader &) = delete;

    // False for a link, anything but a regular file, a size outside 1 to
    // maxSize (also when the file grew while read) or a read error.
    bool read(const QString &path);

    // Valid until the next read or the reader's end; empty after a failed read.
    QByteArray contents() const { return QByteArray::fromRawData(buffer.constData(), used); }
    void wipe();

private:
    qint64 maxSize;
    QByteArray buffer;
    qsizetype used = 0;
};

} // namespace corvel
