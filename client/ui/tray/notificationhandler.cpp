/*
 * Turns connection states into messages and hands them to the platform's notifyInternal(), after
 * announcing them by signal.
 */
#include "client/ui/tray/notificationhandler.h"

#include <QCoreApplication>

#include "client/ui/tray/systemtraynotificationhandler.h"

namespace corvel {

namespace {
const QString kTitle = QStringLiteral("KYVPN");
} // namespace

NotificationHandler *NotificationHandler::create(QObject *parent)
{
    return new SystemTrayNotificationHandler(parent);
}

NotificationHandler::NotificationHandler(QObject *parent) : QObject(parent) {}

void NotificationHandler::setConnectionState(Vpn::ConnectionState state)
{
    if (state == Vpn::ConnectionState::Connected) {
        // Remembered until Disconnected: Connected, Error, Disconnected gives two messages, while
        // an attempt that goes from Error to Disconnected gives none.
        m_wasConnected = true;
        notify(ConnectionStateMessage, kTitle, QCoreApplication::translate("NotificationHandler", "VPN Connected"), kMessageTimeMs);
    } else if (state == Vpn::ConnectionState::Disconnected && m_wasConnected) {
        m_wasConnected = false;
        notify(ConnectionStateMessage, kTitle, QCoreApplication::translate("NotificationHandler", "VPN Disconnected"), kMessageTimeMs);
    }
}

void NotificationHandler::onTranslationsUpdated() {}

void NotificationHandler::notify(MessageKind kind, const QString &title, const QString &message, int timeMs)
{
    // The kind is stored first, so that a slot of notificationShown() that asks lastShownKind()
    // gets this message's kind.
    m_lastShownKind = kind;
    emit notificationShown(title, message);
    notifyInternal(kind, title, message, timeMs);
}

} // namespace corvel
