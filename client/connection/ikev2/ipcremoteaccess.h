#pragma once

#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include "platform/remoteaccess/remoteaccess.h"

class IpcRemoteAccessInterfaceReplica;

namespace corvel {

// The remote-access service as the client reaches it: the privileged
// service keeps the phone book and runs the dials, since only it may drive
// the system's IKE daemon. Calls run on the calling thread and wait for the
// service's answer at most kAnswerWaitMs; a dial's states arrive on that
// thread and go to the dial's callback.
class IpcRemoteAccess : public platform::RemoteAccess
{
public:
    static constexpr int kAnswerWaitMs = 5000;
    // What a call answers when the service does not.
    static constexpr std::uint32_t kServiceUnavailable = 1722;

    IpcRemoteAccess();
    ~IpcRemoteAccess() override;

    std::uint32_t validateEntryName(const QString &name) override;
    std::uint32_t entryRecordSize() override;
    std::uint32_t setEntryProperties(const QString &name, const platform::RemoteAccessEntry &entry) override;
    std::uint32_t deleteEntry(const QString &name) override;
    std::uint32_t dial(const platform::DialParameters &parameters, platform::DialCallback callback,
                       platform::ConnectionHandle *handle) override;
    std::uint32_t hangUp(platform::ConnectionHandle handle) override;

private:
    QSharedPointer<IpcRemoteAccessInterfaceReplica> replica();

    QSharedPointer<IpcRemoteAccessInterfaceReplica> m_replica;
    // The replica is this thread's and outlives this object: the connection does not.
    QMetaObject::Connection m_stateConnection;
    QSet<quint64> m_dials;
    platform::DialCallback m_callback = nullptr;
};

} // namespace corvel
