/*
 * Serializes the socket options and the mKCP, WebSocket, HTTP and QUIC transport settings. All
 * methods follow one pattern: build a default object, offer each member to the writer together
 * with its default, and take the finished object. Members that are not plain values also pass a
 * ready-made JSON form.
 */
#include "client/config/sharelinks/transportobjects.h"

#include "client/config/sharelinks/jsonconverters.h"
#include "client/config/sharelinks/jsonwriter_p.h"

namespace corvel {

QJsonObject SockoptObject::toJson() const
{
    const SockoptObject d;
    return ChangedMembersWriter()
        .add("mark", mark, d.mark)
        .add("tcpFastOpen", tcpFastOpen, d.tcpFastOpen)
        .add("tproxy", tproxy, d.tproxy)
        .add("tcpKeepAliveInterval", tcpKeepAliveInterval, d.tcpKeepAliveInterval)
        .object();
}

// If mtu alone was changed, the result holds mtu alone, and the receiver supplies the other
// values.
QJsonObject KcpObject::toJson() const
{
    const KcpObject d;
    return ChangedMembersWriter()
        .add("mtu", mtu, d.mtu)
        .add("tti", tti, d.tti)
        .add("uplinkCapacity", uplinkCapacity, d.uplinkCapacity)
        .add("downlinkCapacity", downlinkCapacity, d.downlinkCapacity)
        .add("congestion", congestion, d.congestion)
        .add("readBufferSize", readBufferSize, d.readBufferSize)
        .add("writeBufferSize", writeBufferSize, d.writeBufferSize)
        .add("seed", seed, d.seed)
        .add("header", header, d.header, headerTypeToJson(header))
        .object();
}

// Headers go through stringMapToJson here, while HttpObject uses headerMapToJson, so the header
// format is chosen per transport.
QJsonObject WebSocketObject::toJson() const
{
    const WebSocketObject d;
    return ChangedMembersWriter()
        .add("path", path, d.path)
        .add("headers", headers, d.headers, stringMapToJson(headers))
        .add("maxEarlyData", maxEarlyData, d.maxEarlyData)
        .add("useBrowserForwarding", useBrowserForwarding, d.useBrowserForwarding)
        .add("earlyDataHeaderName", earlyDataHeaderName, d.earlyDataHeaderName)
        .object();
}

QJsonObject HttpObject::toJson() const
{
    const HttpObject d;
    return ChangedMembersWriter()
        .add("host", host, d.host, stringListToJson(host))
        .add("path", path, d.path)
        .add("method", method, d.method)
        .add("headers", headers, d.headers, headerMapToJson(headers))
        .object();
}

QJsonObject QuicObject::toJson() const
{
    // The baseline is built from the member initializers, so a changed default takes effect here
    // without an edit.
    const QuicObject d;
    return ChangedMembersWriter()
        .add("security", security, d.security)
        .add("key", key, d.key)
        .add("header", header, d.header, headerTypeToJson(header))
        .object();
}

} // namespace corvel
