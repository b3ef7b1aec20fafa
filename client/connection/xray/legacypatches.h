#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Older configurations name the TLS fingerprint "Mozilla/5.0", which the core
// no longer accepts: it is replaced (in any letter case) in the TLS and
// REALITY settings of every inbound and outbound. True when anything changed.
bool patchLegacyFingerprint(QJsonObject &config, const QString &fingerprint);

// Older configurations listen on a former tunnel address; every inbound whose
// "listen" is exactly that text gets the new one. True when anything changed.
bool patchLegacyInboundListen(QJsonObject &config, const QString &oldAddress, const QString &newAddress);

} // namespace corvel
