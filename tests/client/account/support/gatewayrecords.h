#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "common/vpnkey/vpnkey.h"

// Gateway server records and the configurations the gateway issues, as the
// tests of the account core store and serve them.
namespace gatewayrecords {

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QJsonObject xrayContainer()
{
    return {{"container", "corvel-xray"}, {"xray", QJsonObject{{"last_config", compact({{"outbounds", QJsonArray()}})}}}};
}

// A stored premium record: protocol, its country's offer and one container.
inline QJsonObject premiumRecord(const QString &protocol, const QJsonArray &availableCountries = {})
{
    QJsonObject apiConfig{{"service_type", "corvel-premium"},
                          {"service_protocol", protocol},
                          {"user_country_code", "DE"},
                          {"server_country_code", "NL"},
                          {"vpn_key", "vpn://stored-key"}};
    if (!availableCountries.isEmpty())
        apiConfig.insert("available_countries", availableCountries);
    return {{"config_version", 2},
            {"name", "Premium"},
            {"description", "Gateway premium"},
            {"hostName", "nl.gw.example"},
            {"dns1", "10.0.0.1"},
            {"dns2", "10.0.0.2"},
            {"crc", 4242},
            {"api_config", apiConfig},
            {"auth_data", QJsonObject{{"api_key", "key-1"}}},
            {"containers", QJsonArray{xrayContainer()}},
            {"defaultContainer", "corvel-xray"}};
}

inline QJsonObject withApiConfig(QJsonObject record, const QString &key, const QJsonValue &value)
{
    QJsonObject apiConfig = record.value("api_config").toObject();
    apiConfig.insert(key, value);
    record.insert("api_config", apiConfig);
    return record;
}

// The configuration the gateway issues for a protocol: "cwg" carries its
// interface values in "last_config" and the private key's placeholder.
inline QJsonObject issuedConfig(const QString &protocol, int configVersion = 2)
{
    QJsonObject container = xrayContainer();
    if (protocol == QLatin1String("cwg")) {
        const QJsonObject lastConfig{{"Jc", "4"}, {"Jmin", ""}, {"H1", "1234"}, {"S1", 15},
                                     {"DisableCookies", "on"}, {"I5", QJsonValue::Null}, {"Other", "x"},
                                     {"config", "[Interface]\nPrivateKey = $WIREGUARD_CLIENT_PRIVATE_KEY\n"}};
        container = {{"container", "corvel-cwg"},
                     {"cwg", QJsonObject{{"last_config", compact(lastConfig)}, {"port", "55424"}, {"Jc", "9"}}}};
    }
    return {{"config_version", configVersion},
            {"name", "Issued"},
            {"description", "Issued by the gateway"},
            {"hostName", "fresh.gw.example"},
            {"containers", QJsonArray{container}},
            {"defaultContainer", container.value("container")},
            {"api_config", QJsonObject{{"server_country_code", "NL"},
                                       {"public_key", QJsonObject{{"expires_at", "2030-01-01T00:00:00Z"}}}}}};
}

// The "config" text of a reply: a compressed "vpn://" key, or the plain
// JSON text in URL-safe Base64 without a prefix.
inline QString configText(const QJsonObject &config, bool compressed)
{
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    if (compressed)
        return corvel::encodeVpnKey(json, corvel::VpnKeyForm::Export);
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

inline QByteArray configReply(const QJsonObject &config, bool compressed = true)
{
    return QJsonDocument(QJsonObject{{"config", configText(config, compressed)},
                                     {"service_info", QJsonObject{{"is_renewal_available", true}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace gatewayrecords
