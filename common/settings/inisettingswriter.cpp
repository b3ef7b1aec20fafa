#include "common/settings/inisettingswriter.h"

#include "common/settings/commonprefix.h"
#include "common/settings/inisettingsparser.h"

#include <QByteArrayList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace corvel {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

constexpr bool isHexDigit(char32_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// The two-letter escapes QSettings writes; 0 for characters without one.
constexpr std::array<char, 128> kLetterEscapes = [] {
    std::array<char, 128> letters{};
    letters['\a'] = 'a';
    letters['\b'] = 'b';
    letters['\f'] = 'f';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    letters['\t'] = 't';
    letters['\v'] = 'v';
    letters['"'] = '"';
    letters['\\'] = '\\';
    return letters;
}();

// Appends one value's text escaped as QSettings escapes it. Characters come
// as UTF-16 code units; `encodeText` is false for the
// "@ByteArray(" and "@Variant(" forms, whose characters beyond ASCII are
// written as "\x" escapes instead of UTF-8 (texts that start like those forms;
// byte arrays have a faster escaper of their own below). It writes through a
// pointer into room made for the longest escape of every unit.
class ValueEscaper
{
public:
    ValueEscaper(QByteArray &out, bool encodeText) : m_out(out), m_start(out.size()), m_encodeText(encodeText) { }

    // False for a character QSettings would not write back as it was read
    // (a lone surrogate): the caller writes with QSettings instead.
    template<typename Unit>
    bool append(const Unit *units, qsizetype count)
    {
        // "\xffff" is the longest escape of one unit ("\xff" of a byte);
        // UTF-8 needs at most 3 bytes a unit.
        constexpr qsizetype kLongestEscape = sizeof(Unit) == 1 ? 4 : 6;
        const qsizetype used = m_out.size();
        m_out.resize(used + count * kLongestEscape);
        char *to = m_out.data() + used;
        for (qsizetype i = 0; i < count; ++i) {
            const char32_t ch = char32_t(units[i]);
            if (ch == ';' || ch == ',' || ch == '=')
                m_needsQuotes = true;
            if (m_escapeNextIfHexDigit && isHexDigit(ch)) {
                to = hexEscape(to, ch);
                continue;
            }
            m_escapeNextIfHexDigit = false;
            if (ch >= 0x20 && ch < 0x7f && !kLetterEscapes[ch]) {
                *to++ = char(ch);
            } else if (ch == 0) {
                *to++ = '\\';
                *to++ = '0';
                m_escapeNextIfHexDigit = true;
            } else if (ch < 0x80 && kLetterEscapes[ch]) {
                *to++ = '\\';
                *to++ = kLetterEscapes[ch];
            } else if (ch <= 0x1f || (ch >= 0x7f && !m_encodeText)) {
                to = hexEscape(to, ch);
                m_escapeNextIfHexDigit = true;
            } else if (ch < 0x80) {
                *to++ = char(ch);
            } else if (!(to = utf8(to, units, count, i))) {
                m_out.truncate(used);
                return false;
            }
        }
        m_out.truncate(to - m_out.constData());
        return true;
    }

    // Quotes around a value with a list separator or an "=", or that starts
    // or ends in a space.
    void finish()
    {
        const qsizetype end = m_out.size();
        if (m_needsQuotes || (m_start < end && (m_out.at(m_start) == ' ' || m_out.at(end - 1) == ' '))) {
            m_out.insert(m_start, '"');
            m_out += '"';
        }
    }

private:
    static char *hexEscape(char *to, char32_t ch)
    {
        *to++ = '\\';
        *to++ = 'x';
        char digits[8];
        int count = 0;
        do {
            digits[count++] = kHexLower[ch % 16];
            ch /= 16;
        } while (ch);
        while (count)
            *to++ = digits[--count];
        return to;
    }

    template<typename Unit>
    static char *utf8(char *to, const Unit *units, qsizetype count, qsizetype &i)
    {
        char32_t code = char32_t(units[i]);
        if (QChar::isHighSurrogate(code)) {
            if (i + 1 >= count || !QChar::isLowSurrogate(char32_t(units[i + 1])))
                return nullptr;
            code = QChar::surrogateToUcs4(char16_t(code), char16_t(units[++i]));
        } else if (QChar::isLowSurrogate(code)) {
            return nullptr;
        }
        if (code < 0x800) {
            *to++ = char(0xc0 | (code >> 6));
        } else if (code < 0x10000) {
            *to++ = char(0xe0 | (code >> 12));
            *to++ = char(0x80 | ((code >> 6) & 0x3f));
        } else {
            *to++ = char(0xf0 | (code >> 18));
            *to++ = char(0x80 | ((code >> 12) & 0x3f));
            *to++ = char(0x80 | ((code >> 6) & 0x3f));
        }
        *to++ = char(0x80 | (code & 0x3f));
        return to;
    }

    QByteArray &m_out;
    const qsizetype m_start;
    const bool m_encodeText;
    bool m_needsQuotes = false;
    bool m_escapeNextIfHexDigit = false;
};

bool appendEscapedText(const QString &text, QByteArray &out)
{
    const bool encodeText =
            !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")));
    ValueEscaper escaper(out, encodeText);
    if (!escaper.append(text.utf16(), text.size()))
        return false;
    escaper.finish();
    return true;
}

// A text as QSettings stores it: "@String(…)" when it holds a NUL, and a
// leading "@" doubled so it is not read as one of the "@" forms.
QString storedText(QString text)
{
    if (text.contains(QChar::Null))
        return QStringLiteral("@String(") + text + QLatin1Char(')');
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    return text;
}

// What one byte of a "@ByteArray(" value becomes: up to four characters,
// packed into the low bytes of an entry, with their count above them.
// Entries 0-255 are for a byte written where nothing forces an escape,
// entries 256-511 for a hex digit right behind a "\x" escape or "\0",
// which QSettings escapes too, as a reader would take it as more digits.
constexpr std::array<quint64, 512> kByteEscapes = [] {
    std::array<quint64, 512> table{};
    const auto entry = [](std::initializer_list<char> text) {
        quint64 packed = 0;
        int shift = 0;
        for (const char ch : text) {
            packed |= quint64(uchar(ch)) << shift;
            shift += 8;
        }
        return packed | quint64(text.size()) << 32;
    };
    for (int byte = 0; byte < 256; ++byte) {
        const char high = kHexLower[byte / 16];
        const char low = kHexLower[byte % 16];
        if (byte == 0)
            table[byte] = entry({'\\', '0'});
        else if (byte < 0x80 && kLetterEscapes[byte])
            table[byte] = entry({'\\', kLetterEscapes[byte]});
        else if (byte >= 0x20 && byte < 0x7f)
            table[byte] = entry({char(byte)});
        else if (byte < 0x10)
            table[byte] = entry({'\\', 'x', low});
        else
            table[byte] = entry({'\\', 'x', high, low});
        table[256 + byte] = entry({'\\', 'x', high, low});
    }
    return table;
}();

// Per byte: 1 when it is written as an escape that a hex digit must not
// follow, 2 when it is a hex digit, 4 when the value needs quotes for it.
constexpr std::array<uchar, 256> kByteClasses = [] {
    std::array<uchar, 256> classes{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0 || (byte < 0x20 && !kLetterEscapes[byte]) || byte >= 0x7f)
            classes[byte] |= 1;
        if (isHexDigit(char32_t(byte)))
            classes[byte] |= 2;
        if (byte == ';' || byte == ',' || byte == '=')
            classes[byte] |= 4;
    }
    return classes;
}();

