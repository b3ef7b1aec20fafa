#include "client/connection/openvpn/literalremoteprofile.h"

#include <QHostAddress>
#include <QList>

#include <algorithm>

#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/openvpnservers.h"
#include "common/openvpn/runnableopenvpnprofile.h"

namespace corvel {

namespace {

// The lines a server is written on: its "remote" alone, or its whole block.
struct ServerLines
{
    int first = 0; // 1-based, as the profile reader numbers them
    int last = 0;
    int remote = 0;
    qsizetype hostStart = 0; // where the host is written on the remote's line
    qsizetype hostLength = 0;
    QStringList addresses; // empty: the server is written as it is
};

// The first and last line of each connection block, in order.
QList<std::pair<int, int>> connectionBlocks(const QString &profile)
{
    QList<std::pair<int, int>> blocks;
    walkOpenVpnProfileLines(profile, [&blocks](const OpenVpnProfileLine &line) {
        if (line.name != openVpnConnectionBlock)
            return true;
        if (line.kind == OpenVpnProfileLine::Kind::BlockStart)
            blocks.append({ line.number, 0 });
        else if (line.kind == OpenVpnProfileLine::Kind::BlockEnd && !blocks.isEmpty())
            blocks.last().second = line.number;
        return true;
    });
    return blocks;
}

// Each server that is to be written with addresses, and which of them: every
// server keeps its first, the rest follow in order while the count allows.
QList<ServerLines> serversToWrite(const QString &profile, const QHash<QString, QStringList> &addresses)
{
    const QList<OpenVpnServer> servers = readOpenVpnServers(profile).servers;
    const QList<std::pair<int, int>> blocks = connectionBlocks(profile);
    qsizetype room = std::max<qsizetype>(0, maxRunnableOpenVpnProfileRemotes - servers.size());
    QList<ServerLines> written;
    for (const OpenVpnServer &server : servers) {
        const QStringList known = addresses.value(server.host);
        if (!QHostAddress(server.host).isNull() || known.isEmpty())
            continue;
        ServerLines lines { server.line, server.line, server.line, server.hostStart, server.hostLength, {} };
        for (const auto &[first, last] : blocks) {
            if (first < server.line && server.line < last) {
                lines.first = first;
                lines.last = last;
            }
        }
        const qsizetype taken = 1 + std::min(room, known.size() - 1);
        room -= taken - 1;
        lines.addresses = known.first(taken);
        written.append(lines);
    }
    return written;
}

// The raw line with its server's name, as written (quotes and backslashes
// included), replaced by the address. A quoted name may touch the words
// around it ("remote "vpn"1194"): a blank keeps the address a word of its own.
QString withAddress(const QString &rawLine, const ServerLines &server, const QString &address)
{
    const qsizetype end = server.hostStart + server.hostLength;
    const bool blankBefore = server.hostStart == 0 || rawLine.at(server.hostStart - 1).isSpace();
    const bool blankAfter = end == rawLine.size() || rawLine.at(end).isSpace();
    const QString word = (blankBefore ? QString() : QStringLiteral(" ")) + address
                         + (blankAfter ? QString() : QStringLiteral(" "));
    return QString(rawLine).replace(server.hostStart, server.hostLength, word);
}

} // namespace

QString profileWithLiteralRemotes(const QString &profile, const QHash<QString, QStringList> &addresses)
{
    const QList<ServerLines> servers = serversToWrite(profile, addresses);
    if (servers.isEmpty())
        return profile;
    // The reader's lines end at each line feed; a carriage return stays with its line.
    const QStringList raw = profile.split(QLatin1Char('\n'));
    QStringList out;
    for (int number = 1; number <= raw.size(); ++number) {
        const auto server = std::find_if(servers.cbegin(), servers.cend(),
                                         [number](const ServerLines &lines) { return lines.first == number; });
        if (server == servers.cend()) {
            out.append(raw.at(number - 1));
            continue;
        }
        for (const QString &address : server->addresses) {
            for (int line = server->first; line <= server->last; ++line) {
                out.append(line == server->remote ? withAddress(raw.at(line - 1), *server, address)
                                                  : raw.at(line - 1));
            }
        }
        number = server->last;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace corvel
