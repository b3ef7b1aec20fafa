#include "client/config/import/importcontroller.h"

#include "client/config/import/outsidedocument.h"
#include "client/config/import/systemrecordcheck.h"
#include "client/config/import/wireguardimport.h"
#include "common/model/apiv2serverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/settings/secureserversrepository.h"

#include <QDebug>
#include <QJsonDocument>

namespace corvel {

namespace {

// What a gateway record says, independent of where and how it was stored.
QJsonObject comparableGatewayRecord(QJsonObject record)
{
    record.remove("crc");
    return ApiV2ServerConfig::fromJson(record).toJson();
}

// The text the record was extracted from; empty when it was not recorded.
QString importedFrom(const QJsonObject &record)
{
    return record.value("api_config").toObject().value("vpn_key").toString();
}

// A stored gateway record with the same checksum is the same import when it
// came from the same text or still says the same.
bool isSameGatewayImport(const QJsonObject &stored, const QJsonObject &incoming)
{
    const QString source = importedFrom(incoming);
    if (!source.isEmpty() && source == importedFrom(stored))
        return true;
    return comparableGatewayRecord(stored) == comparableGatewayRecord(incoming);
}

} // namespace

ImportController::ImportController(SecureServersRepository *serversRepository,
                                   SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent)
    , m_serversRepository(serversRepository)
    , m_appSettingsRepository(appSettingsRepository)
    , m_extractor([serversRepository] {
        return serversRepository ? serversRepository->nextAvailableServerName() : QString();
    })
{
}

ExtractedConfig ImportController::extractConfigFromData(const QString &data, const QString &configFileName) const
{
    return m_extractor.extractFromData(data, configFileName);
}

ExtractedConfig ImportController::extractConfigFromQr(const QByteArray &data) const
{
    return m_extractor.extractFromQr(data);
}

ExtractedConfig ImportController::extractConfigFromQrSeries(const QrChunkSeries &series) const
{
    return m_extractor.extractFromQrSeries(series);
}

QJsonObject ImportController::processNativeWireGuardConfig(const QJsonObject &config) const
{
    return corvel::processNativeWireGuardConfig(config);
}

void ImportController::importConfig(const QJsonObject &config)
{
    // Callers may hand over records that never went through the extraction;
    // the checksum below writes the record in its indented form.
    if (!isWithinImportBounds(config)) {
        qDebug() << "Failed to import profile";
        emit importErrorOccurred(ErrorCode::ImportInvalidConfigError, false);
        return;
    }
    // A gateway key that names no service (say, one with only its account
    // data) is no server: stored, it would be a record with nothing to
    // connect to, and no checksum could ever find it again.
    if (!isStorableRecord(config)) {
        qDebug() << "Failed to import profile";
        emit importErrorOccurred(ErrorCode::ImportInvalidConfigError, false);
        return;
    }
    if (isGatewayKeyRecord(config)) {
        const quint16 crc = qChecksum(QJsonDocument(config).toJson(QJsonDocument::Indented));
        if (isGatewayRecordStored(config, crc)) {
            emit importErrorOccurred(ErrorCode::ApiConfigAlreadyAdded, true);
            return;
        }
        QJsonObject withCrc = config;
        withCrc.insert("crc", int(crc));
        storeServer(withCrc);
        return;
    }
    storeServer(config);
}

void ImportController::storeServer(const QJsonObject &record)
{
    if (!m_serversRepository) {
        emit importErrorOccurred(ErrorCode::InternalError, false);
        return;
    }
    const ServerConfigType kind = getConfigType(record);
    const QString id = m_serversRepository->addServer(QString(), record, kind);
    // The repository may refuse the record or fail to store it; only a
    // stored record is a finished import.
    if (m_serversRepository->serverConfigType(id) != kind) {
        emit importErrorOccurred(ErrorCode::InternalError, false);
        return;
    }
    emit importFinished();
}

bool ImportController::isGatewayRecordStored(const QJsonObject &record, quint16 crc) const
{
    if (!m_serversRepository)
        return false;
    // A 16-bit checksum matches by chance now and then: compare the records
    // themselves before calling it a duplicate.
    const QStringList ids = m_serversRepository->gatewayServersWithCrc(crc);
    for (const QString &id : ids) {
        const auto stored = m_serversRepository->apiV2Server(id);
        if (!stored || stored->crc != crc)
            continue;
        if (isSameGatewayImport(stored->toJson(), record))
            return true;
    }
    return false;
}

} // namespace corvel
