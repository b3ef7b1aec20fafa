#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "client/base/pageloader.h"
#include "common/core/errorcode.h"

namespace corvel {

class ServersController;
class SettingsController;

// The window's switchboard for pages, drawers and the main window. Most of
// it is signals that pages emit and the window's shell answers; its own
// logic is the page file of an id, the start-page decision, the count of
// open drawers with Escape and Back, the start-up visibility and the error
// banner text of an error code.
class PageController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int safeAreaTopMargin READ getSafeAreaTopMargin NOTIFY safeAreaTopMarginChanged)
    Q_PROPERTY(int safeAreaBottomMargin READ getSafeAreaBottomMargin NOTIFY safeAreaBottomMarginChanged)
    Q_PROPERTY(int imeHeight READ getImeHeight NOTIFY imeHeightChanged)

public:
    static inline const QString kPagesFolder = QStringLiteral("qrc:/ui/qml/Pages2/");
    static constexpr uint kNavigationBarColourWithServers = 0xFF1C1D21;
    static constexpr uint kNavigationBarColourWithoutServers = 0xFF0E0E11;

    // Neither controller is owned.
    PageController(ServersController *serversController, SettingsController *settingsController,
                   QObject *parent = nullptr);

    // The banner text of an error code: a link to the code's entry in the
    // troubleshooting pages, then its description.
    static QString errorBanner(ErrorCode code);
    // The same for the code's error text as given.
    static QString errorBanner(ErrorCode code, const QString &errorText);

    // What tells whether the desktop has a tray; the system's by default.
    void setTrayAvailability(std::function<bool()> trayAvailable) { m_trayAvailable = std::move(trayAvailable); }

signals:
    void goToPage(corvel::PageLoader::PageEnum page, bool slide);
    void goToPage(corvel::PageLoader::PageEnum page);
    void goToStartPage();
    void goToPageHome();
    void goToPageSettings();
    void goToPageViewConfig();
    void goToPageSettingsServerServices();
    void goToPageSettingsBackup();
    void goToShareConnectionPage(QString headerText, QString configContentHeaderText, QString configCaption,
                                 QString configExtension, QString configFileName);
    void closePage();
    void restorePageHomeState(bool isContainerInstalled);
    void restorePageHomeState();
    void showErrorMessage(corvel::ErrorCode errorCode);
    void showErrorMessage(QString errorMessage);
    void showNotificationMessage(QString message);
    void showBusyIndicator(bool visible);
    void disableControls(bool disabled);
    void disableTabBar(bool disabled);
    void hideMainWindow();
    void raiseMainWindow();
    void showPassphraseRequestDrawer();
    void passphraseRequestDrawerClosed(QString passphrase);
    void unsupportedConnectDrawerRequested();
    void escapePressed();
    void closeTopDrawer();
    void imeHeightChanged(int height);
    void safeAreaTopMarginChanged();
    void safeAreaBottomMarginChanged();

public slots:
    bool isStartPageVisible() const;
    QString getPagePath(corvel::PageLoader::PageEnum page) const;
    void closeWindow();
    // The window never closes itself on this platform.
    void hideWindow() { }
    void keyPressEvent(Qt::Key key);
    uint getInitialPageNavigationBarColor() const;
    void updateNavigationBarColor(int) { }
    void showOnStartup();
    // True only when the client starts at sign-in, is set to start
    // minimised and has a tray to come back from.
    bool shouldStartMinimized() const;
    // Whether a hidden window can be brought back: without a tray on the
    // desktop, hiding it would leave the client running out of reach.
    bool canHideToTray() const { return m_trayAvailable(); }
    bool isTriggeredByConnectButton() const { return m_triggeredByConnectButton; }
    void setTriggeredByConnectButton(bool trigger) { m_triggeredByConnectButton = trigger; }
    void closeApplication();
    // A negative depth is ignored.
    void setDrawerDepth(int depth);
    int getDrawerDepth() const { return m_drawerDepth; }
    int incrementDrawerDepth();
    // Never below 0.
    int decrementDrawerDepth();
    bool isEdgeToEdgeEnabled() const { return false; }
    int getStatusBarHeight() const { return 0; }
    int getNavigationBarHeight() const { return 0; }
    int getSafeAreaTopMargin() const { return 0; }
    int getSafeAreaBottomMargin() const { return 0; }
    int getImeHeight() const { return m_imeHeight; }

private slots:
    void onShowErrorMessage(corvel::ErrorCode errorCode);

private:
    ServersController *m_serversController;
    SettingsController *m_settingsController;
    bool m_triggeredByConnectButton = false;
    int m_drawerDepth = 0;
    int m_imeHeight = 0;
    std::function<bool()> m_trayAvailable;
};

} // namespace corvel
