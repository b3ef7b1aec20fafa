#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "common/core/errorcode.h"

namespace corvel {

class ImportController;
struct ExtractedConfig;

// The window's handle on the import, published as "ImportController": it
// holds what the last successful extraction found, so a page can show it
// before the user confirms, and adds it as a server on request. A settings
// backup met by the import is only announced (restoreAppConfig): restoring
// it is the window's decision, after the user agreed.
class ImportUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString config READ getConfig NOTIFY importConfigChanged)
    Q_PROPERTY(QString configFileName READ getConfigFileName NOTIFY importConfigChanged)
    Q_PROPERTY(QString maliciousWarningText READ getMaliciousWarningText NOTIFY importConfigChanged)
    Q_PROPERTY(bool isNativeWireGuardConfig READ isNativeWireGuardConfig NOTIFY importConfigChanged)

public:
    explicit ImportUiController(ImportController *importController, QObject *parent = nullptr);

public slots:
    // Adds the held configuration; the outcome arrives as importFinished or
    // importErrorOccurred before the held state is cleared.
    void importConfig();
    void clearConfigFileName();
    // Each answers true when the input was recognised; a failure keeps what
    // was held and reports its error code.
    bool extractConfigFromFile(const QString &fileName);
    bool extractConfigFromData(const QString &data);
    bool extractConfigFromQr(const QByteArray &data);
    QString getConfig() const;
    QString getConfigFileName() const { return m_configFileName; }
    QString getMaliciousWarningText() const { return m_maliciousWarningText; }
    bool isNativeWireGuardConfig() const { return m_isNativeWireGuardConfig; }
    void processNativeWireGuardConfig();
    // The whole file as UTF-8 text, empty when it cannot be opened.
    QString readTextFile(const QString &fileName) const;

signals:
    void importFinished();
    void importErrorOccurred(corvel::ErrorCode errorCode, bool goToPageHome);
    void qrDecodingFinished();
    void restoreAppConfig(const QByteArray &data);
    void importConfigChanged();

private:
    bool hold(const ExtractedConfig &extracted);

    ImportController *m_importController;
    QJsonObject m_config;
    QString m_configFileName;
    QString m_maliciousWarningText;
    bool m_isNativeWireGuardConfig = false;
};

} // namespace corvel
