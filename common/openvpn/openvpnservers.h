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
};

// The servers of a profile in the order OpenVPN tries them. With
// "connection" blocks they are the blocks' alone: OpenVPN then ignores every
// "remote" at the top, and every server option at the top after the first
// block. A block starts from the server options written at the top before
// it. Such lines, and a server written as a number form of an IPv4 address,
// make the profile ambiguous: the reader names the first and the profile is
// refused, rather than read one way here and another way by OpenVPN. The
// servers are still those OpenVPN would try, the number forms left out.
struct OpenVpnServerList
{
    enum class Conflict {
        None,
        IgnoredBesideConnectionBlocks, // a top-level line OpenVPN ignores
        NumberFormHost,                // "remote 010.0.0.1", "remote 10.1", ...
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

// "udp" or "tcp" for a transport text of "proto" or "remote".
QString openVpnTransportOf(const QString &text);

} // namespace corvel
