#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace corvel {

// The profile OpenVPN is handed, so that it dials exactly the addresses the
// kill switch lets through and never resolves a name itself: each server
// named by a DNS name is written once per IPv4 address of its entry in
// `addresses`, with the same port and transport and in the same order (a
// "remote" at the top as that many lines, a "connection" block as that many
// blocks, since a block holds one server). Literal servers and every other
// byte stay as they are. No more than maxRunnableOpenVpnProfileRemotes
// servers come out: each keeps its first address, and further ones follow in
// order while there is room. The profile is one checkRunnableOpenVpnProfile
// accepts; a name without addresses stays as it is written.
QString profileWithLiteralRemotes(const QString &profile, const QHash<QString, QStringList> &addresses);

} // namespace corvel
