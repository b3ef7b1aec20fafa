#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "common/core/errorcode.h"

namespace corvel {

class ExportController;
struct ExportedConfig;

// The share page's handle on the export, published as "ExportController": it
// holds the last generated key or configuration with its QR images, turns any
// text into QR images, saves the held text, and passes the page's client
// management requests on. Every generation first empties what is held.
class ExportUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList qrCodes READ getQrCodes NOTIFY exportConfigChanged)
    Q_PROPERTY(int qrCodesCount READ getQrCodesCount NOTIFY exportConfigChanged)
    Q_PROPERTY(QString config READ getConfig NOTIFY exportConfigChanged)
    Q_PROPERTY(QString nativeConfigString READ getNativeConfigString NOTIFY exportConfigChanged)

public:
    explicit ExportUiController(ExportController *exportController, QObject *parent = nullptr);

    int getQrCodesCount() const { return int(m_qrCodes.size()); }

public slots:
    void generateFullAccessConfig(const QString &serverId);
    void generateConnectionConfig(const QString &serverId, int containerIndex, const QString &clientName);
    void generateOpenVpnConfig(const QString &serverId, const QString &clientName);
    void generateWireGuardConfig(const QString &serverId, const QString &clientName);
    void generateCwgConfig(const QString &serverId, int containerIndex, const QString &clientName);
    void generateXrayConfig(const QString &serverId, const QString &clientName);
    // The text as a series of framed QR images, 850 bytes each.
    void generateQrFromString(const QString &text);
    // The text as one plain QR image; an empty image when it does not fit.
    void generateQrFromStringRaw(const QString &text);
    QString getConfig() const { return m_config; }
    QString getNativeConfigString() const { return m_nativeConfigString; }
    QStringList getQrCodes() const { return m_qrCodes; }
    // Saves the held text; nothing is saved while nothing is held.
    void exportConfig(const QString &fileName);
    void setConfigFromString(const QString &config, const QString &fileName);
    void updateClientManagementModel(const QString &serverId, int containerIndex);
    void revokeConfig(int row, const QString &serverId, int containerIndex);
    void renameClient(int row, const QString &clientName, const QString &serverId, int containerIndex);

signals:
    void generateConfig(int type);
    void revokeConfigFinished();
    void exportErrorOccurred(const QString &errorMessage);
    void exportErrorOccurred(corvel::ErrorCode errorCode);
    void exportConfigChanged();
    void saveFile(const QString &fileName, const QString &data);

private:
    void clear();
    void hold(const ExportedConfig &exported);
    void onRevokeFinished(corvel::ErrorCode errorCode);

    ExportController *m_exportController;
    QString m_config;
    QString m_nativeConfigString;
    QStringList m_qrCodes;
};

} // namespace corvel
