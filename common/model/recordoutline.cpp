/*
 * Scans the JSON text of a record list and pulls out a short summary of each record, without
 * building a document tree. One cursor moves forward through the bytes: list() walks the array,
 * element() takes each record, and the member callbacks either store a wanted value or skip it
 * while still checking its syntax. A false from any step ends the scan, and the caller gets no
 * list rather than a partial one. White space is noted on the way, so each record also tells
 * whether it held any between its tokens.
 */
#include "common/model/recordoutline.h"

#include <QJsonValue>
#include <QtAlgorithms>
#include <QLatin1StringView>
#include <QVarLengthArray>

#include <algorithm>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>

namespace corvel {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The argument must have passed isHex(). Setting bit 0x20 folds upper case into lower: 'F' becomes
// 'f', and 'f' - 'a' + 10 is 15.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The plain members of a record the summary reads.
struct TextMember
{
    const char *name;
    QString RecordSummary::*field;
};
constexpr TextMember kTextMembers[] = {
    {"userName", &RecordSummary::userName}, {"password", &RecordSummary::password},
    {"description", &RecordSummary::description}, {"name", &RecordSummary::name},
    {"hostName", &RecordSummary::hostName}, {"storageServerId", &RecordSummary::storageServerId}};

struct NumberMember
{
    const char *name;
    int RecordSummary::*field;
};
constexpr NumberMember kNumberMembers[] = {
    {"config_version", &RecordSummary::configVersion}, {"port", &RecordSummary::port}, {"crc", &RecordSummary::crc}};

// Strict JSON (RFC 8259) over bytes. Wherever it is in doubt it refuses, so
// that QJsonDocument decides.
class OutlineReader
{
public:
    OutlineReader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    // Returns a list only when the whole input is one array with nothing but white space around
    // it: "[]" gives an empty list, while "" and "[] x" give no value.
    std::optional<QList<OutlinedRecord>> list()
    {
        QList<OutlinedRecord> records;
        skipSpace();
        if (!at('['))
            return std::nullopt;
        const bool read = sequence(']', 0, [&] {
            OutlinedRecord record;
            if (!element(record))
                return false;
            // Elements that are not objects are appended too, so positions in the result match
            // positions in the array.
            records.append(std::move(record));
            return true;
        });
        skipSpace();
        if (!read || m_p != m_end)
            return std::nullopt;
        return records;
    }

private:
    // The list is depth 0 and a record depth 1. As nested values are read by recursion, this limit
    // also bounds the stack use.
    static constexpr int kMaxDepth = 256;

    bool element(OutlinedRecord &record)
    {
        if (m_p == m_end)
            return false;
        if (*m_p != '{')
            return skipValue(0);
        const char *begin = m_p;
        // Cleared here so that only white space inside this record counts; it is read back before
        // the space behind the record is skipped. {"a":1} stays unspaced, {"a": 1} does not, and
        // spaces inside strings never count since string() does not use skipSpace().
        m_spaced = false;
        if (!recordMembers(record.summary))
            return false;
        record.isObject = true;
        record.spaced = m_spaced;
        record.text = QByteArrayView(begin, m_p - begin);
        return true;
    }

    bool take(char c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool at(char c) const { return m_p != m_end && *m_p == c; }

    void skipSpace()
    {
        const char *start = m_p;
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
        if (m_p != start)
            m_spaced = true;
    }

    // m_p is at the opening bracket of an object or array: calls item() at
    // each member or element, which must take it, up to the closing one.
    template<typename Item>
    bool sequence(char close, int depth, Item item)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p;
        skipSpace();
        // Only the empty case may close here. After a comma an item is required, so "[1,]" fails
        // when the item meets the bracket.
        if (take(close))
            return true;
        for (;;) {
            if (!item())
                return false;
            skipSpace();
            if (take(','))
                skipSpace();
            else
                return take(close);
        }
    }

