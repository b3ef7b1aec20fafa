#include "common/settings/inisettingsparser.h"

#include "common/settings/iniescapes.h"
#include "common/settings/settingsvariantstream.h"

#include <QStringList>

#include <array>
#include <cstring>

namespace corvel {

namespace {

using iniescapes::hexValue;
using iniescapes::simpleEscape;

// Characters a value's text runs on through: ASCII that is no escape, quote,
// list separator or comment.
constexpr std::array<bool, 256> kPlainInValue = [] {
    std::array<bool, 256> plain{};
    for (int ch = 0; ch < 0x80; ++ch)
        plain[ch] = ch != '\\' && ch != '"' && ch != ',' && ch != ';';
    return plain;
}();

bool isLineSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

int octValue(char ch)
{
    return ch >= '0' && ch <= '7' ? ch - '0' : -1;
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

// Where unescaped characters go: UTF-16 text, or bytes as Latin-1 text
// gives them (a character beyond it as "?").
class TextSink
{
public:
    explicit TextSink(qsizetype capacity) : m_text(capacity, Qt::Uninitialized), m_out(m_text.data()) { }
    void put(char16_t unit) { *m_out++ = QChar(unit); }
    void putAscii(const char *from, qsizetype count)
    {
        for (qsizetype n = 0; n < count; ++n)
            *m_out++ = QLatin1Char(from[n]);
    }
    qsizetype size() const { return m_out - m_text.constData(); }
    char16_t at(qsizetype index) const { return m_text.at(index).unicode(); }
    void truncate(qsizetype size) { m_out = m_text.data() + size; }
    QString take()
    {
        m_text.truncate(size());
        return std::move(m_text);
    }

private:
    QString m_text;
    QChar *m_out;
};

class ByteSink
{
public:
    explicit ByteSink(qsizetype capacity) : m_bytes(capacity, Qt::Uninitialized), m_out(m_bytes.data()) { }
    void put(char16_t unit) { *m_out++ = unit < 0x100 ? char(unit) : '?'; }
    void putAscii(const char *from, qsizetype count)
    {
        std::memcpy(m_out, from, size_t(count));
        m_out += count;
    }
    qsizetype size() const { return m_out - m_bytes.constData(); }
    char16_t at(qsizetype index) const { return quint8(m_bytes.at(index)); }
    void truncate(qsizetype size) { m_out = m_bytes.data() + size; }
    QByteArray take()
    {
        m_bytes.truncate(size());
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    char *m_out;
};

bool isSpaceOrTab(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

// One element of a value: unescaped into the sink until a separating comma
// or the end. False for what is not understood.
template<typename Sink>
bool unescapeElement(QByteArrayView text, qsizetype &i, Sink &sink, bool *endedByComma)
{
    const qsizetype size = text.size();
    bool inQuotes = false;
    bool quoted = false;
    const auto skipSpaces = [&] {
        while (i < size && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipSpaces();
    // Trailing spaces are dropped, but only those after the last escape or quote.
    qsizetype chopLimit = sink.size();
    *endedByComma = false;
    while (i < size) {
        const char ch = text[i];
        if (ch == '\\') {
            if (i + 1 >= size)
                return false;
            const char code = text[i + 1];
            i += 2;
            if (const char16_t mapped = simpleEscape(code)) {
                sink.put(mapped);
            } else if (code == 'x' && i < size && hexValue(text[i]) >= 0) {
                char16_t value = 0;
                for (int digit; i < size && (digit = hexValue(text[i])) >= 0; ++i)
                    value = char16_t((value << 4) + digit);
                sink.put(value);
            } else if (octValue(code) >= 0) {
                char16_t value = char16_t(octValue(code));
                for (int digit; i < size && (digit = octValue(text[i])) >= 0; ++i)
                    value = char16_t((value << 3) + digit);
                sink.put(value);
            } else {
                return false;
            }
            chopLimit = sink.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = sink.size();
            }
        } else if (ch == ',' && !inQuotes) {
            ++i;
            *endedByComma = true;
            break;
        } else if (ch == ';' && !inQuotes) {
            return false; // QSettings takes the rest of the line for a comment
        } else if (kPlainInValue[quint8(ch)]) {
            qsizetype end = i + 1;
            while (end < size && kPlainInValue[quint8(text[end])])
                ++end;
            sink.putAscii(text.data() + i, end - i);
            i = end;
        } else {
            // A run of plain text, up to the next character that means something.
            qsizetype end = i + 1;
            bool ascii = quint8(ch) < 0x80;
            while (end < size) {
                const char next = text[end];
                if (next == '\\' || next == '"' || next == ',' || next == ';')
                    break;
                ascii = ascii && quint8(next) < 0x80;
                ++end;
            }
            const QByteArrayView run = text.sliced(i, end - i);
            if (ascii) {
                sink.putAscii(run.data(), run.size());
            } else {
                // QSettings decodes such runs as UTF-8, carrying an incomplete
                // sequence into the next run: only whole, valid text is taken.
                const QString decoded = QString::fromUtf8(run);
                if (decoded.toUtf8() != run)
                    return false;
                for (const QChar unit : decoded)
                    sink.put(unit.unicode());
            }
            i = end;
        }
    }
    // QSettings would have read on into the next line.
    if (inQuotes)
        return false;
    if (!quoted) {
        qsizetype n = sink.size();
        while (n > chopLimit && isSpaceOrTab(sink.at(n - 1)))
            --n;
        sink.truncate(n);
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
    qsizetype i = 0;
    ByteSink sink(text.size());
    bool endedByComma = false;
    if (!unescapeElement(text, i, sink, &endedByComma) || endedByComma)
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
    // The elements of a list one after another in one text.
    TextSink sink(text.size());
    QList<qsizetype> ends;
    qsizetype i = 0;
    bool endedByComma = true;
    while (endedByComma) {
        if (!unescapeElement(text, i, sink, &endedByComma))
            return std::nullopt;
        ends.append(sink.size());
    }
    const QString all = sink.take();
    if (ends.size() == 1)
        return textToVariant(all, overstated);
    QStringList elements;
    qsizetype begin = 0;
    for (const qsizetype end : ends) {
        elements.append(all.sliced(begin, end - begin));
        begin = end;
    }
    return listToVariant(elements, overstated);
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
