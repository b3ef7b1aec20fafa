#pragma once

#include "client/connection/xray/xrayrecords.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace corvel {

// "unspecified" when absent, the text itself when allowed, "unrecognized"
// for any other text, "invalid" for every other JSON type.
QString classifySnapshotValue(const QJsonValue &value, const QStringList &allowed);

// The shape of the configuration about to be sent, for diagnostics. Secrets
// appear only as presence, length and a keyed fingerprint.
QJsonObject makeContractSnapshot(const QJsonObject &config, const QString &outerHost, const QString &startedAtUtc,
                                 qint64 startedMonotonicMs, const std::optional<QByteArray> &secretKey,
                                 const QString &referencePeerIpv4);

// Builds the snapshot with this installation's key and the reference server
// of the build, arms the record with it and writes the attempt file.
void buildContractSnapshot(XrayContractRecord &record, const QJsonObject &config, const QString &outerHost,
                           const QString &startedAtUtc, qint64 startedMonotonicMs);

} // namespace corvel