    // m_p is at '{'. Calls member(key) at each member's value.
    template<typename Member>
    bool eachMember(int depth, Member member)
    {
        return sequence('}', depth, [&] {
            if (!at('"'))
                return false;
            const char *keyBegin = m_p;
            bool escaped = false;
            if (!string(nullptr, &escaped))
                return false;
            // Owns the bytes of an escaped key while member() runs. The view given to member()
            // points here or into the input, so a callback that keeps a key must copy it.
            QByteArray decoded;
            if (escaped) {
                QString key;
                stringAt(keyBegin, &key);
                decoded = key.toUtf8();
            }
            const QLatin1StringView key = escaped ? QLatin1StringView(decoded)
                                                  : QLatin1StringView(keyBegin + 1, m_p - 1 - (keyBegin + 1));
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            return member(key);
        });
    }

    // m_p is at '['. Calls element() at each element.
    template<typename Element>
    bool eachElement(int depth, Element element)
    {
        return sequence(']', depth, element);
    }

    // A member the summary reads: a later one of the same key replaces it,
    // as in QJsonDocument.
    bool text(QString *out)
    {
        if (at('"'))
            return string(out);
        // Clearing first lets a later non-string win: after "name":"a","name":1 the text is empty.
        out->clear();
        return skipValue(1);
    }

    // Stores 0 for a value that is not a number, is fractional or does not fit an int: 443 gives
    // 443, while "443", 4.5 and 3000000000 give 0.
    bool whole(int *out)
    {
        *out = 0;
        if (!at('-') && !(m_p != m_end && *m_p >= '0' && *m_p <= '9'))
            return skipValue(1);
        QJsonValue value;
        if (!number(&value))
            return false;
        *out = value.toInt(0);
        return true;
    }

    bool recordMembers(RecordSummary &summary)
    {
        return eachMember(1, [&](QLatin1StringView key) {
            if (key == QLatin1StringView("api_config")) {
                // Reset before the type is looked at, so a repeated api_config replaces the
                // earlier one even when it is null.
                summary.serviceType.clear();
                if (!at('{'))
                    return skipValue(1);
                return eachMember(2, [&](QLatin1StringView inner) {
                    return inner == QLatin1StringView("service_type") ? text(&summary.serviceType) : skipValue(2);
                });
            }
            if (key == QLatin1StringView("containers")) {
                summary.thirdPartyContainer = false;
                if (!at('['))
                    return skipValue(1);
                return eachElement(2, [&] {
                    return at('{') ? container(&summary.thirdPartyContainer) : skipValue(2);
                });
            }
            for (const auto &[name, field] : kTextMembers) {
                if (key == QLatin1StringView(name))
                    return text(&(summary.*field));
            }
            for (const auto &[name, field] : kNumberMembers) {
                if (key == QLatin1StringView(name))
                    return whole(&(summary.*field));
            }
            return skipValue(1);
        });
    }

    // One element of "containers": sets thirdParty when one of its
    // protocols (every member but "container") says so. A repeated member
    // key here is left to QJsonDocument, which keeps only the last.
    bool container(bool *thirdParty)
    {
        // Copies, since a decoded key is gone once its callback returns.
        QVarLengthArray<QByteArray, 8> keys;
        return eachMember(3, [&](QLatin1StringView key) {
            // Refusing is needed because the flag is merged by OR: an earlier true could not be
            // taken back by a later member of the same name.
            if (std::find(keys.cbegin(), keys.cend(), QByteArrayView(key.data(), key.size())) != keys.cend())
                return false;
            keys.append(QByteArray(key.data(), key.size()));
            if (key == QLatin1StringView("container") || !at('{'))
                return skipValue(3);
            bool flag = false;
            const bool read = eachMember(4, [&](QLatin1StringView inner) {
                if (inner != QLatin1StringView("isThirdPartyConfig"))
                    return skipValue(4);
                // Only a peek at the first letter; skipValue() then checks the whole literal.
                // Assigning rather than merging lets the last of repeated flags win.
                flag = at('t');
                return skipValue(4);
            });
            *thirdParty = *thirdParty || flag;
            return read;
        });
    }

