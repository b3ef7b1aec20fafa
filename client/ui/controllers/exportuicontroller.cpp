/*
 * Keeps one export result, made of its text, native text and QR images, and tells the page when it
 * changes. Each generation call empties the result, asks the export controller for a new one and
 * passes it to a shared step that either stores it or reports the error. Text supplied by the page
 * takes the same place without involving the export controller. Client management calls go
 * straight through, and the outcome of a revocation comes back as a signal.
 */
#include "client/ui/controllers/exportuicontroller.h"

#include "client/config/export/exportcontroller.h"
#include "client/config/qr/qrcodeimage.h"
#include "client/config/qr/qrseries.h"
#include "client/ui/controllers/systemcontroller.h"

namespace corvel {

ExportUiController::ExportUiController(ExportController *exportController, QObject *parent)
    : QObject(parent), m_exportController(exportController)
{
    // Revocation reports through this signal and not through a return value, so the connection is
    // made before any request can be sent.
    connect(m_exportController, &ExportController::revokeFinished, this, &ExportUiController::onRevokeFinished);
}

void ExportUiController::generateFullAccessConfig(const QString &serverId)
{
    // Emptying first means a failed generation leaves nothing held, so an older key cannot be
    // shown or saved as the new one.
    clear();
    hold(m_exportController->generateFullAccessConfig(serverId));
}

void ExportUiController::generateConnectionConfig(const QString &serverId, int containerIndex,
                                                  const QString &clientName)
{
    clear();
    // The page passes the container as a plain number and the cast checks no range, so the index
    // has to be a value of DockerContainer.
    hold(m_exportController->generateConnectionConfig(serverId, DockerContainer(containerIndex), clientName));
}

void ExportUiController::generateOpenVpnConfig(const QString &serverId, const QString &clientName)
{
    clear();
    hold(m_exportController->generateOpenVpnConfig(serverId, clientName));
}

void ExportUiController::generateWireGuardConfig(const QString &serverId, const QString &clientName)
{
    clear();
    hold(m_exportController->generateWireGuardConfig(serverId, clientName));
}

void ExportUiController::generateCwgConfig(const QString &serverId, int containerIndex, const QString &clientName)
{
    clear();
    hold(m_exportController->generateCwgConfig(serverId, DockerContainer(containerIndex), clientName));
}

void ExportUiController::generateXrayConfig(const QString &serverId, const QString &clientName)
{
    clear();
    hold(m_exportController->generateXrayConfig(serverId, clientName));
}

void ExportUiController::generateQrFromString(const QString &text)
{
    clear();
    m_config = text;
    // Sizes count in UTF-8 bytes, not characters: a Cyrillic letter takes two.
    m_qrCodes = encodeQrSeries(text.toUtf8());
    emit exportConfigChanged();
}

void ExportUiController::generateQrFromStringRaw(const QString &text)
{
    clear();
    m_config = text;
    // The list gets exactly one entry, so qrCodesCount is 1 even when the text did not fit and the
    // image is empty.
    m_qrCodes = QStringList{ encodeQrImage(text.toUtf8()) };
    emit exportConfigChanged();
}

void ExportUiController::exportConfig(const QString &fileName)
{
    // After a failed generation nothing is held: an empty file would replace
    // whatever the user chose to overwrite.
    if (m_config.isEmpty()) {
        emit exportErrorOccurred(ErrorCode::InternalError);
        return;
    }
    if (!SystemController::saveTextFile(fileName, m_config))
        qInfo("ExportUiController::exportConfig: save or share was cancelled or failed");
}

void ExportUiController::setConfigFromString(const QString &config, const QString &fileName)
{
    clear();
    m_config = config;
    // The page is told before the file is written, and the text stays held however the saving
    // ends. An empty file name means hold only.
    emit exportConfigChanged();
    if (!fileName.isEmpty())
        SystemController::saveTextFile(fileName, m_config);
}

void ExportUiController::updateClientManagementModel(const QString &serverId, int containerIndex)
{
    m_exportController->updateClientManagementModel(serverId, containerIndex);
}

void ExportUiController::revokeConfig(int row, const QString &serverId, int containerIndex)
{
    m_exportController->revokeConfig(row, serverId, containerIndex);
}

void ExportUiController::renameClient(int row, const QString &clientName, const QString &serverId, int containerIndex)
{
    m_exportController->renameClient(row, clientName, serverId, containerIndex);
}

void ExportUiController::clear()
{
    m_config.clear();
    m_nativeConfigString.clear();
    m_qrCodes.clear();
    // A successful generation emits this signal twice, first for the emptied state and then for
    // the new result, so handlers must cope with empty values.
    emit exportConfigChanged();
}

void ExportUiController::hold(const ExportedConfig &exported)
{
    if (exported.errorCode != ErrorCode::NoError) {
        emit exportErrorOccurred(exported.errorCode);
        return;
    }
    m_config = exported.config;
    m_nativeConfigString = exported.nativeConfig;
    m_qrCodes = exported.qrCodes;
    // The three fields are set before the one signal, so a reader never sees the text of one
    // result with the images of another.
    emit exportConfigChanged();
}

void ExportUiController::onRevokeFinished(ErrorCode errorCode)
{
    if (errorCode != ErrorCode::NoError)
        emit exportErrorOccurred(errorCode);
    else
        emit revokeConfigFinished();
}

} // namespace corvel
