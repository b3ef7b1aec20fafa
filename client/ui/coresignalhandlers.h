#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

#include "client/ui/controllers/pendingtasks.h"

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

    // What the automatic connection at start looks at: the program's
    // arguments and the wait before it connects. Tests set other values
    // before the core controller is built; nullopt goes back to the program's.
    struct StartOptions
    {
        QStringList arguments;
        std::chrono::milliseconds autoConnectDelay{1000};
    };
    static void overrideStartOptions(std::optional<StartOptions> options);
    static constexpr const char *kInstallerLaunchArgument = "--ky-installer-launch";

    // Blocks until the client revocations running on the pool have ended;
    // they use the users controller, so this comes before it goes.
    void waitForRevocations() { m_revocations.waitForAll(); }
    qsizetype pendingRevocations() const { return m_revocations.pendingCount(); }

    // Whether the automatic connection at start is armed and has not fired.
    bool isAutoConnectPending() const { return m_autoConnectTimer && m_autoConnectTimer->isActive(); }

    // The tray icon and its menu: not part of the window's first frame, so
    // made after it. Once.
    void initNotificationHandler();

private:
    void initSettingsControllerHandler();
    void initSplitTunnelingModelHandler();
    void initExportControllerHandler();
    void initServersRepositoryHandler();
    void initInstallControllerHandler();
    void initTranslationHandler();
    void initPageControllerHandler();
    void initImportHandler();
    void initConnectRoad();
    void initAutoConnectAtStart();
    // Step 1 of a connect request: Preparing, then the default server's
    // validator; Disconnected without a default server.
    void prepareConfig();
    // Step 2: a valid configuration opens the connection.
    void onConfigValidated(bool isValid);
    void onValidationFailed();

    CoreController *m_core;
    QPointer<QTimer> m_autoConnectTimer;
    // A connect request waits for a validator's answer.
    bool m_validating = false;
    PendingTasks m_revocations;
};

} // namespace corvel
