#include "client/ui/controllers/importuicontroller.h"

#include "client/config/import/importcontroller.h"

namespace corvel {

ImportUiController::ImportUiController(ImportController *importController, QObject *parent)
    : QObject(parent), m_importController(importController)
{
    connect(m_importController, &ImportController::importFinished, this, &ImportUiController::importFinished);
    connect(m_importController, &ImportController::importErrorOccurred, this,
            &ImportUiController::importErrorOccurred);
}

bool ImportUiController::extractConfigFromData(const QString &data)
{
    const ExtractedConfig extracted = m_importController->extractConfigFromData(data);
    if (extracted.errorCode != ErrorCode::NoError) {
        m_config = QJsonObject();
        return false;
    }
    m_config = extracted.config;
    return true;
}

void ImportUiController::importConfig()
{
    m_importController->importConfig(m_config);
}

} // namespace corvel
