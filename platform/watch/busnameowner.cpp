#include "platform/watch/busnameowner.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvel::platform {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

} // namespace

BusNameOwner::BusNameOwner(const QDBusConnection &bus, const QString &name, QObject *parent)
    : QObject(parent), m_bus(bus), m_name(name), m_presence(Failure::refused(name.toStdString(), "the bus has not answered"))
{
}

Status BusNameOwner::start()
{
    if (!m_bus.isConnected())
        return Failure::refused("bus", m_bus.lastError().message().toStdString());
    // The bus's own name: Qt asks no owner for it, so subscribing waits for
    // nothing. Subscribed before the question, so no change falls between.
    if (!m_bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), { m_name }, QString(),
                       this, SLOT(ownerChanged(QString, QString, QString)))) {
        return Failure::refused("NameOwnerChanged", m_bus.lastError().message().toStdString());
    }
    QDBusMessage question = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                           QStringLiteral("GetNameOwner"));
    question << m_name;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &BusNameOwner::takeAnswer);
    return {};
}

bool BusNameOwner::isOwner(const QString &sender) const
{
    return !m_owner.isEmpty() && sender == m_owner;
}

void BusNameOwner::takeAnswer(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<QString> reply = *call;
    const bool unowned = reply.isError()
            && reply.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    // A change seen before the answer is older than it: the bus answers in
    // the order it was asked, after the subscription. No answer at all (the
    // time-out) leaves what the changes said.
    if (reply.isValid()) {
        m_owner = reply.value();
        m_presence = {};
    } else if (unowned) {
        m_owner.clear();
        m_presence = Failure::refused(m_name.toStdString(), "no one holds it on the bus");
    } else {
        m_presence = Failure::refused(m_name.toStdString(), reply.error().message().toStdString());
    }
    emit answered();
}

void BusNameOwner::ownerChanged(const QString &name, const QString &, const QString &newOwner)
{
    if (name == m_name)
        m_owner = newOwner;
}

} // namespace corvel::platform
