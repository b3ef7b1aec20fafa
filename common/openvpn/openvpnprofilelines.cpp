/*
 * Turns the text of an OpenVPN profile into a sequence of typed lines. The walker cuts the text at
 * line feeds, remembers which inline block is open, and gives lines outside blocks, and those of a
 * connection block, to the word reader, a state machine over single characters. The directive list
 * is a filter over the same walk. No state outlives a call, but each entry's text is a view into
 * the caller's text, so that text must outlive the entries.
 */
#include "common/openvpn/openvpnprofilelines.h"

#include "common/vless/vlesspeer.h"

#include <QHostAddress>

#include <algorithm>

namespace corvel {

namespace {

// isspace() in the C locale, as OpenVPN reads its options.
bool isBlank(char16_t character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r' || character == u'\v'
           || character == u'\f';
}

QStringView withoutBlanks(QStringView line)
{
    while (!line.isEmpty() && isBlank(line.front().unicode()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back().unicode()))
        line.chop(1);
    return line;
}

// Inside an inline block OpenVPN skips nothing but empty lines and comments
// only for the reader of the key (PEM).
bool isCommentOrEmpty(QStringView line)
{
    return line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';');
}

// "<name>", one word: an inline block OpenVPN reads up to "</name>".
bool isBlockTag(const QStringList &words)
{
    if (words.size() != 1)
        return false;
    const QString &word = words.first();
    // The size test turns away "<>" and keeps at(1) in range. A stray "</ca>" is no block tag
    // either, so outside a block it reaches the visitor as a directive of that name.
    return word.size() > 2 && word.startsWith(u'<') && word.endsWith(u'>') && word.at(1) != u'/';
}

} // namespace

// One pass in which each character sets a pending backslash, adds to the word, or ends it. For
// remote "a b" the words are remote and a b, with spans 0 to 6 and 7 to 12, the quotes counted.
OpenVpnLineWords readOpenVpnLineWords(QStringView line, bool endsWithLineFeed)
{
    enum class State { Between, Plain, Quoted, SingleQuoted };
    OpenVpnLineWords result;
    State state = State::Between;
    bool backslash = false;
    qsizetype backslashAt = 0;
    qsizetype wordStart = 0;
    QString word;
    // OpenVPN reads the line with its line feed, up to the NUL that ends it.
    const qsizetype end = line.size() + (endsWithLineFeed ? 1 : 0);
    // The loop runs one step past the text on purpose: the NUL closes a plain word that no blank
    // or line feed follows.
    for (qsizetype i = 0; i <= end; ++i) {
        const char16_t in = i < line.size() ? line.at(i).unicode() : i < end ? u'\n' : u'\0';
        char16_t out = 0;
        if (!backslash && in == u'\\' && state != State::SingleQuoted) {
            backslash = true;
            backslashAt = i;
        } else {
            qsizetype wordEnd = -1;
            if (state == State::Between) {
                // A blank starts no word even after a backslash; only inside a word does the
                // backslash keep it.
                if (in != 0 && !isBlank(in)) {
                    // A comment starts where a word would, escaped or not.
                    if (in == u'#' || in == u';')
                        break;
                    wordStart = backslash ? backslashAt : i;
                    if (!backslash && in == u'"') {
                        state = State::Quoted;
                    } else if (!backslash && in == u'\'') {
                        state = State::SingleQuoted;
                    } else {
                        out = in;
                        state = State::Plain;
                    }
                }
            } else if (state == State::Plain) {
                if (!backslash && (in == 0 || isBlank(in)))
                    wordEnd = i;
                else
                    out = in;
            } else if (state == State::Quoted) {
                if (!backslash && in == u'"')
                    wordEnd = i + 1;
                else
                    out = in;
            } else if (in == u'\'') {
                wordEnd = i + 1;
            } else {
                out = in;
            }
            if (wordEnd >= 0) {
                result.words.append(word);
                result.spans.append({ wordStart, std::min(wordEnd, line.size()) - wordStart });
                word.clear();
                state = State::Between;
            }
            // Refuses an escape such as the \d in cert C:\dir. The words finished before it, here
            // cert, stay in the result; the one being built is lost.
            if (backslash && out != 0 && out != u'\\' && out != u'"' && !isBlank(out)) {
                result.readable = false;
                return result;
            }
            backslash = false;
        }
        if (out != 0)
            word.append(QChar(out));
        // After the sixteenth word the state is Between, so an open quote in the unread rest does
        // not make the line unreadable.
        if (result.words.size() >= maxOpenVpnLineWords || in == 0)
            break;
    }
    // A quote never closed, or a backslash left at the end of the text.
    if (state != State::Between)
        result.readable = false;
    return result;
}

