#include "common/settings/inisettingsparser.h"

#include "common/settings/iniescapes.h"
#include "common/settings/inivalueunescaper.h"
#include "common/settings/settingsvariantstream.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace corvel {

namespace {

using iniescapes::hexValue;

bool isLineSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

struct Line
{
    QByteArrayView text;
    qsizetype equals = -1; // within text; -1 without "="
};

// The next line that is not blank, up to its line end. QSettings also ends a
// line at a comment and goes on past a line end in quotes or after a
// backslash: the value's reader refuses those, as the key's reader refuses
// quotes, comments and escapes, so that such a line is left to QSettings.
bool nextLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype size = data.size();
    qsizetype start = pos;
    while (start < size && isLineSpace(data[start]))
        ++start;
    if (start == size)
        return false;
    const char *from = data.data() + start;
    const char *newline = static_cast<const char *>(std::memchr(from, '\n', size_t(size - start)));
    const qsizetype lineEnd = newline ? newline - data.data() : size;
    const char *carriageReturn = static_cast<const char *>(std::memchr(from, '\r', size_t(lineEnd - start)));
    const qsizetype end = carriageReturn ? carriageReturn - data.data() : lineEnd;
    line.text = data.sliced(start, end - start);
    line.equals = line.text.indexOf('=');
    pos = end;
    return true;
}

bool isPlainKeyChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
            || ch == '-' || ch == '.';
}

// A key or section name as QSettings escapes it: "\" for "/", "%XX" and
// "%UXXXX" for other characters.
bool appendUnescapedKey(QByteArrayView key, QString &result)
{
    const qsizetype size = key.size();
    for (qsizetype i = 0; i < size;) {
        const char ch = key[i];
        if (isPlainKeyChar(ch)) {
            result += QLatin1Char(ch);
            ++i;
        } else if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
        } else if (ch == '%') {
            const bool wide = i + 1 < size && key[i + 1] == 'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            if (first + digits > size)
                return false;
            char16_t code = 0;
            for (qsizetype d = first; d < first + digits; ++d) {
                const int value = hexValue(key[d]);
                if (value < 0)
                    return false;
                code = char16_t(code * 16 + value);
            }
            result += QChar(code);
            i = first + digits;
        } else {
            return false;
        }
    }
    return true;
}

const QLatin1StringView kByteArrayStart("@ByteArray(");
const QLatin1StringView kStringStart("@String(");
const QLatin1StringView kInvalid("@Invalid()");

// What QSettings makes of one unescaped text; nothing for the "@" forms not
// understood here.
std::optional<QVariant> textToVariant(const QString &text, bool &overstated)
{
    if (!text.startsWith(QLatin1Char('@')))
        return QVariant(text);
    if (text.startsWith(kByteArrayStart) && text.endsWith(QLatin1Char(')')))
        return QVariant(QStringView(text).sliced(kByteArrayStart.size()).chopped(1).toLatin1());
    if (const std::optional<SettingsVariantText> variant = settingsVariantText(text)) {
        std::optional<SettingsVariant> read = readSettingsVariant(variant->stream, variant->form);
        if (!read)
            return std::nullopt;
        overstated = overstated || read->overstated;
        return std::move(read->value);
    }
    // Text holding a NUL character.
    if (text.startsWith(kStringStart) && text.endsWith(QLatin1Char(')')))
        return QVariant(text.sliced(kStringStart.size()).chopped(1));
    if (text == kInvalid)
        return QVariant();
    if (text.startsWith(QLatin1StringView("@@")))
        return QVariant(text.sliced(1));
    return std::nullopt;
}

std::optional<QVariant> listToVariant(const QStringList &texts, bool &overstated)
{
    const bool anyForm = std::any_of(texts.cbegin(), texts.cend(), [](const QString &text) {
        return text.startsWith(QLatin1Char('@')) && !text.startsWith(QLatin1StringView("@@"));
    });
    if (!anyForm) {
        QStringList strings = texts;
        for (QString &text : strings) {
            if (text.startsWith(QLatin1Char('@')))
                text.remove(0, 1);
        }
        return QVariant(strings);
    }
    QVariantList values;
    values.reserve(texts.size());
    for (const QString &text : texts) {
        std::optional<QVariant> value = textToVariant(text, overstated);
        if (!value)
            return std::nullopt;
        values.append(std::move(*value));
    }
    return QVariant(values);
}

// A long "@ByteArray" value, as the server list is stored, goes straight
// into bytes: no UTF-16 copy of megabytes.
std::optional<QVariant> byteArrayValue(QByteArrayView text)
{
    IniByteSink sink(text.size());
    IniValueUnescaper unescaper(text, sink);
    const IniValueElement element = unescaper.nextElement();
    if (element.endedByComma || !element.endsWithItsLine())
        return std::nullopt;
    QByteArray bytes = sink.take();
    if (!bytes.endsWith(')'))
        return std::nullopt;
    // Removing from the front of an unshared array only moves its start.
    bytes.chop(1);
    bytes.remove(0, kByteArrayStart.size());
    return QVariant(std::move(bytes));
}

bool startsAsByteArray(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '"')
        ++i;
    return text.sliced(i).startsWith(QByteArrayView("@ByteArray("));
}

std::optional<QVariant> parseValue(QByteArrayView text, bool &overstated)
{
    if (startsAsByteArray(text))
        return byteArrayValue(text);
    IniValueTexts texts = unescapeIniValue(text);
    if (!texts.wholeLine)
        return std::nullopt;
    if (texts.elements.size() == 1)
        return textToVariant(texts.elements.front(), overstated);
    return listToVariant(texts.elements, overstated);
}

// The prefix of the keys below a section header: empty for the general one.
std::optional<QString> sectionPrefix(QByteArrayView line)
{
    const qsizetype close = line.indexOf(']');
    if (close < 0 || !line.sliced(close + 1).trimmed().isEmpty())
        return std::nullopt;
    const QByteArrayView name = line.sliced(1, close - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.isEmpty())
        return std::nullopt;
    // A section of that name is written with the "%" before it, and read back
    // as it stands.
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.sliced(1)) + QLatin1Char('/');
    QString prefix;
    if (!appendUnescapedKey(name, prefix))
        return std::nullopt;
    prefix += QLatin1Char('/');
    return prefix;
}

} // namespace

std::optional<QMap<QString, QVariant>> parseIniSettings(QByteArrayView text, bool *overstated)
{
    // QSettings skips a byte order mark; such a file is left to it.
    if (text.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    bool anyOverstated = false;
    QMap<QString, QVariant> values;
    QString prefix;
    qsizetype pos = 0;
    Line line;
    while (nextLine(text, pos, line)) {
        if (line.text.startsWith('[')) {
            std::optional<QString> section = sectionPrefix(line.text);
            if (!section)
                return std::nullopt;
            prefix = std::move(*section);
            continue;
        }
        if (line.equals < 0)
            return std::nullopt;
        QString key = prefix;
        const QByteArrayView keyText = line.text.first(line.equals).trimmed();
        if (keyText.isEmpty() || !appendUnescapedKey(keyText, key) || !isNormalSettingsKey(key)
            || values.contains(key))
            return std::nullopt;
        std::optional<QVariant> value = parseValue(line.text.sliced(line.equals + 1), anyOverstated);
        if (!value)
            return std::nullopt;
        values.insert(key, std::move(*value));
    }
    if (overstated)
        *overstated = anyOverstated;
    return values;
}

bool isNormalSettingsKey(const QString &key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
            && !key.contains(QStringLiteral("//"));
}

} // namespace corvel
