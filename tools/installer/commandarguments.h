#pragma once

#include <QByteArray>
#include <QList>

namespace corvel::installer {

// The arguments after the program name, byte for byte: nothing is decoded,
// so that no argument can turn into another on its way in.
inline QList<QByteArray> commandArguments(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

} // namespace corvel::installer
