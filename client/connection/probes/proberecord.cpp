/*
 * Holds what both probes share: the naming of their record files, the folder, the TLS settings and
 * the time stamp.
 */
#include "client/connection/probes/proberecord.h"

#include <QDateTime>
#include <QStandardPaths>

#include "client/connection/probes/probeendpoints.h"
#include "common/records/jsonobjectfile.h"

namespace corvel {

void writeProbeRecord(const QString &folder, const QString &prefix, const QJsonObject &record)
{
    // Each check replaces this file, while the failure and cancelled files keep their last case
    // until the next one of that kind. Both probes record a cancel as not reachable, so it goes
    // into all three.
    writeJsonObjectFile(folder, prefix + QStringLiteral("-last-check.json"), record);
    if (!record.value(QStringLiteral("reachable")).toBool())
        writeJsonObjectFile(folder, prefix + QStringLiteral("-last-failure.json"), record);
    if (record.value(QStringLiteral("cancelled")).toBool())
        writeJsonObjectFile(folder, prefix + QStringLiteral("-last-cancelled.json"), record);
}

QString probeRecordFolder(const KyProbeOptions &options)
{
    if (!options.recordFolder.isEmpty())
        return options.recordFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QSslConfiguration probeTlsConfiguration(const KyProbeOptions &options)
{
    // A copy: the extra roots are added to this configuration only, not to the application's
    // default.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!options.extraCaCertificates.isEmpty())
        configuration.addCaCertificates(options.extraCaCertificates);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

QString probeCheckedUtc()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace corvel
