/*
 * Takes a configuration from a file, a text or QR data, holds what the import controller extracts
 * from it, and hands it over when the import is asked for. Extraction replaces the held result
 * only on success; on failure an error signal goes out and the earlier result stays. The import's
 * own outcome reaches the page through signals forwarded from the import controller.
 */
#include "client/ui/controllers/importuicontroller.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "client/config/import/importcontroller.h"
#include "common/vpnkey/payloadlimits.h"

namespace corvel {

namespace {
// The import looks at no more than its input limit, so a larger file is
// refused before it is read: nobody waits for a disk image to be decoded.
bool readImportFile(const QString &fileName, QString &text, bool *tooLarge)
{
    *tooLarge = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qsizetype limit = PayloadLimits().maxInputBytes;
    if (file.size() > limit) {
        *tooLarge = true;
        return false;
    }
    // Devices and pipes report no size: read one byte past the limit to see.
    const QByteArray data = file.read(limit + 1);
    // Exactly the limit is still accepted; the one extra byte is what shows that more data
    // follows.
    if (data.size() > limit) {
        *tooLarge = true;
        return false;
    }
    text = QString::fromUtf8(data);
    return true;
}
} // namespace

ImportUiController::ImportUiController(ImportController *importController, QObject *parent)
    : QObject(parent), m_importController(importController)
{
    connect(m_importController, &ImportController::importFinished, this, &ImportUiController::importFinished);
    connect(m_importController, &ImportController::importErrorOccurred, this,
            &ImportUiController::importErrorOccurred);
    connect(m_importController, &ImportController::restoreAppConfig, this, &ImportUiController::restoreAppConfig);
}

void ImportUiController::importConfig()
{
    m_importController->importConfig(m_config);
    // The fields are emptied whatever the outcome of the call, so another import needs a fresh
    // extraction first.
    m_config = QJsonObject();
    m_configFileName.clear();
    m_maliciousWarningText.clear();
    m_isNativeWireGuardConfig = false;
    emit importConfigChanged();
}

void ImportUiController::clearConfigFileName()
{
    // Only the name goes; the configuration itself stays held and can still be imported.
    m_configFileName.clear();
    emit importConfigChanged();
}

bool ImportUiController::extractConfigFromFile(const QString &fileName)
{
    QString data;
    bool tooLarge = false;
    if (!readImportFile(fileName, data, &tooLarge)) {
        // The flag tells the two failures apart: an oversized file is reported as an invalid
        // configuration, any other failure here as a file that would not open.
        emit importErrorOccurred(tooLarge ? ErrorCode::ImportInvalidConfigError : ErrorCode::ImportOpenConfigError,
                                 false);
        return false;
    }
    // Only the last part of the path is passed on: "/home/user/a.conf" becomes "a.conf".
    return hold(m_importController->extractConfigFromData(data, QFileInfo(fileName).fileName()));
}

bool ImportUiController::extractConfigFromData(const QString &data)
{
    return hold(m_importController->extractConfigFromData(data));
}

bool ImportUiController::extractConfigFromQr(const QByteArray &data)
{
    return hold(m_importController->extractConfigFromQr(data));
}

bool ImportUiController::hold(const ExtractedConfig &extracted)
{
    if (extracted.errorCode != ErrorCode::NoError) {
        emit importErrorOccurred(extracted.errorCode, false);
        return false;
    }
    m_config = extracted.config;
    m_configFileName = extracted.configFileName;
    m_maliciousWarningText = extracted.maliciousWarningText;
    m_isNativeWireGuardConfig = extracted.isNativeWireGuardConfig;
    emit importConfigChanged();
    return true;
}

// The default JSON format is indented over several lines, and an empty object still gives a pair
// of braces, not an empty string.
QString ImportUiController::getConfig() const { return QString::fromUtf8(QJsonDocument(m_config).toJson()); }

void ImportUiController::processNativeWireGuardConfig()
{
    // The result replaces the held configuration, so a second call works on the already processed
    // one. The file name, warning text and WireGuard flag stay as they were.
    m_config = m_importController->processNativeWireGuardConfig(m_config);
    emit importConfigChanged();
}

QString ImportUiController::readTextFile(const QString &fileName) const
{
    QFile file(fileName);
    // Text mode turns Windows line endings into plain newlines. A file that cannot be opened gives
    // the same empty string as an empty file, so callers cannot tell the two apart.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace corvel
