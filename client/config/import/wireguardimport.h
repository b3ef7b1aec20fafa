#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Whether the record's default container or any of its containers is of the
// WireGuard family, which this platform does not run.
bool hasWireGuardFamilyContainer(const QJsonObject &record);

// The record with CorvelWG obfuscation defaults in its first container's
// client part.
QJsonObject processNativeWireGuardConfig(const QJsonObject &record);

// The special-junk tag that makes the first packet look like a DNS answer.
QString wireGuardDnsJunkTag();

} // namespace corvel