void walkOpenVpnProfileLines(QStringView text, const std::function<bool(const OpenVpnProfileLine &)> &visit)
{
    // OpenVPN skips a byte order mark at the start of the file.
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    QString openBlock;
    qsizetype start = 0;
    int number = 0;
    while (start <= text.size()) {
        ++number;
        qsizetype end = text.indexOf(u'\n', start);
        const bool lineFeed = end >= 0;
        if (end < 0)
            end = text.size();
        const QStringView raw = text.sliced(start, end - start);
        // Must move on before any "continue" below: ignored lines skip the end test at the bottom,
        // and a final one ends the walk only because start is now past the text.
        start = end + 1;
        const QStringView line = withoutBlanks(raw);
        OpenVpnProfileLine entry;
        entry.text = line;
        entry.rawLength = raw.size();
        entry.number = number;
        const bool inConnection = openBlock == openVpnConnectionBlock;
        const QString closingTag = QLatin1String("</") + openBlock + QLatin1Char('>');
        if (!openBlock.isEmpty() && line.startsWith(closingTag)) {
            // OpenVPN reads nothing after the closing tag.
            entry.kind = OpenVpnProfileLine::Kind::BlockEnd;
            entry.name = openBlock;
            openBlock.clear();
        } else if (!openBlock.isEmpty() && !inConnection) {
            // An overlong comment is passed on all the same, because OpenVPN would read its pieces
            // as lines of their own; the visitor can tell by rawLength.
            if (isCommentOrEmpty(line) && entry.rawLength <= maxOpenVpnProfileLineLength)
                continue;
            entry.kind = OpenVpnProfileLine::Kind::BlockLine;
            entry.name = openBlock;
        } else {
            // Reads the raw line, not the trimmed one, so that spans count from the line's true
            // start: with two blanks before remote its span starts at 2.
            OpenVpnLineWords read = readOpenVpnLineWords(raw, lineFeed);
            if (read.readable && read.words.isEmpty() && entry.rawLength <= maxOpenVpnProfileLineLength)
                continue;
            // OpenVPN takes "--name" as "name", as on its command line, and
            // "--<name>" as a block too.
            if (!read.words.isEmpty() && read.words.first().size() > 2 && read.words.first().startsWith(QLatin1String("--")))
                read.words.first().remove(0, 2);
            // Inside a connection block a tag opens nothing, so openBlock keeps its name until the
            // closing tag.
            if (!inConnection && read.readable && isBlockTag(read.words)) {
                entry.kind = OpenVpnProfileLine::Kind::BlockStart;
                entry.name = read.words.first().sliced(1, read.words.first().size() - 2);
                openBlock = entry.name;
            } else {
                entry.kind = OpenVpnProfileLine::Kind::Directive;
                entry.readable = read.readable;
                entry.arguments = std::move(read.words);
                entry.argumentSpans = std::move(read.spans);
                // Name and first span go together, which keeps each argument and its span at the
                // same index.
                if (!entry.arguments.isEmpty()) {
                    entry.name = entry.arguments.takeFirst();
                    entry.argumentSpans.removeFirst();
                }
                if (inConnection)
                    entry.block = openBlock;
            }
        }
        if (!visit(entry))
            return;
        if (end == text.size())
            return;
    }
}

QList<OpenVpnProfileLine> openVpnProfileDirectives(QStringView text)
{
    QList<OpenVpnProfileLine> directives;
    walkOpenVpnProfileLines(text, [&directives](const OpenVpnProfileLine &line) {
        // Leaves out stray tags, and the nameless entries that overlong comments produce.
        const bool named = !line.name.isEmpty() && !line.name.startsWith(u'<');
        if (line.kind == OpenVpnProfileLine::Kind::Directive && line.readable && named)
            directives.append(line);
        return true;
    });
    return directives;
}

bool isUsableServerIpv4Text(const QString &text)
{
    const bool linkLocal = text.startsWith(QLatin1String("169.254."));
    return isUsableIpv4Literal(text) && !linkLocal;
}

} // namespace corvel
