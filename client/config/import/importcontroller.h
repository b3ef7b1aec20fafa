/*
 * Joins the extraction and the server repository behind one QObject. The extract methods forward
 * to the ConfigExtractor and store no server; importConfig checks the record, turns away a gateway
 * record that is already stored, and reports through importFinished or importErrorOccurred.
 */
#pragma once

#include "client/config/import/configextractor.h"
#include "client/config/import/extractedconfig.h"
#include "common/core/errorcode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

class QrChunkSeries;

// The client's single entry for turning what a user brings into a stored
// server: extraction recognises the input, importConfig stores the record
// the user confirmed.
class ImportController : public QObject
{
    Q_OBJECT

public:
    // The extractor's name callback keeps the serversRepository pointer, so the repository must
    // outlive its use here. With null, that callback returns empty names and storing ends in
    // InternalError.
    ImportController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                     QObject *parent = nullptr);

    ExtractedConfig extractConfigFromData(const QString &data, const QString &configFileName = QString()) const;
    ExtractedConfig extractConfigFromQr(const QByteArray &data) const;
    ExtractedConfig extractConfigFromQrSeries(const QrChunkSeries &series) const;

    QJsonObject processNativeWireGuardConfig(const QJsonObject &config) const;

public slots:
    void importConfig(const QJsonObject &config);

signals:
    void importFinished();
    // goToPageHome is true only for a gateway record that is already stored.
    void importErrorOccurred(corvel::ErrorCode errorCode, bool goToPageHome);
    void restoreAppConfig(const QByteArray &data);

private:
    void storeServer(const QJsonObject &record);
    bool isGatewayRecordStored(const QJsonObject &record, quint16 crc) const;

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    ConfigExtractor m_extractor;
};

} // namespace corvel