// A "@ByteArray(" value's text: a table lookup a byte, written four
// characters at a time into room for the longest escape. Whether a byte is
// escaped depends only on it and on whether the byte before was an escape, so
// the text can be taken up again at any byte once that and the text's length
// there are known: every kResumeStride bytes both are kept, and a changed
// value is escaped again from the last such point before its first change
// (the encrypted server list, megabytes of text, changes at its tail when a
// server is added).
constexpr qsizetype kResumeStride = 4096;
constexpr char kByteArrayOpen[] = "@ByteArray(";

bool needsQuotes(uchar byte)
{
    return kByteClasses[byte] & 4;
}

// The first byte from `from` on that makes the value quoted; -1 for none.
qsizetype firstQuotedByte(const QByteArray &bytes, qsizetype from)
{
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *end = begin + bytes.size();
    const auto *found = std::find_if(begin + from, end, needsQuotes);
    return found == end ? -1 : found - begin;
}

} // namespace

void IniSettingsWriter::EscapedBytes::escape(const QByteArray &bytes, QByteArray &text)
{
    // A value that needs quotes is known from its bytes before any is
    // written; the quote leads the text, so a change of it starts anew.
    qsizetype same = 0;
    if (!m_resumePoints.empty())
        same = commonPrefixLength(bytes, m_source);
    // The bytes in front of `same` are those kept, and so is what they hold.
    const qsizetype quotedAt = m_quotedByte >= 0 && m_quotedByte < same ? m_quotedByte : firstQuotedByte(bytes, same);
    const bool quoted = quotedAt >= 0;
    size_t resumeIndex = 0;
    if (m_resumePoints.empty() || quoted != (m_quotedByte >= 0)) {
        m_resumePoints.clear();
        text.resize(0);
        if (quoted)
            text += '"';
        text += kByteArrayOpen;
        m_resumePoints.push_back({text.size(), 0});
    } else {
        resumeIndex = std::min(size_t(same / kResumeStride), m_resumePoints.size() - 1);
        m_resumePoints.resize(resumeIndex + 1);
    }
    const ResumePoint start = m_resumePoints.back();
    const qsizetype count = bytes.size();
    const auto *from = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype i = qsizetype(resumeIndex) * kResumeStride;
    text.resize(start.textSize + 4 * (count - i) + 2);
    char *const base = text.data();
    char *to = base + start.textSize;
    unsigned afterEscape = start.afterEscape;
    while (i < count) {
        const qsizetype strideEnd = std::min(count, i + kResumeStride);
        for (; i < strideEnd; ++i) {
            const unsigned byte = from[i];
            const unsigned byteClass = kByteClasses[byte];
            const unsigned escapedDigit = afterEscape & (byteClass >> 1);
            const quint64 escape = kByteEscapes[byte | escapedDigit << 8];
            const quint32 chars = quint32(escape);
            std::memcpy(to, &chars, sizeof chars);
            to += escape >> 32;
            afterEscape = (byteClass & 1) | escapedDigit;
        }
        if (i % kResumeStride == 0 && i < count)
            m_resumePoints.push_back({to - base, afterEscape});
    }
    *to++ = ')';
    if (quoted)
        *to++ = '"';
    text.truncate(to - base);
    m_source = bytes;
    m_quotedByte = quotedAt;
}

