#pragma once

#include <QJsonObject>
#include <QString>

#include "client/config/sharelinks/linkquery.h"

// Transport and security parameters of a vless:// or trojan:// link, read
// into the "streamSettings" of an Xray outbound.
namespace corvel {

// The link's "security" item, fallback when absent.
QString linkSecurity(const LinkQuery &query, const QString &fallback = QStringLiteral("none"));

// Whether a VLESS user of this security carries a flow.
bool securityCarriesFlow(const QString &security);

// defaultSecurity stands for a missing "security" item.
QJsonObject streamSettingsFromLink(const LinkQuery &query, const QString &defaultSecurity = QStringLiteral("none"));

} // namespace corvel
