/*
 * Builds the n-th import text from a repeating cycle of six kinds: two sorts of key, two sorts of
 * link, an OpenVPN profile and gateway JSON. The number goes into the host, the credentials or the
 * name, so neighbouring inputs of one kind differ. No state is kept between calls.
 */
#pragma once

#include "common/vpnkey/vpnkey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The n-th of a mix of keys, links and files such as users bring: each one
// distinct, so that no import is refused as a duplicate.
inline QString mixedImportInput(int n)
{
    // n = 251 gives 1 and 2 as the last two parts. Hosts repeat after 250 * 250 = 62500 numbers;
    // the OpenVPN case below has nothing else that varies.
    const QString host = QStringLiteral("198.51.%1.%2").arg(n / 250 % 250).arg(n % 250 + 1);
    const QString tag = QString::number(n);
    switch (n % 6) {
    case 0:
        return corvel::exportVpnKey(QJsonObject{
            {"hostName", host}, {"userName", "root"}, {"password", "pw" + tag}, {"port", 22},
            {"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}}}}, {"defaultContainer", "corvel-xray"}});
    case 1:
        return "vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@" + host
               + ":443?type=tcp&security=reality&sni=example.com&fp=chrome&pbk=abc&sid=ab12#Link%20" + tag;
    case 2:
        return "ss://" + QString::fromLatin1(QByteArray("aes-256-gcm:pw" + tag.toUtf8()).toBase64(QByteArray::Base64UrlEncoding))
               + "@" + host + ":8388#Shadow" + tag;
    case 3:
        return "client\ndev tun\nremote " + host + " 1194\ndhcp-option DNS 10.0.0.1\n<ca>\n" + QString(1500, 'c')
               + "\n</ca>\n";
    case 4:
        return QString::fromUtf8(QJsonDocument(QJsonObject{
            {"config_version", 2}, {"name", "Premium " + tag},
            {"api_config", QJsonObject{{"service_type", "corvel-premium"}, {"service_protocol", "vless"}}},
            {"auth_data", QJsonObject{{"api_key", "key-" + tag}}}}).toJson());
    default:
        return corvel::exportVpnKey(QJsonObject{
            {"hostName", host}, {"containers", QJsonArray{QJsonObject{{"container", "corvel-openvpn"}}}},
            {"defaultContainer", "corvel-openvpn"}, {"description", "Shared " + tag}});
    }
}