namespace {

bool appendEscapedList(const QStringList &list, QByteArray &out)
{
    if (list.isEmpty()) {
        out += "@Invalid()";
        return true;
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i != 0)
            out += ", ";
        if (!appendEscapedText(storedText(list.at(i)), out))
            return false;
    }
    return true;
}

// A key or section name: "\" for "/", letters, digits and "_-." as they
// are, "%XX" or "%UXXXX" for the rest.
void appendEscapedKey(const QString &key, QByteArray &out)
{
    for (const QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xff) {
            out += '%';
            out += kHexUpper[ch / 16];
            out += kHexUpper[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexUpper[(ch >> shift) & 0xf];
        }
    }
}

QByteArray sectionHeader(const QString &section)
{
    if (section.isEmpty())
        return QByteArrayLiteral("[General]");
    if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("[%General]");
    QByteArray header("[");
    appendEscapedKey(section, header);
    header += ']';
    return header;
}

// Appends the value's text as QSettings writes it after "key="; false for a
// type the writer does not cover. Byte arrays are escaped where they are kept
// (IniSettingsWriter::EscapedBytes).
bool appendEscapedValue(const QVariant &value, QByteArray &out)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        out += "@Invalid()";
        return true;
    case QMetaType::QStringList:
        return appendEscapedList(value.toStringList(), out);
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return appendEscapedText(storedText(value.toString()), out);
    default:
        return false;
    }
}

} // namespace

