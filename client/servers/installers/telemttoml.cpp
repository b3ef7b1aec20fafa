#include "client/servers/installers/telemttoml.h"

#include <QStringList>

namespace corvel {

namespace {

// The contents of a basic string starting at `from` (just after its quote);
// `end` is set past its closing quote, or to -1 when there is none.
QString basicString(const QString &line, qsizetype from, qsizetype &end)
{
    QString result;
    for (qsizetype i = from; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            end = i + 1;
            return result;
        }
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar next = line.at(++i);
            switch (next.unicode()) {
            case 'n': result += u'\n'; break;
            case 't': result += u'\t'; break;
            case 'r': result += u'\r'; break;
            default: result += next; break; // \" and \\ and the rest as written
            }
            continue;
        }
        result += c;
    }
    end = -1;
    return result;
}

// A value without its comment: strings end at their closing quote, bare
// values at a "#".
QString valueText(const QString &raw)
{
    const QString value = raw.trimmed();
    if (value.startsWith(u'"') && !value.startsWith(QLatin1String("\"\"\""))) {
        qsizetype end = -1;
        const QString contents = basicString(value, 1, end);
        return end < 0 ? value.mid(1) : contents;
    }
    if (value.startsWith(u'\'') && !value.startsWith(QLatin1String("'''"))) {
        const qsizetype close = value.indexOf(u'\'', 1);
        return close < 0 ? value.mid(1) : value.mid(1, close - 1);
    }
    const qsizetype comment = value.indexOf(u'#');
    return (comment < 0 ? value : value.left(comment)).trimmed();
}

// A key as written, bare or quoted; false when the line has none before "=".
bool splitKey(const QString &line, QString &key, QString &rest)
{
    if (line.startsWith(u'"')) {
        qsizetype end = -1;
        key = basicString(line, 1, end);
        if (end < 0)
            return false;
        rest = line.mid(end).trimmed();
    } else if (line.startsWith(u'\'')) {
        const qsizetype close = line.indexOf(u'\'', 1);
        if (close < 0)
            return false;
        key = line.mid(1, close - 1);
        rest = line.mid(close + 1).trimmed();
    } else {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return false;
        key = line.left(equals).trimmed();
        rest = line.mid(equals).trimmed();
    }
    if (!rest.startsWith(u'='))
        return false;
    rest = rest.mid(1);
    return true;
}

// "[ general . modes ]  # note" and "[general.modes]" name one table.
QString sectionName(const QString &line)
{
    const bool arrayTable = line.startsWith(QLatin1String("[["));
    const QString open = arrayTable ? QStringLiteral("[[") : QStringLiteral("[");
    const QString close = arrayTable ? QStringLiteral("]]") : QStringLiteral("]");
    const qsizetype end = line.indexOf(close, open.size());
    const QString inner = end < 0 ? line.mid(open.size()) : line.mid(open.size(), end - open.size());
    QStringList parts = inner.split(u'.');
    for (QString &part : parts) {
        part = part.trimmed();
        if (part.size() >= 2 && (part.startsWith(u'"') || part.startsWith(u'\'')) && part.endsWith(part.front()))
            part = part.mid(1, part.size() - 2);
    }
    return open + parts.join(u'.') + close;
}

} // namespace

QList<TomlEntry> readTomlEntries(const QByteArray &text)
{
    QList<TomlEntry> entries;
    QString section;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            section = sectionName(line);
            continue;
        }
        TomlEntry entry;
        QString rest;
        if (!splitKey(line, entry.key, rest))
            continue;
        entry.section = section;
        entry.value = valueText(rest);
        entries.append(entry);
    }
    return entries;
}

} // namespace corvel
