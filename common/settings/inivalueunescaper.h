#pragma once

#include "common/settings/iniescapes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstring>
#include <type_traits>

namespace corvel {

// Where unescaped characters go: UTF-16 text (a QString), or bytes (a
// QByteArray) as Latin-1 text gives them (a character beyond it as "?").
// It writes through a pointer into room made for the whole value: an escape
// or a run of plain text never yields more units than it has bytes.
template<typename Container>
class IniSink
{
    static constexpr bool kText = std::is_same_v<Container, QString>;
    using Unit = std::conditional_t<kText, QChar, char>;

public:
    explicit IniSink(qsizetype capacity) : m_units(capacity, Qt::Uninitialized), m_out(m_units.data()) { }
    void put(char16_t unit)
    {
        if constexpr (kText)
            *m_out++ = QChar(unit);
        else
            *m_out++ = unit < 0x100 ? char(unit) : '?';
    }
    void putAscii(const char *from, qsizetype count)
    {
        if constexpr (kText) {
            for (qsizetype n = 0; n < count; ++n)
                *m_out++ = QLatin1Char(from[n]);
        } else {
            std::memcpy(m_out, from, size_t(count));
            m_out += count;
        }
    }
    void putText(QStringView text)
    {
        reserveMore(text.size());
        for (const QChar unit : text)
            put(unit.unicode());
    }
    qsizetype size() const { return m_out - m_units.constData(); }
    char16_t at(qsizetype index) const
    {
        if constexpr (kText)
            return m_units.at(index).unicode();
        else
            return quint8(m_units.at(index));
    }
    void truncate(qsizetype size) { m_out = m_units.data() + size; }
    Container take()
    {
        m_units.truncate(size());
        return std::move(m_units);
    }

private:
    // Decoded text is measured rather than trusted to the bound above.
    void reserveMore(qsizetype count)
    {
        const qsizetype used = size();
        if (m_units.size() - used >= count)
            return;
        m_units.resize(used + count);
        m_out = m_units.data() + used;
    }

    Container m_units;
    Unit *m_out;
};

using IniTextSink = IniSink<QString>;
using IniByteSink = IniSink<QByteArray>;

// How one element of a value ended, and what in it QSettings' reader of
// lines takes otherwise than a line of its own (a reader that splits lines
// more simply refuses such a value).
struct IniValueElement
{
    bool endedByComma = false;
    // A ";" outside quotes: the line ends before it.
    bool commentMark = false;
    // The text ended inside quotes, or in a lone backslash: the line goes on.
    bool openQuote = false;
    bool continuedLine = false;

    bool endsWithItsLine() const { return !commentMark && !openQuote && !continuedLine; }
};

// A value of an INI settings file unescaped as QSettings unescapes it, one
// element of a list after the other (a value without a comma outside quotes
// is one element): escapes of one letter, "\x" and octal escapes (any other
// escaped character is dropped), quotes, spaces around elements, and runs
// of plain bytes given to one UTF-8 decoder for the whole value, which
// carries an incomplete sequence on into the next run and drops a byte order
// mark before the first. ASCII runs skip the decoder once it holds nothing,
// as they would come out of it unchanged.
template<typename Sink>
class IniValueUnescaper
{
public:
    IniValueUnescaper(QByteArrayView text, Sink &sink) : m_text(text), m_sink(sink) { }

    // Unescapes the next element into the sink, behind the ones before it.
    IniValueElement nextElement();

private:
    void skipSpaces();
    // The digits of a "\x" or octal escape after the first.
    void putNumericEscape(char16_t value, int base);
    // Plain text up to the next backslash, quote or comma.
    void putRun(bool inQuotes, IniValueElement &element);

    // Bytes that take a run through the slow path: non-ASCII, ";" and the
    // run's ends.
    static constexpr std::array<bool, 256> kPlainAscii = [] {
        std::array<bool, 256> plain{};
        for (int ch = 0; ch < 0x80; ++ch)
            plain[ch] = ch != '\\' && ch != '"' && ch != ',' && ch != ';';
        return plain;
    }();

