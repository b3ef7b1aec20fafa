#pragma once

#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/openvpnservers.h"
#include "common/openvpn/runnableopenvpnprofile.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace corvel {

// What a profile that passed the check connects to: every server OpenVPN
// tries, as it reads the profile, and the first of them.
struct OpenVpnProfileSummary
{
    QString remoteAddress;
    quint16 remotePort = 0;
    QString dnsServer;
    QList<OpenVpnServer> servers;
};

// The one command line the client's OpenVPN protocol builds, bound to the
// owned adapter: configuration path, management on a Unix socket in the
// form the client makes ("--management <path> unix"), the owned adapter's
// TUN link, and optionally the route delay.
bool validateOpenVpnLaunchArguments(const QStringList &arguments, const QString &adapterLink);

// A client profile of the shapes the service runs with administrator rights
// (the client's own check of runnable profiles: a closed set of directives,
// every line read whole as OpenVPN reads it). Pure: no log, no reason, only
// the answer. The summary, when given, is cleared first and filled only on
// success with the server and the first DNS server.
bool validateOpenVpnConfig(const QString &config, OpenVpnProfileSummary *summary = nullptr);

// Exactly one "-----BEGIN <label>-----" line and one END line after it, with
// something between.
bool hasSinglePemBlock(const QString &content, const QString &label);

} // namespace corvel
