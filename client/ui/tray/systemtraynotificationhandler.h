#pragma once

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "client/ui/tray/notificationhandler.h"

namespace corvel {

// The client in the notification area: an icon whose dot follows the
// connection state, a menu (show, connect, disconnect, visit the web site,
// quit) and the connection balloons. It stays visible while the window is
// hidden.
class SystemTrayNotificationHandler : public NotificationHandler
{
    Q_OBJECT
public:
    static inline const QString kApplicationImage = QStringLiteral(":/images/app/icon.png");

    explicit SystemTrayNotificationHandler(QObject *parent = nullptr);
    ~SystemTrayNotificationHandler() override;

    void setConnectionState(Vpn::ConnectionState state) override;
    void onTranslationsUpdated() override;

    QSystemTrayIcon *trayIcon() { return &m_trayIcon; }
    QMenu *menu() { return &m_menu; }
    QString websiteUrl() const { return m_websiteUrl; }

public slots:
    void updateWebsiteUrl(const QString &newWebsiteUrl);
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    void notifyInternal(MessageKind kind, const QString &title, const QString &message, int timeMs) override;

private:
    void setTrayState(Vpn::ConnectionState state);
    void setTrayIcon(const QString &stateImagePath);
    void setMenuTexts();
    QAction *addEntry(const QString &iconPath);

    QMenu m_menu;
    QSystemTrayIcon m_trayIcon;
    QAction *m_showAction = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_disconnectAction = nullptr;
    QAction *m_visitWebsiteAction = nullptr;
    QAction *m_quitAction = nullptr;
    const QString m_connectedImage = QStringLiteral("active.png");
    const QString m_defaultImage = QStringLiteral("default.png");
    const QString m_errorImage = QStringLiteral("error.png");
    QString m_websiteUrl;
};

} // namespace corvel