    // Takes one value of any kind and checks it in full, so an error in a member that is not read
    // still refuses the input. depth is that of the enclosing object or array.
    bool skipValue(int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '"':
            return string(nullptr);
        case '{':
            return eachMember(depth + 1, [&](QLatin1StringView) { return skipValue(depth + 1); });
        case '[':
            return eachElement(depth + 1, [&] { return skipValue(depth + 1); });
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number(nullptr);
        }
    }

    template<std::size_t N>
    bool literal(const char (&word)[N])
    {
        // N counts the terminating null, so "true" compares 4 bytes. What follows is left to the
        // caller: "truex" fails there for want of a comma or closing bracket.
        if (m_end - m_p < qsizetype(N - 1) || memcmp(m_p, word, N - 1) != 0)
            return false;
        m_p += N - 1;
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read as QJsonDocument
    // reads it: a whole number that fits 64 bits as an integer, else a
    // double, which it refuses when that overflows or underflows (1e400,
    // 1e-400), also where no summary looks.
    bool number(QJsonValue *out)
    {
        const char *begin = m_p;
        bool whole = true;
        take('-');
        // A leading zero ends the integer part, so 012 stops behind the 0 and the caller refuses
        // the 1.
        if (take('0')) {
        } else if (m_p != m_end && *m_p >= '1' && *m_p <= '9') {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        } else {
            return false;
        }
        if (take('.')) {
            whole = false;
            if (!digits())
                return false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        // Up to 18 digits always fit 64 bits: nothing to read where no summary looks.
        constexpr qsizetype kSurelyWhole = 18;
        if (!out && whole && m_p - begin <= kSurelyWhole)
            return true;
        const QByteArray text = QByteArray::fromRawData(begin, m_p - begin);
        bool ok = false;
        // 9223372036854775807 is the largest integer kept; 9223372036854775808 fails toLongLong()
        // and goes on as a double.
        if (whole) {
            const qlonglong integer = text.toLongLong(&ok);
            if (ok) {
                if (out)
                    *out = QJsonValue(integer);
                return true;
            }
        }
        const double real = text.toDouble(&ok);
        if (!ok || !std::isfinite(real))
            return false;
        if (out)
            *out = QJsonValue(real);
        return true;
    }

    bool digits()
    {
        const char *start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    // m_p is at '"'; on success just behind the closing one. Checks escapes
    // and UTF-8; decodes into text when asked.
    bool string(QString *text, bool *escaped = nullptr)
    {
        const char *begin = m_p;
        ++m_p;
        bool hasEscape = false;
        for (;;) {
            skipPlainBytes();
            if (m_p == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"')
                break;
            if (c == '\\') {
                hasEscape = true;
                if (!escape())
                    return false;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                // Plain bytes still get here, since skipPlainBytes() may stop short of a special
                // one, for example with fewer than 8 bytes left.
                ++m_p;
            } else if (!utf8Sequence()) {
                return false;
            }
        }
        ++m_p;
        if (escaped)
            *escaped = hasEscape;
        if (!text)
            return true;
        if (!hasEscape) {
            *text = QString::fromUtf8(begin + 1, m_p - 1 - (begin + 1));
            return true;
        }
        return stringAt(begin, text);
    }

    // Past the plain ASCII characters of a string, many bytes at a time:
    // most of a stored list is the text of client documents.
    void skipPlainBytes()
    {
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        // Whole blocks only, so no load reaches past m_end.
        while (m_end - m_p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p));
            // Signed: bytes of 0x80 and above count as below 0x20 too.
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                                 _mm_cmplt_epi8(v, space));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) {
                // Bit i of the mask stands for byte i, so the lowest set bit is the first special
                // byte: a quote at byte 5 with nothing special before it gives a step of 5.
                m_p += qCountTrailingZeroBits(quint32(mask));
                return;
            }
            m_p += 16;
        }
#endif
        // ones is 0x01 in each byte and highs 0x80. A byte equal to the quote or backslash becomes
        // 0 after the XOR, and (x - ones) & ~x raises the high bit of a zero byte; subtracting
        // 0x20 instead does so for control characters, and v itself marks bytes of 0x80 and above.
        constexpr quint64 ones = ~quint64(0) / 255;
        constexpr quint64 highs = ones * 0x80;
        while (m_end - m_p >= 8) {
            quint64 v;
            memcpy(&v, m_p, 8);
            const quint64 quote = v ^ (ones * '"');
            const quint64 backslash = v ^ (ones * '\\');
            const quint64 special = ((v - ones * 0x20) & ~v) | ((quote - ones) & ~quote)
                                  | ((backslash - ones) & ~backslash) | v;
            // A borrow can also mark a plain byte next to a special one. That does no harm, as m_p
            // is left at the start of the block and string() steps one byte before trying again.
            if (special & highs)
                return;
            m_p += 8;
        }
    }

