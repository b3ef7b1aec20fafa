/*
 * Reads TOML text into a flat list of entries, each with its section, key and value as text. A
 * single cursor, m_at, moves forward through the text: the main loop decides between header and
 * key, and the readers below it advance the cursor and return false at the first thing they can't
 * accept. Headers set the current table, which later keys take their section from. Strings come
 * back decoded, integers in decimal, and arrays and inline tables as written.
 */
#include "client/servers/installers/telemttoml.h"

#include <QStringList>

#include <limits>

namespace corvel {

namespace {

// A cursor over the whole text: multi-line strings and arrays span lines, so
// the reader never splits the text into lines first.
class TomlReader
{
public:
    explicit TomlReader(const QString &text) : m_text(text) {}

    // Each pass deals with one header, entry, comment or empty line. Broken lines are dropped
    // without a report, so the result may hold fewer entries than the text has keys.
    QList<TomlEntry> read()
    {
        while (!atEnd()) {
            skipBlanks();
            if (atEnd())
                break;
            // Kept so that, after a failure, the text between here and the cursor shows whether
            // the broken part crossed a line.
            const qsizetype lineStart = m_at;
            const QChar c = peek();
            if (c == u'\n' || c == u'#' || c == u'\r') {
                skipRestOfLine();
                continue;
            }
            // Both readers consume the line break on success, so the next pass starts on a fresh
            // line; on failure the cursor stays where reading stopped.
            if (c == u'[' ? readTableHeader() : readKeyValue())
                continue;
            // A broken value that spans lines (an unclosed multi-line string
            // or array) leaves no line after it that is surely a key.
            if (QStringView(m_text).mid(lineStart, m_at - lineStart).contains(u'\n'))
                break;
            skipRestOfLine();
        }
        return m_entries;
    }

private:
    // Tested with >= because a backslash as the last character lets readEscape step one past the
    // end.
    bool atEnd() const { return m_at >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end this gives a null character, which matches none of the syntax characters,
        // so callers may look ahead without checking the length.
        return m_at + ahead < m_text.size() ? m_text.at(m_at + ahead) : QChar();
    }
    bool lookingAt(QLatin1StringView text) const { return QStringView(m_text).mid(m_at).startsWith(text); }

    void skipBlanks()
    {
        while (!atEnd() && (peek() == u' ' || peek() == u'\t'))
            ++m_at;
    }

    // Past the next line feed; what is left of a broken line is no key.
    void skipRestOfLine()
    {
        const qsizetype end = m_text.indexOf(u'\n', m_at);
        m_at = end < 0 ? m_text.size() : end + 1;
    }

    // After a value or header only blanks and a comment may follow on the line.
    bool endOfLine()
    {
        skipBlanks();
        if (atEnd())
            return true;
        if (peek() == u'#') {
            skipRestOfLine();
            return true;
        }
        // A carriage return ends the line only together with a line feed; a lone one makes the
        // line broken.
        if (peek() == u'\r' && peek(1) == u'\n') {
            m_at += 2;
            return true;
        }
        if (peek() == u'\n') {
            ++m_at;
            return true;
        }
        return false;
    }

    static bool isBareKeyCharacter(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    }

    // One part of a dotted key: bare, basic or literal.
    bool readSimpleKey(QString &key)
    {
        skipBlanks();
        // Three quotes would open a multi-line string, which is not allowed as a key.
        if (peek() == u'"')
            return !lookingAt(QLatin1StringView("\"\"\"")) && readBasicString(key);
        if (peek() == u'\'')
            return !lookingAt(QLatin1StringView("'''")) && readLiteralString(key);
        const qsizetype start = m_at;
        while (!atEnd() && isBareKeyCharacter(peek()))
            ++m_at;
        key = m_text.mid(start, m_at - start);
        // A bare part needs at least one character, so "a..b" fails at the second dot, while a
        // quoted part may be empty.
        return !key.isEmpty();
    }

    bool readDottedKey(QStringList &parts)
    {
        // The comma expression steps over a dot only when one is there and then goes round again.
        // "a . b = 1" gives the parts a and b and leaves the cursor on the equals sign.
        do {
            QString part;
            if (!readSimpleKey(part))
                return false;
            parts.append(part);
            skipBlanks();
        } while (peek() == u'.' && (++m_at, true));
        return true;
    }

