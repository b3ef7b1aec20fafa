#pragma once

#include <QJsonObject>
#include <QStringList>

#include <memory>

// The client driver's connection commands: a server store of its own and the
// client's connection path (the ConnectionController in front of a
// VpnConnection on a worker thread), as the window drives it.
//   xray-options BASE64JSON  where the Xray protocol's probe asks and what it
//                            trusts: "checkHost", "faviconHost", "traceHost",
//                            "traceAddress", "secondTraceAddress", "caFile",
//                            "recordsFolder", "rulesFile"; "manualLiveness"
//                            true: the liveness watch is ticked by
//                            liveness-tick only
//   openvpn-options BASE64JSON  the same for the OpenVPN protocol's system
//                            tunnel probe; its lifecycle file goes to
//                            "recordsFolder" too; "timeoutMs" shortens
//                            the connection's time-out
//   ikev2-options BASE64JSON  IKEv2 connects through the service's own
//                            connections (no option is read yet)
//   server-add BASE64JSON    stores the server record; "id" holds its id
//   split-sites SITE...      routes only these sites through the tunnel
//   vpn-connect MS           connects to the server stored last and waits up
//                            to MS for Connected or Error
//   vpn-wait MS STATE...     waits up to MS for one of these states (by
//                            name) since the last vpn-connect
//   vpn-disconnect MS        disconnects and waits up to MS for Disconnected
//   liveness-tick MS [SENT [RECEIVED]]  waits up to MS until tun2socks
//                            reported more than SENT bytes sent (and more
//                            than RECEIVED back), then ends one interval of
//                            the liveness watch and waits for its judgement:
//                            "silent", "sent", "received"
// Each reply holds "states" (every state the controller reported, by name),
// "state" (the last one) and "errors" (the protocol errors, by number).
class ConnectionDriver
{
public:
    ConnectionDriver();
    ~ConnectionDriver();

    static bool handles(const QString &command);
    QJsonObject run(const QStringList &words);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
