/*
 * Builds the JSON server records that tests put into the repositories. Container builders make one
 * container object with its client document, and record builders wrap it, through one shared
 * helper, into a self-hosted, native or gateway record. Called without a container, the gateway
 * and self-hosted builders return a record with no container keys at all, which stands for a
 * server with nothing installed.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "common/model/servercredentials.h"

// Stored server records of every kind, as the repository keeps them.
namespace records {

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QJsonObject openVpnContainer(bool thirdParty = false)
{
    // A profile the service runs: the connection refuses any other.
    const QString pem = QStringLiteral("-----BEGIN %1-----\nQUJD\n-----END %1-----\n");
    const QString profile = QStringLiteral("client\ndev tun\nremote 203.0.113.5 1194 udp\ndhcp-option DNS $PRIMARY_DNS\n")
                            + QStringLiteral("<ca>\n%1</ca>\n<cert>\n%2</cert>\n<key>\n%3</key>\n")
                                  .arg(pem.arg("CERTIFICATE"), pem.arg("CERTIFICATE"), pem.arg("PRIVATE KEY"));
    // The client document is stored as a string of JSON inside the outer JSON, not as a nested
    // object, so a reader has to parse twice to reach the profile text.
    QJsonObject protocol{{"last_config", compact({{"config", profile}, {"clientId", "client-1"}})}};
    if (thirdParty)
        protocol.insert("isThirdPartyConfig", true);
    return {{"container", "corvel-openvpn"}, {"openvpn", protocol}};
}

// With `userId`, the server's VLESS user: a key is imported only with one
// whose id is a UUID.
inline QJsonObject xrayDocument(const QString &security, const QString &userId = {})
{
    QJsonObject server{{"address", "203.0.113.7"}, {"port", 443}};
    if (!userId.isEmpty())
        server.insert("users", QJsonArray{QJsonObject{{"id", userId}, {"encryption", "none"}}});
    const QJsonObject vless{{"protocol", "vless"},
                            {"settings", QJsonObject{{"vnext", QJsonArray{server}}}},
                            {"streamSettings", QJsonObject{{"network", "tcp"}, {"security", security}}}};
    // The VLESS outbound comes first, so a test can reach it as outbounds[0]; the freedom outbound
    // follows it.
    return {{"outbounds", QJsonArray{vless, QJsonObject{{"protocol", "freedom"}}}}};
}

inline QJsonObject xrayContainer(const QString &security, bool thirdParty = false)
{
    QJsonObject protocol{{"last_config", compact(xrayDocument(security))}};
    if (thirdParty)
        protocol.insert("isThirdPartyConfig", true);
    return {{"container", "corvel-xray"}, {"xray", protocol}};
}

// An Xray container a key can carry into an import.
inline QJsonObject importableXrayContainer(const QString &security)
{
    return {{"container", "corvel-xray"},
            {"xray", QJsonObject{{"last_config", compact(xrayDocument(security, "6f1c2b4e-4a57-4d2a-9b1e-7c3d5e9f0a11"))}}}};
}

inline QJsonObject withContainer(QJsonObject record, const QJsonObject &container)
{
    // Replaces whatever containers the record had: the list holds just this one and the default is
    // named from it, so the two cannot disagree. The record is taken by value, so the caller's
    // object stays as it was.
    record.insert("containers", QJsonArray{container});
    record.insert("defaultContainer", container.value("container"));
    return record;
}

inline QJsonObject gateway(const QJsonObject &container = {})
{
    // The second DNS value is not an IP address, so code that reads this record meets one
    // well-formed and one malformed server.
    QJsonObject record{{"config_version", 2}, {"api_config", QJsonObject{{"service_type", "corvel-free"}}},
                       {"hostName", "gw.example"}, {"description", "Gateway"}, {"dns1", "10.10.0.1"}, {"dns2", "bad"}};
    return container.isEmpty() ? record : withContainer(record, container);
}

inline QJsonObject selfHosted(const QJsonObject &container = {})
{
    QJsonObject record{{"hostName", "203.0.113.5"}, {"description", "Mine"}, {"userName", "root"},
                       {"password", "pw"}, {"port", 22}};
    return container.isEmpty() ? record : withContainer(record, container);
}

// A self-hosted record that reaches the server with these credentials.
inline QJsonObject selfHostedAt(const corvel::ServerCredentials &credentials)
{
    // Starts from the default record and overwrites its four connection values, so the description
    // stays "Mine".
    QJsonObject record = selfHosted();
    record.insert("hostName", credentials.hostName);
    record.insert("userName", credentials.userName);
    record.insert("password", credentials.secretData);
    record.insert("port", credentials.port);
    return record;
}

inline QJsonObject native(const QJsonObject &container)
{
    return withContainer({{"hostName", "203.0.113.6"}, {"description", "Native"}}, container);
}

inline QJsonObject legacy()
{
    return {{"config_version", 1}, {"hostName", "old.example"}};
}

} // namespace records
