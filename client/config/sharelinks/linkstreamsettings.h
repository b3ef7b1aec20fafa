#pragma once

#include <QJsonObject>
#include <QString>

#include "client/config/sharelinks/linkquery.h"

// Transport and security parameters of a vless:// or trojan:// link, read
// into the "streamSettings" of an Xray outbound.
namespace corvel {

// The link's "security" item, "none" when absent.
QString linkSecurity(const LinkQuery &query);

// Whether a VLESS user of this security carries a flow.
bool securityCarriesFlow(const QString &security);

QJsonObject streamSettingsFromLink(const LinkQuery &query);

} // namespace corvel
