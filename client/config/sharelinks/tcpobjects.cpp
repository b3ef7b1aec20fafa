/*
 * Serializes the TCP disguise header and the HTTP messages it imitates. Each method compares its
 * members with a fresh default object, and the header nests the JSON of its request and response.
 */
#include "client/config/sharelinks/tcpobjects.h"

#include "client/config/sharelinks/jsonconverters.h"
#include "client/config/sharelinks/jsonwriter_p.h"

namespace corvel {

QJsonObject HttpRequestObject::toJson() const
{
    const HttpRequestObject d;
    return ChangedMembersWriter()
        .add("version", version, d.version)
        .add("method", method, d.method)
        .add("path", path, d.path, stringListToJson(path))
        .add("headers", headers, d.headers, headerMapToJson(headers))
        .object();
}

QJsonObject HttpResponseObject::toJson() const
{
    const HttpResponseObject d;
    return ChangedMembersWriter()
        .add("version", version, d.version)
        .add("status", status, d.status)
        .add("reason", reason, d.reason)
        .add("headers", headers, d.headers, headerMapToJson(headers))
        .object();
}

QJsonObject TcpHeaderObject::toJson() const
{
    const TcpHeaderObject d;
    QJsonObject object = ChangedMembersWriter()
                             .add("request", request, d.request, request.toJson())
                             .add("response", response, d.response, response.toJson())
                             .object();
    // Inserted outside the writer so that it appears even at its default: an untouched header
    // gives {"type": "none"} rather than {}.
    object.insert(QStringLiteral("type"), type);
    return object;
}

} // namespace corvel