    bool readTableHeader()
    {
        // The double bracket has to be tested for first, since a single one would match it too.
        const bool arrayTable = lookingAt(QLatin1StringView("[["));
        m_at += arrayTable ? 2 : 1;
        QStringList parts;
        if (!readDottedKey(parts))
            return false;
        const QLatin1StringView close = arrayTable ? QLatin1StringView("]]") : QLatin1StringView("]");
        if (!lookingAt(close))
            return false;
        m_at += close.size();
        if (!endOfLine())
            return false;
        // A header names its full path from the root, so it replaces the current table instead of
        // extending it.
        m_table = parts;
        m_arrayTable = arrayTable;
        return true;
    }

    bool readKeyValue()
    {
        QStringList parts;
        if (!readDottedKey(parts) || peek() != u'=')
            return false;
        ++m_at;
        skipBlanks();
        QString value;
        // An entry is added only when the value is sound and nothing but blanks or a comment
        // follows it.
        if (!readValue(value) || !endOfLine())
            return false;
        TomlEntry entry;
        entry.key = parts.takeLast();
        // The leading parts of a dotted key belong to the section: under [server], "a.b = 0x10"
        // becomes section "[server.a]", key "b" and value "16". Keys before the first header
        // without a dot keep an empty section.
        const QStringList table = m_table + parts;
        if (!table.isEmpty()) {
            const QString open = m_arrayTable ? QStringLiteral("[[") : QStringLiteral("[");
            const QString close = m_arrayTable ? QStringLiteral("]]") : QStringLiteral("]");
            entry.section = open + table.join(u'.') + close;
        }
        entry.value = value;
        m_entries.append(entry);
        return true;
    }

    bool readValue(QString &value)
    {
        // Triple quotes come before single ones, otherwise the first two would be read as an empty
        // string.
        if (lookingAt(QLatin1StringView("\"\"\"")))
            return readMultiLineBasicString(value);
        if (lookingAt(QLatin1StringView("'''")))
            return readMultiLineLiteralString(value);
        if (peek() == u'"')
            return readBasicString(value);
        if (peek() == u'\'')
            return readLiteralString(value);
        if (peek() == u'[' || peek() == u'{')
            return readComposite(value);
        return readBareValue(value);
    }

    // \b \t \n \f \r \" \\ \uXXXX \UXXXXXXXX; false for any other escape.
    bool readEscape(QString &out)
    {
        ++m_at; // the backslash
        const QChar c = peek();
        ++m_at;
        switch (c.unicode()) {
        case 'b': out += u'\b'; return true;
        case 't': out += u'\t'; return true;
        case 'n': out += u'\n'; return true;
        case 'f': out += u'\f'; return true;
        case 'r': out += u'\r'; return true;
        case '"': out += u'"'; return true;
        case '\\': out += u'\\'; return true;
        case 'u':
        case 'U': {
            // The length is checked first, so a cut-off escape at the end of the text fails
            // instead of being read short.
            const int digits = c == u'u' ? 4 : 8;
            if (m_at + digits > m_text.size())
                return false;
            const QStringView hex = QStringView(m_text).mid(m_at, digits);
            // The digits are checked by hand because toUInt also takes a sign or a 0x prefix.
            for (const QChar h : hex) {
                const char16_t u = h.unicode();
                if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
                    return false;
            }
            bool ok = false;
            const uint code = hex.toUInt(&ok, 16);
            // A Unicode scalar value: no surrogate, nothing past U+10FFFF.
            if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            m_at += digits;
            const char32_t scalar = code;
            out += QString::fromUcs4(&scalar, 1);
            return true;
        }
        default: return false;
        }
    }

    static bool isControl(QChar c)
    {
        const char16_t u = c.unicode();
        // Tab is allowed, but a line feed counts as control, which is what makes an unclosed
        // single-line string fail at the end of its line.
        return (u < 0x20 && u != u'\t') || u == 0x7F;
    }