    // Decodes the checked string that starts at begin.
    static bool stringAt(const char *begin, QString *text)
    {
        const char *p = begin + 1;
        text->clear();
        for (;;) {
            const char *run = p;
            // Needs no end test because string() has already found the closing quote. Bytes of
            // multi-byte characters are 0x80 or above and cannot be taken for either mark.
            while (*p != '"' && *p != '\\')
                ++p;
            text->append(QString::fromUtf8(run, p - run));
            if (*p == '"')
                return true;
            ++p; // the backslash
            switch (*p) {
            case 'b': text->append(QChar(0x08)); break;
            case 'f': text->append(QChar(0x0c)); break;
            case 'n': text->append(QChar(0x0a)); break;
            case 'r': text->append(QChar(0x0d)); break;
            case 't': text->append(QChar(0x09)); break;
            case 'u':
                text->append(QChar(char16_t((hexValue(p[1]) << 12) | (hexValue(p[2]) << 8) | (hexValue(p[3]) << 4)
                                            | hexValue(p[4]))));
                // Leaves p on the last hex digit; the shared ++p below then passes it.
                p += 4;
                break;
            default: text->append(QLatin1Char(*p)); break; // " \ /
            }
            ++p;
        }
    }

    // m_p is at a backslash. Escaped surrogates are left to QJsonDocument.
    bool escape()
    {
        ++m_p;
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++m_p;
            return true;
        case 'u': {
            if (m_end - m_p < 5 || !isHex(m_p[1]) || !isHex(m_p[2]) || !isHex(m_p[3]) || !isHex(m_p[4]))
                return false;
            const int unit = (hexValue(m_p[1]) << 12) | (hexValue(m_p[2]) << 8);
            if (unit >= 0xd800 && unit <= 0xdf00)
                return false;
            m_p += 5;
            return true;
        }
        default:
            return false;
        }
    }

    // m_p is at a byte of 0x80 or above: one well-formed UTF-8 sequence of a
    // character, no surrogate, no noncharacter.
    bool utf8Sequence()
    {
        const auto *u = reinterpret_cast<const unsigned char *>(m_p);
        const qsizetype left = m_end - m_p;
        const unsigned char lead = u[0];
        int length;
        char32_t point;
        // 0xc0 and 0xc1 could only begin overlong forms, and leads above 0xf4 go past 0x10ffff; a
        // stray continuation byte is refused here too.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            point = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            point = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (left < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((u[i] & 0xc0) != 0x80)
                return false;
            // For the bytes e2 82 ac the value goes 0x2, 0x82, 0x20ac.
            point = (point << 6) | (u[i] & 0x3f);
        }
        // Needed to refuse overlong forms: e0 80 af decodes to 0x2f, which is below the 0x800 that
        // three bytes must reach.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < smallest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        // The mask catches the last two code points of each plane, such as 0xffff and 0x1fffe.
        if ((point & 0xfffe) == 0xfffe || (point >= 0xfdd0 && point <= 0xfdef))
            return false;
        m_p += length;
        return true;
    }

    const char *m_p;
    const char *const m_end;
    bool m_spaced = false;
};

} // namespace

// The end pointer comes from the size, so the scan does not rely on a terminating null.
std::optional<QList<OutlinedRecord>> outlineRecordList(const QByteArray &json)
{
    return OutlineReader(json.constData(), json.constData() + json.size()).list();
}

} // namespace corvel
