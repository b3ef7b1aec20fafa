#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

// Process-wide constants, built before main.
namespace corvel {

namespace update {
// The self-update's manifest; the host is a setting of the build (KY_UPDATE_HOST).
inline const QUrl updateManifestUrl(QStringLiteral("https://" KY_UPDATE_HOST "/updates/windows-x64.json"));
} // namespace update

namespace xray_defaults {
// The local SOCKS inbound of client configurations.
inline const QString localAddress = QStringLiteral("127.0.0.1");
inline const QString inboundProtocol = QStringLiteral("socks");
// The TUN interface that the service creates and tun2socks opens as "tun://tun2".
inline const QString tunnelInterfaceName = QStringLiteral("tun2");
} // namespace xray_defaults

namespace share_links {
// Server names of ssd:// subscriptions: airport, server name, rate.
inline const QString ssdServerNamePattern = QStringLiteral("%1 - %2 (rate %3)");
// vmess:// URI form: flag values that mean off, and the known stream networks.
inline const QStringList falsyWords = { QStringLiteral("false"), QStringLiteral("False"), QStringLiteral("No"),
                                        QStringLiteral("Off"), QStringLiteral("0") };
inline const QStringList streamNetworks = { QStringLiteral("tcp"), QStringLiteral("http"), QStringLiteral("ws"),
                                            QStringLiteral("kcp"), QStringLiteral("quic"), QStringLiteral("grpc") };
} // namespace share_links

namespace installer_options {
// The client options the installer's session launcher passes.
inline const QString launch = QStringLiteral("ky-installer-launch");
inline const QString language = QStringLiteral("ky-installer-language");
// The languages the installer may choose, exact and case-sensitive.
inline const QStringList languages = {
    QStringLiteral("system"), QStringLiteral("zh"), QStringLiteral("zh-Hant"), QStringLiteral("en"),
    QStringLiteral("ar"),     QStringLiteral("de"), QStringLiteral("es"),      QStringLiteral("fa"),
    QStringLiteral("fr"),     QStringLiteral("hi"), QStringLiteral("id"),      QStringLiteral("ja"),
    QStringLiteral("ko"),     QStringLiteral("pt"), QStringLiteral("ru"),      QStringLiteral("th"),
    QStringLiteral("tr"),     QStringLiteral("vi"),
};
} // namespace installer_options

namespace vpn_key {
// Put in front of a gateway record's compressed payload in place of its length.
inline const QByteArray gatewayKeyHeader = QByteArray::fromHex("000000ff");
} // namespace vpn_key

namespace tproxy_validation {
inline const QRegularExpression emailPattern(QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})")));
inline const QRegularExpression secretPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
inline const QRegularExpression hostLabelPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]([a-z0-9.-]*[a-z0-9])?")));
} // namespace tproxy_validation

} // namespace corvel
