#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace corvel {

// Where a word is written on its line: from its first character (an opening
// quote or a backslash included) to its last (a closing quote included).
struct OpenVpnWordSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// One line read into words as OpenVPN 2.6 reads a line of options: words
// apart by blanks (space, tab, carriage return, vertical tab, form feed);
// "..." and '...' hold blanks; outside single quotes a backslash makes the
// next backslash, double quote or blank part of the word; "#" or ";" where a
// word would start begins a comment; at most 16 words, the rest unread.
struct OpenVpnLineWords
{
    QStringList words;
    QList<OpenVpnWordSpan> spans; // one for each word, in the line as given
    // False when OpenVPN refuses the line, and with it the whole profile: a
    // quote never closed, or a backslash before another character.
    bool readable = true;
};

// `endsWithLineFeed`: the line is followed by a line feed, which OpenVPN
// reads as part of it (a backslash before it keeps it in the word).
OpenVpnLineWords readOpenVpnLineWords(QStringView line, bool endsWithLineFeed = true);

// The most words OpenVPN reads of one line.
inline constexpr qsizetype maxOpenVpnLineWords = 16;

// One line of an OpenVPN profile as the program itself sees it.
struct OpenVpnProfileLine
{
    enum class Kind {
        Directive,  // outside an inline block, or in a connection block: name and arguments
        BlockStart, // "<name>"
        BlockLine,  // a content line inside an open block other than a connection block (trimmed)
        BlockEnd,   // "</name>" of the open block
    };
    Kind kind = Kind::Directive;
    QString name;          // directive or block name
    QStringList arguments; // directive arguments, as OpenVPN reads them
    QList<OpenVpnWordSpan> argumentSpans; // where each argument is written on the raw line
    // False for a directive line OpenVPN cannot read (see OpenVpnLineWords):
    // its name and arguments are those read before the fault.
    bool readable = true;
    // "connection" for a directive inside a <connection> block (OpenVPN reads
    // its lines as options of one server to try), empty at the top level.
    QString block;
    QStringView text;      // the line without the blanks around it
    qsizetype rawLength = 0;
    int number = 0; // 1-based line number in the text
};

// OpenVPN reads a profile line by line into a buffer of 256 bytes: a longer
// line is cut into pieces that are read as lines of their own. A reader
// that shall see the same directives refuses such lines instead.
inline constexpr qsizetype maxOpenVpnProfileLineLength = 254;

inline const QString openVpnConnectionBlock = QStringLiteral("connection");

// Walks the lines that hold a word, in order, as OpenVPN reads them
// (readOpenVpnLineWords; a leading "--" of a directive's name dropped). A
// line of one word "<name>" opens an inline block, which the first line
// starting with "</name>" (after blanks) closes. A line starting with "<"
// outside a block that is not "<name>", or any such line inside a
// connection block, is passed as a directive named by its first word, so a
// caller refuses it by name. The visitor answers false to stop.
void walkOpenVpnProfileLines(QStringView text, const std::function<bool(const OpenVpnProfileLine &)> &visit);

// The directives OpenVPN reads, in order: those outside inline blocks and
// those inside connection blocks (never from a comment).
QList<OpenVpnProfileLine> openVpnProfileDirectives(QStringView text);

// A server's address: usable (isUsableIpv4Literal) and not link-local either,
// which no server across the internet has.
bool isUsableServerIpv4Text(const QString &text);

} // namespace corvel
