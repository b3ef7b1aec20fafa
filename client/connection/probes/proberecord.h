#pragma once

#include <QJsonObject>
#include <QSslConfiguration>
#include <QString>

namespace corvel {

struct KyProbeOptions;

// Writes a probe's record as "<prefix>-last-check.json", and also as
// "-last-failure.json" when not reachable and "-last-cancelled.json" when
// cancelled, each file whole or not at all. A failed write is silent: the
// record is a diagnostic, never the result.
void writeProbeRecord(const QString &folder, const QString &prefix, const QJsonObject &record);

// The folder the options name, or the application's writable data folder.
QString probeRecordFolder(const KyProbeOptions &options);

// The system's trusted roots plus the extra ones the options name.
QSslConfiguration probeTlsConfiguration(const KyProbeOptions &options);

// "checkedUTC": now, UTC, ISO 8601 with milliseconds.
QString probeCheckedUtc();

} // namespace corvel
