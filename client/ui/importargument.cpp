/*
 * Resolves an import value into text, either taken directly or read through one bounded reader
 * shared by standard input and files; a failed read gives empty data and a reason.
 */
#include "client/ui/importargument.h"

#include <QFile>
#include <QFileInfo>

namespace corvel {

namespace {

ImportArgument readAll(QIODevice &device, qsizetype maxBytes, const QString &source)
{
    QByteArray bytes;
    // A pipe's read waits for data and comes back empty at its end.
    while (bytes.size() <= maxBytes) {
        // Asks for at most one byte past the limit: with maxBytes 10 and 8 bytes held it requests
        // 3, so an 11th byte proves the source too long without reading the rest.
        const QByteArray chunk = device.read(qMin<qint64>(64 * 1024, maxBytes + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() > maxBytes)
        return { QString(), QStringLiteral("%1 holds more than %2 bytes").arg(source).arg(maxBytes) };
    // A key written to a file or piped usually ends with a line break.
    const QString data = QString::fromUtf8(bytes).trimmed();
    // Checked after trimming, so a source of nothing but whitespace counts as empty too.
    if (data.isEmpty())
        return { QString(), QStringLiteral("%1 is empty").arg(source) };
    return { data, QString() };
}

} // namespace

ImportArgument readImportArgument(const QString &value, QIODevice &standardInput, qsizetype maxBytes)
{
    if (value == QLatin1String("-")) {
        if (!standardInput.isOpen() && !standardInput.open(QIODevice::ReadOnly))
            return { QString(), QStringLiteral("standard input cannot be read") };
        return readAll(standardInput, maxBytes, QStringLiteral("standard input"));
    }
    // Direct data passes through untrimmed; an empty value gives empty data and no error.
    if (!value.startsWith(u'@'))
        return { value, QString() };

    const QString path = value.mid(1);
    QFile file(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return { QString(), QStringLiteral("the file \"%1\" cannot be read").arg(path.left(200)) };
    return readAll(file, maxBytes, QStringLiteral("the file \"%1\"").arg(path.left(200)));
}

} // namespace corvel
