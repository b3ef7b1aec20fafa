#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace corvel {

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
    QStringList arguments; // directive arguments
    // "connection" for a directive inside a <connection> block (OpenVPN reads
    // its lines as options of one server to try), empty at the top level.
    QString block;
    QStringView text;      // the trimmed line
    qsizetype rawLength = 0;
    int number = 0; // 1-based line number in the text
};

// OpenVPN reads a profile line by line into a buffer of 256 bytes: a longer
// line is cut into pieces that are read as lines of their own. A reader
// that shall see the same directives refuses such lines instead.
inline constexpr qsizetype maxOpenVpnProfileLineLength = 254;

inline const QString openVpnConnectionBlock = QStringLiteral("connection");

// Walks the lines that are not empty and not comments, in order. Directives
// are split at runs of spaces and tabs. The visitor answers false to stop.
// A line starting with "<" outside a block that is not "<name>", or any such
// line inside a connection block, is passed as a directive named by the
// whole line, so a caller refuses it by name.
void walkOpenVpnProfileLines(QStringView text, const std::function<bool(const OpenVpnProfileLine &)> &visit);

// The directives OpenVPN reads, in order: those outside inline blocks and
// those inside connection blocks (never from a comment).
QList<OpenVpnProfileLine> openVpnProfileDirectives(QStringView text);

// A dotted IPv4 address in canonical form that can be a remote host: not
// null, loopback, multicast, in 0.0.0.0/8 or the broadcast address.
bool isUsableIpv4Text(const QString &text);

} // namespace corvel
