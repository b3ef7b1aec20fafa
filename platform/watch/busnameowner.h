#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "platform/faults/result.h"

class QDBusPendingCallWatcher;

namespace corvel::platform {

// Which connection holds a well-known name on a bus, learnt without waiting
// on the bus: the owner is asked with an asynchronous call and followed
// through the bus's NameOwnerChanged. A signal subscribed to by the
// well-known name would have Qt ask the bus for its owner and wait, so a bus
// that does not answer would hold the thread: signals are subscribed to from
// any sender and their sender checked here. Until the bus answers, no one
// holds the name.
class BusNameOwner : public QObject
{
    Q_OBJECT

public:
    BusNameOwner(const QDBusConnection &bus, const QString &name, QObject *parent = nullptr);

    // Done once the question is on its way; answered() tells when it comes.
    Status start();
    // Whether this sender (a unique name, as QDBusMessage::service() gives
    // it) holds the name now.
    bool isOwner(const QString &sender) const;
    // Done if the name had an owner at the first answer, else why not (no
    // answer yet is a no).
    const Status &presence() const { return m_presence; }

signals:
    // The bus's first answer, in presence().
    void answered();

private slots:
    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void takeAnswer(QDBusPendingCallWatcher *call);

    QDBusConnection m_bus;
    QString m_name;
    QString m_owner;
    Status m_presence;
};

} // namespace corvel::platform
