#pragma once

#include <QObject>

namespace corvel {

class ServersController;
class SettingsController;

// What the native side asks of the window's pages. So far the raising and
// hiding of the main window at start-up and when another start of the client
// wants it in front.
class PageController : public QObject
{
    Q_OBJECT
public:
    PageController(ServersController *serversController, SettingsController *settingsController,
                   QObject *parent = nullptr);

    // True only when the client starts at sign-in and is set to start
    // minimised.
    Q_INVOKABLE bool shouldStartMinimized() const;
    Q_INVOKABLE void showOnStartup();

signals:
    void raiseMainWindow();
    void hideMainWindow();

private:
    ServersController *m_serversController;
    SettingsController *m_settingsController;
};

} // namespace corvel
