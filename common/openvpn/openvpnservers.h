#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace corvel {

// One server OpenVPN tries, as it reads the profile.
struct OpenVpnServer
{
    QString host;      // as written: a dotted IPv4 address or a DNS name
    quint16 port = 0;  // 0 when the line names none
    QString transport; // "udp" or "tcp"
    int line = 0;      // 1-based line of its "remote"
    // Where the host is written on that line, quotes and backslashes
    // included, so that it can be written over.
    qsizetype hostStart = 0;
    qsizetype hostLength = 0;
};

// The servers of a profile in the order OpenVPN tries them, each line read
// into words as OpenVPN reads it (quotes, backslashes, comments). With
// "connection" blocks they are the blocks' alone: OpenVPN then ignores every
// "remote" at the top, and every server option at the top after the first
// block, while the keys of the control channel ("tls-auth", "tls-crypt",
// "key-direction") serve every block wherever they are written. A block
// starts from the server options written at the top before it. A block
// with keys of its own uses those alone, any other the top's. Lines OpenVPN
// ignores, a line it cannot read, keys it refuses together, a server written
// as a number form of an IPv4 address and a server it cannot reach make the
// profile ambiguous: the reader names the first and the profile is refused,
// rather than read one way here and another way by OpenVPN. The servers are still those OpenVPN
// would try, the refused ones left out.
struct OpenVpnServerList
{
    enum class Conflict {
        None,
        IgnoredBesideConnectionBlocks, // a top-level line OpenVPN ignores
        NumberFormHost,                // "remote 010.0.0.1", "remote 10.1", ...
        Unreadable,     // a quote never closed, a backslash OpenVPN refuses: it runs no part of the profile
        UnusableServer, // a "remote" whose host is no name or address, or with words OpenVPN refuses
        // Keys of the control channel OpenVPN refuses together for one
        // server ("tls-auth" and "tls-crypt"; "tls-crypt-v2" and either in
        // client mode): it runs no part of the profile.
        ExclusiveKeys,
    };

    bool isClear() const { return conflict == Conflict::None; }

    QList<OpenVpnServer> servers;
    Conflict conflict = Conflict::None;
    QString conflictName; // the directive or block of the line to blame
    int conflictLine = 0;
    bool hasConnectionBlocks = false;
};

OpenVpnServerList readOpenVpnServers(QStringView text);

// The server options OpenVPN reads per server: at the top after a
// "connection" block it ignores them.
bool isOpenVpnServerOption(const QString &name);

// The keys of the control channel: at the top after a "connection" block
// OpenVPN says it ignores them, yet uses them for every block.
bool isOpenVpnEveryBlockOption(const QString &name);

// A host a resolver can take: an IP address, or a name of letters, digits,
// dots, hyphens and underscores (no blank, quote or other character a word
// of the profile may hold).
bool isOpenVpnHostText(const QString &host);

// "udp" or "tcp" for a transport text of "proto" or "remote".
QString openVpnTransportOf(const QString &text);

} // namespace corvel