    // Expects the cursor on the opening quote and leaves it after the closing one. On failure the
    // output may hold part of the text, so it must not be used.
    bool readBasicString(QString &out)
    {
        ++m_at;
        out.clear();
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'"') {
                ++m_at;
                return true;
            }
            if (c == u'\\') {
                if (!readEscape(out))
                    return false;
                continue;
            }
            if (isControl(c))
                return false;
            out += c;
            ++m_at;
        }
        return false;
    }

    bool readLiteralString(QString &out)
    {
        ++m_at;
        const qsizetype start = m_at;
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'\'') {
                // Literal strings have no escapes, so the value is cut straight from the text,
                // backslashes included.
                out = m_text.mid(start, m_at - start);
                ++m_at;
                return true;
            }
            if (isControl(c))
                return false;
            ++m_at;
        }
        return false;
    }

    // A line feed right after the opening quotes is not part of the string.
    void skipFirstLineBreak()
    {
        if (peek() == u'\n')
            ++m_at;
        else if (peek() == u'\r' && peek(1) == u'\n')
            m_at += 2;
    }

    // Up to two quotes may stand right before the closing three.
    bool closesMultiLine(QChar quote, QString &out)
    {
        // Four quotes in a row mean one quote of text and the closing three, five mean two of
        // text. Counting stops at 5, so a sixth quote is left over and makes the line broken. With
        // fewer than three the cursor does not move and the quote is read as text.
        int run = 0;
        while (peek(run) == quote && run < 5)
            ++run;
        if (run < 3)
            return false;
        out += QString(run - 3, quote);
        m_at += run;
        return true;
    }

    bool readMultiLineBasicString(QString &out)
    {
        m_at += 3;
        out.clear();
        skipFirstLineBreak();
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'"' && closesMultiLine(u'"', out))
                return true;
            if (c == u'\\') {
                // A backslash at the end of a line takes the line break and
                // the white space after it.
                qsizetype after = m_at + 1;
                // The look-ahead has its own index, so when no line break follows, the cursor is
                // still on the backslash and readEscape judges it.
                while (after < m_text.size() && (m_text.at(after) == u' ' || m_text.at(after) == u'\t'))
                    ++after;
                if (after < m_text.size() && (m_text.at(after) == u'\n' || m_text.at(after) == u'\r')) {
                    if (m_text.at(after) == u'\r' && (after + 1 >= m_text.size() || m_text.at(after + 1) != u'\n'))
                        return false;
                    m_at = after;
                    // Empty lines and indentation go too: "a " with a backslash, two line breaks
                    // and then "  b" gives "a b".
                    while (!atEnd()
                           && (peek() == u' ' || peek() == u'\t' || peek() == u'\n'
                               || (peek() == u'\r' && peek(1) == u'\n')))
                        ++m_at;
                    continue;
                }
                if (!readEscape(out))
                    return false;
                continue;
            }
            if (!lineBreakOrText(c, out))
                return false;
        }
        return false;
    }

    bool readMultiLineLiteralString(QString &out)
    {
        m_at += 3;
        out.clear();
        skipFirstLineBreak();
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'\'' && closesMultiLine(u'\'', out))
                return true;
            // Unlike in the basic form, a backslash is plain text here and is copied as it stands.
            if (!lineBreakOrText(c, out))
                return false;
        }
        return false;
    }

    // Inside multi-line strings: a line feed (a carriage return only before
    // one) or any other character but a control one.
    bool lineBreakOrText(QChar c, QString &out)
    {
        if (c == u'\r') {
            if (peek(1) != u'\n')
                return false;
            // Both kinds of line break are stored as a line feed, so a value does not depend on
            // the file's line endings.
            out += u'\n';
            m_at += 2;
            return true;
        }
        if (c != u'\n' && isControl(c))
            return false;
        out += c;
        ++m_at;
        return true;
    }

    // Arrays and inline tables come back as their text; strings inside them
    // are skipped whole, so a bracket or a "#" in one does not end them.
    bool readComposite(QString &out)
    {
        const qsizetype start = m_at;
        // Counts the open brackets, so in [[1, 2], [3]] the inner ones only bring it back to 1 and
        // the last one ends the value. The text is not normalised: [0x10] stays "[0x10]".
        int depth = 0;
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'[' || c == u'{') {
                ++depth;
                ++m_at;
            } else if (c == u']' || c == u'}') {
                ++m_at;
                if (--depth == 0) {
                    out = m_text.mid(start, m_at - start);
                    return true;
                }
            } else if (c == u'"' || c == u'\'') {
                QString ignored;
                if (!readValue(ignored))
                    return false;
            } else if (c == u'#') {
                // Brackets in a comment must not count, so the cursor jumps to its line feed. With
                // no line feed left the value can't be closed any more.
                const qsizetype end = m_text.indexOf(u'\n', m_at);
                if (end < 0)
                    return false;
                m_at = end;
            } else {
                ++m_at;
            }
        }
        return false;
    }

    // Booleans, numbers and dates: their text up to the end of the value.
    // Integers are given in decimal, as a TOML reader gives their value.
    bool readBareValue(QString &out)
    {
        const qsizetype start = m_at;
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'#' || c == u'\n' || c == u'\r' || c == u',' || c == u']' || c == u'}')
                break;
            // Dates may hold one space between day and time.
            if ((c == u' ' || c == u'\t') && !(c == u' ' && isDateTimeSpace(start)))
                break;
            ++m_at;
        }
        const QString text = m_text.mid(start, m_at - start);
        if (text.isEmpty())
            return false;
        // Text that is not an integer, such as true or 1.5, passes through unchanged and
        // unchecked.
        out = normalizedInteger(text);
        return true;
    }

    bool isDateTimeSpace(qsizetype start) const
    {
        const QStringView before = QStringView(m_text).mid(start, m_at - start);
        // Ten characters shaped like 1979-05-27 and a digit after the space keep "1979-05-27
        // 07:32:00" in one piece; any other space ends the value.
        return before.size() == 10 && before.at(4) == u'-' && before.at(7) == u'-' && peek(1).isDigit();
    }

    // Returns the original text, underscores included, whenever it is not an integer that fits 64
    // signed bits. "1_000" gives "1000", "+5" gives "5" and "0x1F" gives "31".
    static QString normalizedInteger(const QString &text)
    {
        QString digits = text;
        int base = 10;
        if (digits.startsWith(QLatin1String("0x")))
            base = 16;
        else if (digits.startsWith(QLatin1String("0o")))
            base = 8;
        else if (digits.startsWith(QLatin1String("0b")))
            base = 2;
        if (base != 10)
            digits = digits.mid(2);
        // Underscores only between digits.
        if (digits.isEmpty() || digits.startsWith(u'_') || digits.endsWith(u'_') || digits.contains(QLatin1String("__")))
            return text;
        digits.remove(u'_');
        bool ok = false;
        if (base == 10) {
            // The sign is set aside only for the checks, so "-07" is refused for its leading zero
            // just as "07" is; the conversion below uses the signed text.
            const QString unsigned_ = digits.startsWith(u'+') || digits.startsWith(u'-') ? digits.mid(1) : digits;
            if (unsigned_.isEmpty() || (unsigned_.size() > 1 && unsigned_.startsWith(u'0')))
                return text;
            for (const QChar c : unsigned_) {
                // isDigit also accepts digits of other scripts, hence the second test.
                if (!c.isDigit() || c.unicode() > '9')
                    return text;
            }
            const qlonglong value = digits.toLongLong(&ok, 10);
            return ok ? QString::number(value) : text;
        }
        // A prefixed integer takes no sign, yet toULongLong would accept one.
        for (const QChar c : digits) {
            if (c == u'+' || c == u'-')
                return text;
        }
        // Parsed as unsigned and then compared, so 0x7FFFFFFFFFFFFFFF is converted while
        // 0x8000000000000000 stays as written.
        const qulonglong value = digits.toULongLong(&ok, base);
        return ok && value <= qulonglong(std::numeric_limits<qlonglong>::max()) ? QString::number(value) : text;
    }

    const QString m_text;
    qsizetype m_at = 0;
    QStringList m_table;
    bool m_arrayTable = false;
    // In the order of the text, with repeated keys kept as separate entries.
    QList<TomlEntry> m_entries;
};

} // namespace

// Each call needs a new reader, because the cursor, the current table and the entries are never
// reset.
QList<TomlEntry> readTomlEntries(const QByteArray &text)
{
    return TomlReader(QString::fromUtf8(text)).read();
}

} // namespace corvel
