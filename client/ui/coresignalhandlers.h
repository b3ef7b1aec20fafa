#pragma once

#include <QObject>

namespace corvel {

class CoreController;

// Makes every connection between the objects the core controller built, in
// one place and one order; the handlers that carry logic of their own end
// with this object.
class CoreSignalHandlers : public QObject
{
    Q_OBJECT
public:
    CoreSignalHandlers(CoreController *coreController, QObject *parent = nullptr);

    void connectAllHandlers();

private:
    void initSettingsControllerHandler();
    void initSplitTunnelingModelHandler();
    void initExportControllerHandler();
    void initServersRepositoryHandler();
    void initInstallControllerHandler();
    void initTranslationHandler();
    void initPageControllerHandler();

    CoreController *m_core;
};

} // namespace corvel
