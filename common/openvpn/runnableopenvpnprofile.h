#pragma once

#include "common/openvpn/openvpnservers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace corvel {

// Why a profile is not run, and what it connects to when it is.
struct RunnableOpenVpnProfile
{
    enum class Refusal {
        None,
        Empty,
        TooLarge,
        Characters,  // outside printable ASCII, tab, line feed and carriage return
        Unreadable,  // a quote never closed, or a backslash OpenVPN refuses
        LineTooLong, // OpenVPN would read the line as more than one
        Directive,   // not among the allowed directives, or its arguments are not
        Repeated,    // a directive allowed once, given twice
        // More servers (a list OpenVPN tries in turn) than are taken.
        TooManyRemotes,
        // A line at the top that OpenVPN ignores beside "connection" blocks:
        // a "remote", or a server option after the first block.
        IgnoredBesideConnectionBlocks,
        Block,       // an inline block not allowed, repeated, empty or unclosed
        Missing,     // a required directive or block is absent
        ExclusiveKeys, // keys of the control channel OpenVPN refuses together
    };

    bool accepted() const { return refusal == Refusal::None; }

    Refusal refusal = Refusal::Empty;
    // The directive or block of the first refused line, or the one missing.
    QString refusedName;
    int refusedLine = 0; // 1-based; 0 when no line is to blame

    // Every server OpenVPN tries, in order: the "remote" lines at the top, or
    // the connection blocks' servers when the profile has blocks.
    QList<OpenVpnServer> servers;
    // The first of them: the one OpenVPN tries first.
    QString remoteAddress; // canonical dotted IPv4, or the server's DNS name
    quint16 remotePort = 0;
    QString transport; // "udp" or "tcp", of the first server
    QStringList dnsServers;
};

// The profiles OpenVPN may run with administrator rights: a closed set of
// directives, none of which runs code, names a file or reads from the
// console; servers given as literal IPv4 addresses or DNS names, at most 32,
// either as a list at the top or one in each "connection" block (which holds
// only the directives OpenVPN reads there; beside blocks, no server line at
// the top and no server option after the first block); inline "ca", "cert" and "key", and optionally
// "tls-auth" or "tls-crypt", each holding one PEM block; IPv4 DNS servers.
// Every line is read whole as OpenVPN reads it, into words as OpenVPN reads
// them (quotes, backslashes, comments); the keys of the control channel may
// follow the blocks, as OpenVPN uses them for every block. Pure and
// thread-safe; the block contents are not copied.
RunnableOpenVpnProfile checkRunnableOpenVpnProfile(const QString &text);

// A server's DNS name as a profile may give it: its last label starts with a
// letter, so that no resolver reads it as a number form of an address
// ("10.1", "0x7f000001"), and it is no name of this machine ("localhost").
bool isOpenVpnServerHostName(const QString &text);

// The window's words for a refusal: that the profile is not supported, and
// why, naming the first refused line's directive. Empty when accepted.
QString describeOpenVpnProfileRefusal(const RunnableOpenVpnProfile &profile);

// The directives the check admits, at the top or inside a block ("connection"),
// for tests that read a profile another way.
bool isRunnableOpenVpnDirectiveName(const QString &name, const QString &block = QString());

// The largest profile read, in characters (and, by the service, in bytes).
inline constexpr qsizetype maxRunnableOpenVpnProfileSize = 131072;

// The most servers of a profile ("remote" lines), tried in turn.
inline constexpr int maxRunnableOpenVpnProfileRemotes = 32;

} // namespace corvel
