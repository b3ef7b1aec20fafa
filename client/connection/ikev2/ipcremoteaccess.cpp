/*
 * Forwards phone-book and dial calls to the service's remote-access replica, waits for each answer
 * and turns a missing or mistyped one into a fixed fallback value. replica() renews the cached
 * interface when it is no longer valid and moves the state subscription to the new one. dial()
 * records the handles that started successfully, and the subscription passes on events for those
 * handles alone; hangUp() and the destructor take them out again.
 */
#include "client/connection/ikev2/ipcremoteaccess.h"

#include <QDebug>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "platform/remoteaccess/remoteaccessrecord.h"

namespace corvel {

namespace {

constexpr std::uint32_t kDialEventMessage = 0xCCCD;

template<typename T>
std::optional<T> answer(QRemoteObjectPendingReply<T> reply)
{
    // A timeout, a call error and a value whose type is not exactly T all end as nullopt, which
    // each caller maps to its own fallback.
    if (!reply.waitForFinished(IpcRemoteAccess::kAnswerWaitMs) || reply.error() != QRemoteObjectPendingCall::NoError)
        return std::nullopt;
    const QRemoteObjectPendingCall &call = reply;
    const QVariant value = call.returnValue();
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

IpcRemoteAccess::IpcRemoteAccess() = default;

IpcRemoteAccess::~IpcRemoteAccess()
{
    // A dial this object started does not outlive it.
    const QSet<quint64> open = m_dials;
    // hangUp() removes from m_dials, so the loop needs its own copy.
    for (const quint64 handle : open)
        hangUp(platform::ConnectionHandle(handle));
    QObject::disconnect(m_stateConnection);
}

QSharedPointer<IpcRemoteAccessInterfaceReplica> IpcRemoteAccess::replica()
{
    if (m_replica && m_replica->isReplicaValid())
        return m_replica;
    // Dropped before a new replica is asked for, so at most one subscription holds this object's
    // pointer.
    QObject::disconnect(m_stateConnection);
    m_replica = IpcClient::RemoteAccessInterface();
    if (!m_replica) {
        qWarning() << "The service's remote-access interface is not available";
        return {};
    }
    m_stateConnection = QObject::connect(m_replica.data(), &IpcRemoteAccessInterfaceReplica::dialStateChanged,
                     m_replica.data(), [this](quint64 handle, quint32 state, quint32 error) {
                         if (m_dials.contains(handle) && m_callback)
                             m_callback(kDialEventMessage, state, error);
                     });
    return m_replica;
}

std::uint32_t IpcRemoteAccess::validateEntryName(const QString &name)
{
    const auto service = replica();
    if (!service)
        return kServiceUnavailable;
    return answer(service->validateEntryName(name)).value_or(kServiceUnavailable);
}

// Has no error code to return: 0 stands for no answer, where the other calls return
// kServiceUnavailable.
std::uint32_t IpcRemoteAccess::entryRecordSize()
{
    const auto service = replica();
    if (!service)
        return 0;
    return answer(service->entryRecordSize()).value_or(0);
}

std::uint32_t IpcRemoteAccess::setEntryProperties(const QString &name, const platform::RemoteAccessEntry &entry)
{
    const auto service = replica();
    if (!service)
        return kServiceUnavailable;
    return answer(service->setEntryProperties(name, platform::remoteAccessEntryToMap(entry)))
        .value_or(kServiceUnavailable);
}

std::uint32_t IpcRemoteAccess::deleteEntry(const QString &name)
{
    const auto service = replica();
    if (!service)
        return kServiceUnavailable;
    return answer(service->deleteEntry(name)).value_or(kServiceUnavailable);
}

std::uint32_t IpcRemoteAccess::dial(const platform::DialParameters &parameters, platform::DialCallback callback,
                                    platform::ConnectionHandle *handle)
{
    *handle = 0;
    const auto service = replica();
    if (!service)
        return kServiceUnavailable;
    m_callback = callback;
    const std::optional<QVariantMap> reply = answer(service->dial(parameters.entryName, parameters.size));
    if (!reply)
        return kServiceUnavailable;
    const QVariant result = reply->value(QStringLiteral("result"));
    const QVariant dialHandle = reply->value(QStringLiteral("handle"));
    // Both fields must be present with their exact types; a missing key gives an invalid QVariant
    // and fails here, with *handle still 0.
    if (result.metaType() != QMetaType::fromType<quint32>() || dialHandle.metaType() != QMetaType::fromType<quint64>())
        return kServiceUnavailable;
    *handle = platform::ConnectionHandle(dialHandle.value<quint64>());
    // Only result 0 counts as started. With result 5 and handle 7 the caller gets both numbers,
    // but 7 is not recorded, so its events are dropped and the destructor does not hang it up.
    if (result.value<quint32>() == 0)
        m_dials.insert(dialHandle.value<quint64>());
    return result.value<quint32>();
}

std::uint32_t IpcRemoteAccess::hangUp(platform::ConnectionHandle handle)
{
    // Forgotten before the request: later events for this handle no longer reach the callback,
    // whatever the service answers.
    m_dials.remove(quint64(handle));
    const auto service = replica();
    if (!service)
        return kServiceUnavailable;
    return answer(service->hangUp(quint64(handle))).value_or(kServiceUnavailable);
}

} // namespace corvel
