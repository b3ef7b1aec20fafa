#pragma once

#include <QObject>

namespace corvel {

class ExportController;

// The window's handle on the export, published as "ExportController".
class ExportUiController : public QObject
{
    Q_OBJECT
public:
    explicit ExportUiController(ExportController *exportController, QObject *parent = nullptr)
        : QObject(parent), m_exportController(exportController)
    {
    }

private:
    ExportController *m_exportController;
};

} // namespace corvel
