/*
 * Shows the client in the system tray: an icon that follows the connection state, a menu, and
 * balloons. Clicks on the menu or the icon leave as the base class's request signals, except the
 * website entry, which opens the address itself. A new connection state first updates the icon and
 * the menu and then goes to the base class, which decides on a balloon and comes back through
 * notifyInternal() to show it.
 */
#include "client/ui/tray/systemtraynotificationhandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/tray/traydot.h"

namespace corvel {

namespace {
const QString kTrayImages = QStringLiteral(":/images/tray/%1");

// Translated in the context the translation files use for this class; the
// callers mark their texts so that lupdate finds them.
QString text(const char *source)
{
    // Looks the text up at each call, so calling setMenuTexts() again after a change of language
    // gives the new words.
    return QCoreApplication::translate("SystemTrayNotificationHandler", source);
}
} // namespace

SystemTrayNotificationHandler::SystemTrayNotificationHandler(QObject *parent)
    : NotificationHandler(parent), m_websiteUrl(LanguageUiController::siteOrigin())
{
    // The entries are created without text, and setMenuTexts() fills them in below.
    m_showAction = addEntry(kTrayImages.arg("application.png"));
    connect(m_showAction, &QAction::triggered, this, &NotificationHandler::raiseRequested);
    m_menu.addSeparator();
    m_connectAction = addEntry(QString());
    connect(m_connectAction, &QAction::triggered, this, &NotificationHandler::connectRequested);
    m_disconnectAction = addEntry(QString());
    connect(m_disconnectAction, &QAction::triggered, this, &NotificationHandler::disconnectRequested);
    m_menu.addSeparator();
    m_visitWebsiteAction = addEntry(kTrayImages.arg("link.png"));
    // The address is read at the click and not when connecting, so a later updateWebsiteUrl()
    // takes effect without a new connection. TolerantMode lets QUrl correct small mistakes in the
    // text, such as a space.
    connect(m_visitWebsiteAction, &QAction::triggered, m_visitWebsiteAction,
            [this] { QDesktopServices::openUrl(QUrl(m_websiteUrl, QUrl::TolerantMode)); });
    m_quitAction = addEntry(kTrayImages.arg("cancel.png"));
    connect(m_quitAction, &QAction::triggered, this, &NotificationHandler::quitRequested);
    // Must follow the creation of all five entries, because it writes to each of them.
    setMenuTexts();

    m_trayIcon.setContextMenu(&m_menu);
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, &SystemTrayNotificationHandler::onTrayActivated);
    setTrayIcon(kTrayImages.arg(m_defaultImage));
    m_trayIcon.setVisible(true);
    // Until the first state arrives the menu stands as for Disconnected: connecting is offered,
    // disconnecting is not.
    m_connectAction->setEnabled(true);
    m_disconnectAction->setEnabled(false);
}

SystemTrayNotificationHandler::~SystemTrayNotificationHandler()
{
    // The icon goes first: it must not keep the menu it points to.
    m_trayIcon.setContextMenu(nullptr);
}

QAction *SystemTrayNotificationHandler::addEntry(const QString &iconPath)
{
    // An image that is not compiled in leaves the entry without an icon.
    if (!iconPath.isEmpty() && QFile::exists(iconPath))
        return m_menu.addAction(QIcon(iconPath), QString());
    return m_menu.addAction(QString());
}

void SystemTrayNotificationHandler::setMenuTexts()
{
    const QString name = QGuiApplication::applicationDisplayName();
    // The name is added outside the translated text, so translations hold just the verb and the
    // name always follows it.
    m_showAction->setText(text(QT_TRANSLATE_NOOP("SystemTrayNotificationHandler", "Show")) + QLatin1Char(' ') + name);
    m_connectAction->setText(text(QT_TRANSLATE_NOOP("SystemTrayNotificationHandler", "Connect")));
    m_disconnectAction->setText(text(QT_TRANSLATE_NOOP("SystemTrayNotificationHandler", "Disconnect")));
    m_visitWebsiteAction->setText(text(QT_TRANSLATE_NOOP("SystemTrayNotificationHandler", "Visit Website")));
    m_quitAction->setText(text(QT_TRANSLATE_NOOP("SystemTrayNotificationHandler", "Quit")) + QLatin1Char(' ') + name);
}

void SystemTrayNotificationHandler::setConnectionState(Vpn::ConnectionState state)
{
    // The base class knows nothing of the icon and the menu, so they are set here; its own part
    // must still be called, or no balloon would appear.
    setTrayState(state);
    NotificationHandler::setConnectionState(state);
}

void SystemTrayNotificationHandler::onTranslationsUpdated()
{
    // The actions keep the text they were given, so a change of language has to write them again.
    setMenuTexts();
}

void SystemTrayNotificationHandler::updateWebsiteUrl(const QString &newWebsiteUrl)
{
    qDebug() << "Updated website URL:" << newWebsiteUrl;
    m_websiteUrl = newWebsiteUrl;
}

void SystemTrayNotificationHandler::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is a plain click and DoubleClick a double one; other reasons, such as the click that
    // opens the context menu, do not raise the window.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        emit raiseRequested();
}

void SystemTrayNotificationHandler::notifyInternal(MessageKind, const QString &title, const QString &message,
                                                   int timeMs)
{
    // The time is a wish that the platform may ignore.
    m_trayIcon.showMessage(title, message, QIcon(kTrayImages.arg(m_connectedImage)), timeMs);
}

void SystemTrayNotificationHandler::setTrayState(Vpn::ConnectionState state)
{
    // These defaults serve the states without a case of their own: the default image, with
    // connecting off and disconnecting on, so that an attempt under way can be stopped.
    QString image = m_defaultImage;
    bool connectEnabled = false;
    switch (state) {
    case Vpn::ConnectionState::Connected:
        image = m_connectedImage;
        break;
    case Vpn::ConnectionState::Error:
        image = m_errorImage;
        // After an error the user can try again from the menu.
        connectEnabled = true;
        break;
    case Vpn::ConnectionState::Disconnected:
        connectEnabled = true;
        break;
    default:
        break;
    }
    m_connectAction->setEnabled(connectEnabled);
    // Exactly one of the two entries is enabled at any time; in the Error state, for example,
    // Connect is on and Disconnect is off.
    m_disconnectAction->setEnabled(!connectEnabled);
    setTrayIcon(kTrayImages.arg(image));
}

void SystemTrayNotificationHandler::setTrayIcon(const QString &stateImagePath)
{
    // The icon is put together anew from the application's image and the one of the state, so a
    // change of state needs no more than another path.
    m_trayIcon.setIcon(QIcon(QPixmap::fromImage(tray_dot::iconImage(kApplicationImage, stateImagePath))));
}

} // namespace corvel
