#pragma once

#include <QObject>
#include <QString>

#include "client/connection/protocol/connectionstate.h"

namespace corvel {

// The platform-neutral half of the client's notifications: the requests the
// tray makes of the window and the connection, and the balloons a connected
// period gives: one when it comes up, one when it goes down. An attempt that
// never reached Connected shows nothing.
class NotificationHandler : public QObject
{
    Q_OBJECT
public:
    enum MessageKind { ConnectionStateMessage = 0 };
    Q_ENUM(MessageKind)

    static constexpr int kMessageTimeMs = 2000;

    // The handler of this platform: the tray.
    static NotificationHandler *create(QObject *parent);

    explicit NotificationHandler(QObject *parent = nullptr);

    // Shows a message and remembers its kind as the last one shown.
    virtual void notify(MessageKind kind, const QString &title, const QString &message, int timeMs);
    MessageKind lastShownKind() const { return m_lastShownKind; }

signals:
    void notificationShown(QString title, QString message);
    void notificationClicked(corvel::NotificationHandler::MessageKind kind);
    void raiseRequested();
    void connectRequested();
    void disconnectRequested();
    void quitRequested();

public slots:
    virtual void setConnectionState(Vpn::ConnectionState state);
    virtual void onTranslationsUpdated();

protected:
    virtual void notifyInternal(MessageKind kind, const QString &title, const QString &message, int timeMs) = 0;

private:
    bool m_wasConnected = false;
    MessageKind m_lastShownKind = ConnectionStateMessage;
};

} // namespace corvel
