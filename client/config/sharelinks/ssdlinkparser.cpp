#include "client/config/sharelinks/ssdlinkparser.h"

#include <QJsonArray>
#include <QObject>

#include <cmath>
#include <optional>

#include "common/core/startupconstants.h"
#include "client/config/sharelinks/linkhost.h"
#include "client/config/sharelinks/shadowsocksserver.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "common/utils/utils.h"

namespace corvel {

namespace {

// A JSON null counts as missing, the same as an absent member.
bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// Accepts whole JSON numbers from 0 to 65535. 8388 passes; 8388.5, 70000 and the string "8388"
// give nullopt. No message is added here, because readGroup treats the failure as an error and
// readServer treats it as a reason to fall back.
std::optional<int> portOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, since converting a double that does not fit into int
    // is undefined behavior.
    if (number != std::floor(number) || number < 0 || number > 65535)
        return std::nullopt;
    return int(number);
}

// The group members shared by every server.
struct SsdGroup
{
    QString airport;
    // Used for each server whose own port is missing or not valid.
    int port = 0;
    QString encryption;
    QString password;
    QJsonArray servers;
};

// Checks one required member; the message names it on failure.
bool requireMember(const QJsonObject &root, const QString &name, QStringList &messages)
{
    if (isPresent(root.value(name)))
        return true;
    messages << QObject::tr("Invalid ssd link: json: field %1 must exist").arg(name);
    return false;
}

// Adds exactly one message on failure, either for a missing member or for a wrong type, and leaves
// out unchanged.
bool requireString(const QJsonObject &root, const QString &name, QString &out, QStringList &messages)
{
    if (!requireMember(root, name, messages))
        return false;
    if (!root.value(name).isString()) {
        messages << QObject::tr("Invalid ssd link: json: field %1 must be of type 'string'").arg(name);
        return false;
    }
    out = root.value(name).toString();
    return true;
}

// Stops at the first bad member, so a broken group yields one message even if several members are
// wrong.
std::optional<SsdGroup> readGroup(const QJsonObject &root, QString &groupName, QStringList &messages)
{
    SsdGroup group;
    if (!requireString(root, QStringLiteral("airport"), group.airport, messages))
        return std::nullopt;
    // Set before the remaining checks, so the caller knows the group's name even when a later
    // member makes the parse fail.
    groupName = group.airport;

    if (!requireMember(root, QStringLiteral("port"), messages))
        return std::nullopt;
    const std::optional<int> port = portOf(root.value(QStringLiteral("port")));
    if (!port) {
        messages << QObject::tr("Invalid ssd link: json: field %1 must be valid port number")
                        .arg(QStringLiteral("port"));
        return std::nullopt;
    }
    group.port = *port;

    if (!requireString(root, QStringLiteral("encryption"), group.encryption, messages))
        return std::nullopt;
    // Compared in lower case so that "RC4-MD5" is refused as well; the spelling passed on to the
    // servers stays as the link wrote it.
    if (group.encryption.toLower() == QLatin1String("rc4-md5")) {
        messages << QObject::tr("Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core");
        return std::nullopt;
    }
    if (!requireString(root, QStringLiteral("password"), group.password, messages))
        return std::nullopt;

    if (!requireMember(root, QStringLiteral("servers"), messages))
        return std::nullopt;
    if (!root.value(QStringLiteral("servers")).isArray()) {
        messages << QObject::tr("Invalid ssd link: json: field %1 must be an array").arg(QStringLiteral("servers"));
        return std::nullopt;
    }
    group.servers = root.value(QStringLiteral("servers")).toArray();
    return group;
}

std::optional<QPair<QString, QJsonObject>> readServer(const SsdGroup &group, const QJsonValue &entry,
                                                      QStringList &messages)
{
    if (!entry.isObject()) {
        messages << QObject::tr("Skipping invalid ssd server: server must be an object");
        return std::nullopt;
    }
    const QJsonObject object = entry.toObject();
    const QString serverKey = QStringLiteral("server");
    if (!object.contains(serverKey)) {
        messages << QObject::tr("Skipping invalid ssd server: missing required field %1").arg(serverKey);
        return std::nullopt;
    }
    if (!object.value(serverKey).isString()) {
        messages << QObject::tr("Skipping invalid ssd server: field %1 should be of type 'string'").arg(serverKey);
        return std::nullopt;
    }

    ShadowsocksServer server;
    server.address = object.value(serverKey).toString();
    if (QString reason; !isAcceptedServerAddress(server.address, reason)) {
        messages << reason;
        return std::nullopt;
    }
    // An unusable port is replaced without a message: with group port 8388, an entry whose port is
    // "443" in quotes gets 8388.
    server.port = portOf(object.value(QStringLiteral("port"))).value_or(group.port);
    server.method = group.encryption;
    server.password = group.password;

    const QJsonValue remarksValue = object.value(QStringLiteral("remarks"));
    // Without a remark the address and port name the server, using the port after the fallback
    // above. An empty string is still a remark and is kept.
    const QString remarks = remarksValue.isString()
                                ? remarksValue.toString()
                                : QStringLiteral("%1:%2").arg(server.address, QString::number(server.port));
    const QJsonValue ratioValue = object.value(QStringLiteral("ratio"));
    // -1 marks an unset ratio, both for a value that is not a number and for a literal -1 in the
    // link; either way the rate shown is 1.
    double ratio = ratioValue.isDouble() ? ratioValue.toDouble() : -1;
    if (ratio == -1)
        ratio = 1;

    // One multi-argument arg(): a "%1" inside a group name or remark stays text.
    // As a double argument formats by default: six significant digits.
    const QString rate = QStringLiteral("%1").arg(ratio);
    const QString name = share_links::ssdServerNamePattern.arg(group.airport, remarks, rate);
    return qMakePair(name, buildShadowsocksClientConfig(server));
}

} // namespace

QList<QPair<QString, QJsonObject>> parseSsdLink(const QString &uri, QString &groupName, QStringList &messages)
{
    const QString prefix = QStringLiteral("ssd://");
    if (!uri.startsWith(prefix)) {
        messages << QObject::tr("Invalid ssd link: should begin with ssd://");
        return {};
    }
    const QByteArray json = Utils::fromBase64Url(uri.mid(prefix.size())).toUtf8();
    // Empty text is the sign of failed decoding here, so a link with nothing after the prefix is
    // reported the same way.
    if (json.isEmpty()) {
        messages << QObject::tr("Invalid ssd link: base64 parse failed");
        return {};
    }
    const QString text = QString::fromUtf8(json);
    // verifyJsonString gives an empty string for valid JSON, so text in its result means the parse
    // failed.
    if (!Utils::verifyJsonString(text).isEmpty()) {
        messages << QObject::tr("Invalid ssd link: json parse failed");
        return {};
    }

    const std::optional<SsdGroup> group = readGroup(Utils::jsonFromString(text), groupName, messages);
    if (!group)
        return {};

    QList<QPair<QString, QJsonObject>> result;
    // An empty server list is no error: the result is then empty and no message is added.
    for (const QJsonValue &entry : group->servers) {
        if (const auto server = readServer(*group, entry, messages))
            result.append(*server);
    }
    return result;
}

} // namespace corvel