    QByteArrayView m_text;
    Sink &m_sink;
    qsizetype m_pos = 0;
    QStringDecoder m_utf8 { QStringDecoder::Utf8 };
    // False until the decoder has read its first byte, and while it may hold
    // part of a sequence.
    bool m_decoderSettled = false;
};

// The texts of a whole value: one, or the elements of a list.
struct IniValueTexts
{
    QStringList elements;
    // Whether QSettings' reader of lines ends the value's line where the
    // value ends: no element holds a comment mark, an open quote or a
    // continued line.
    bool wholeLine = true;
};

IniValueTexts unescapeIniValue(QByteArrayView text);

template<typename Sink>
IniValueElement IniValueUnescaper<Sink>::nextElement()
{
    const qsizetype size = m_text.size();
    IniValueElement element;
    bool inQuotes = false;
    bool quoted = false;
    // Text that ends in an escape keeps its trailing spaces.
    bool cutShort = false;
    skipSpaces();
    // Trailing spaces are dropped, but only those after the last escape or quote.
    qsizetype chopLimit = m_sink.size();
    while (m_pos < size && !cutShort) {
        const char ch = m_text[m_pos];
        if (ch == '\\') {
            if (++m_pos >= size) {
                element.continuedLine = true;
                cutShort = true;
                break;
            }
            const char code = m_text[m_pos++];
            if (const char16_t mapped = iniescapes::simpleEscape(code)) {
                m_sink.put(mapped);
            } else if (code == 'x') {
                if (m_pos >= size) {
                    cutShort = true;
                    break;
                }
                // "\x" without digits is dropped.
                if (iniescapes::hexValue(m_text[m_pos]) >= 0)
                    putNumericEscape(0, 16);
            } else if (code >= '0' && code <= '7') {
                putNumericEscape(char16_t(code - '0'), 8);
            } else if (code == '\n' || code == '\r') {
                // A continued line: its line end, of one or two characters, is dropped.
                if (m_pos < size && (m_text[m_pos] == '\n' || m_text[m_pos] == '\r') && m_text[m_pos] != code)
                    ++m_pos;
            }
            // Any other escaped character is dropped.
            chopLimit = m_sink.size();
        } else if (ch == '"') {
            ++m_pos;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = m_sink.size();
            }
        } else if (ch == ',' && !inQuotes) {
            ++m_pos;
            element.endedByComma = true;
            break;
        } else {
            putRun(inQuotes, element);
        }
    }
    element.openQuote = inQuotes;
    if (!cutShort && !quoted) {
        qsizetype n = m_sink.size();
        while (n > chopLimit && (m_sink.at(n - 1) == u' ' || m_sink.at(n - 1) == u'\t'))
            --n;
        m_sink.truncate(n);
    }
    return element;
}

template<typename Sink>
void IniValueUnescaper<Sink>::skipSpaces()
{
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
        ++m_pos;
}

template<typename Sink>
void IniValueUnescaper<Sink>::putNumericEscape(char16_t value, int base)
{
    for (int digit; m_pos < m_text.size() && (digit = iniescapes::hexValue(m_text[m_pos])) >= 0 && digit < base;
         ++m_pos)
        value = char16_t(value * base + digit);
    m_sink.put(value);
}

template<typename Sink>
void IniValueUnescaper<Sink>::putRun(bool inQuotes, IniValueElement &element)
{
    const qsizetype size = m_text.size();
    const qsizetype start = m_pos;
    // The first byte belongs to the run whatever it is (a comma in quotes).
    qsizetype end = start + 1;
    bool ascii = quint8(m_text[start]) < 0x80;
    element.commentMark = element.commentMark || (m_text[start] == ';' && !inQuotes);
    while (end < size && kPlainAscii[quint8(m_text[end])])
        ++end;
    for (; end < size; ++end) {
        const char ch = m_text[end];
        if (ch == '\\' || ch == '"' || ch == ',')
            break;
        ascii = ascii && quint8(ch) < 0x80;
        element.commentMark = element.commentMark || (ch == ';' && !inQuotes);
    }
    const QByteArrayView run = m_text.sliced(start, end - start);
    m_pos = end;
    if (!ascii) {
        m_sink.putText(QString(m_utf8.decode(run)));
        m_decoderSettled = quint8(run.back()) < 0x80;
        return;
    }
    // One ASCII byte settles the decoder: it starts it, or ends what it
    // held (which may take that byte along).
    qsizetype decoded = 0;
    if (!m_decoderSettled) {
        decoded = 1;
        m_sink.putText(QString(m_utf8.decode(run.first(1))));
        m_decoderSettled = true;
    }
    m_sink.putAscii(run.data() + decoded, run.size() - decoded);
}

} // namespace corvel