const QByteArray *IniSettingsWriter::escapedValue(const QString &key, const QVariant &value)
{
    auto kept = m_escaped.find(key);
    // The comparison of two equal megabyte values is a memcmp; escaping them
    // again is what this cache saves.
    if (kept != m_escaped.end() && kept->value.metaType() == value.metaType() && kept->value == value)
        return &kept->text;
    // A changed value is escaped into the memory of its previous text once
    // nothing else holds that: megabytes taken fresh each time cost more in
    // page faults than the escaping itself. A byte array is escaped again
    // only from its first change.
    EscapedValue entry;
    if (kept != m_escaped.end()) {
        entry = std::move(*kept);
        m_escaped.erase(kept);
    }
    if (value.metaType().id() == QMetaType::QByteArray) {
        entry.bytes.escape(value.toByteArray(), entry.text);
    } else {
        entry.bytes = {};
        entry.text.resize(0);
        if (!appendEscapedValue(value, entry.text))
            return nullptr;
    }
    entry.value = value;
    return &m_escaped.insert(key, std::move(entry))->text;
}

std::optional<QByteArray> IniSettingsWriter::serialize(const QMap<QString, QVariant> &values)
{
    const std::optional<QByteArrayList> pieces = serializeInPieces(values);
    if (!pieces)
        return std::nullopt;
    return pieces->join();
}

std::optional<QByteArrayList> IniSettingsWriter::serializeInPieces(const QMap<QString, QVariant> &values)
{
    // Sections in name order (keys outside any section form "General"), keys
    // in name order within each: the order QSettings gives a new file.
    struct Entry
    {
        QString section;
        QString name;
        const QByteArray *text;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(values.size()));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &key = it.key();
        if (!isNormalSettingsKey(key))
            return std::nullopt;
        const QByteArray *text = escapedValue(key, it.value());
        if (!text)
            return std::nullopt;
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        entries.push_back(slash < 0 ? Entry{QString(), key, text}
                                    : Entry{key.left(slash), key.mid(slash + 1), text});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.section != b.section ? a.section < b.section : a.name < b.name;
    });

    // Short texts are joined into one piece; a long value is a piece of its
    // own, shared with the kept escape rather than copied.
    constexpr qsizetype kSharedFrom = 4096;
    QByteArrayList pieces;
    QByteArray joined;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        if (i == 0 || entry.section != entries[i - 1].section) {
            if (i != 0)
                joined += '\n';
            joined += sectionHeader(entry.section);
            joined += '\n';
        }
        appendEscapedKey(entry.name, joined);
        joined += '=';
        if (entry.text->size() >= kSharedFrom) {
            pieces.append(std::exchange(joined, QByteArray()));
            pieces.append(*entry.text);
        } else {
            joined += *entry.text;
        }
        joined += '\n';
    }
    if (!joined.isEmpty())
        pieces.append(joined);
    // Escaped forms of keys no longer stored are not kept.
    if (m_escaped.size() > values.size()) {
        for (auto it = m_escaped.begin(); it != m_escaped.end();)
            it = values.contains(it.key()) ? std::next(it) : m_escaped.erase(it);
    }
    return pieces;
}

} // namespace corvel
