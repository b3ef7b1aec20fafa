#pragma once

#include <QIODevice>
#include <QString>

namespace corvel {

// The value of "--import": the data itself, "-" for standard input or
// "@FILE" for a file's content, so a key need not stand in the process list
// that every local user can read. At most `maxBytes` are read; more, or an
// unreadable source, gives an empty text and a reason.
struct ImportArgument
{
    QString data;
    QString error; // empty when read
};

ImportArgument readImportArgument(const QString &value, QIODevice &standardInput, qsizetype maxBytes);

} // namespace corvel
