#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringDecoder>

// Starts a program with arguments byte for byte, also ones that are no
// valid UTF-8 (which QProcess cannot pass): those go through the shell's
// printf, everything else as positional parameters.
inline void startWithRawArguments(QProcess &process, const QString &program, const QList<QByteArray> &arguments)
{
    QByteArray script = "exec \"$0\"";
    QStringList parameters { program };
    for (const QByteArray &argument : arguments) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(argument);
        if (!decoder.hasError()) {
            parameters.append(text);
            script += " \"${" + QByteArray::number(parameters.size() - 1) + "}\"";
            continue;
        }
        QByteArray escaped;
        for (const char byte : argument)
            escaped += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
        script += " \"$(printf '" + escaped + "')\"";
    }
    process.start(QStringLiteral("/bin/sh"), QStringList { QStringLiteral("-c"), QString::fromLatin1(script) } + parameters);
}
