#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "common/core/errorcode.h"

namespace corvel {

class ImportController;

// The window's handle on the import, published as "ImportController": it
// keeps the configuration extracted last and adds it as a server on request.
class ImportUiController : public QObject
{
    Q_OBJECT
public:
    explicit ImportUiController(ImportController *importController, QObject *parent = nullptr);

    // True when the text parsed; the configuration is kept for importConfig.
    Q_INVOKABLE bool extractConfigFromData(const QString &data);
    // Adds the kept configuration; the outcome comes as importFinished or
    // importErrorOccurred.
    Q_INVOKABLE void importConfig();

signals:
    void importFinished();
    void importErrorOccurred(corvel::ErrorCode errorCode, bool goToPageHome);

private:
    ImportController *m_importController;
    QJsonObject m_config;
};

} // namespace corvel
