#pragma once

#include <QSet>

#include <functional>

#include "common/ipc/rep_ipc_interface_source.h"

namespace corvel {

class CallBudget;
namespace platform {
class StrongSwanRemoteAccess;
}

// What one client connection sees of the remote-access service: every
// argument is checked before it reaches the phone book, a connection hangs
// up only its own dials and hears only their states, and its dials are hung
// up when it goes. It may live on a thread of its own, where a dial waits
// for the IKE daemon: one dial under way per user at a time.
class IpcRemoteAccessFront : public IpcRemoteAccessInterfaceSource
{
public:
    // The most dials one connection holds at once.
    static constexpr int kMaxOpenDials = 4;
    static constexpr int kMaxEntryNameLength = 256;

    IpcRemoteAccessFront(platform::StrongSwanRemoteAccess *remoteAccess, std::function<bool()> serviceStopping,
                         QObject *parent = nullptr);
    ~IpcRemoteAccessFront() override;

    // The share of the user's calls a dial takes; without one, none is counted.
    void setDialBudget(CallBudget *budget, quint32 userId);

    // A dial's state, on this object's thread: sent on when the dial is ours.
    void deliver(quint64 handle, quint32 state, quint32 error);

    quint32 validateEntryName(const QString &name) override;
    quint32 entryRecordSize() override;
    quint32 setEntryProperties(const QString &name, const QVariantMap &entry) override;
    quint32 deleteEntry(const QString &name) override;
    QVariantMap dial(const QString &entryName, quint32 recordSize) override;
    quint32 hangUp(quint64 handle) override;

private:
    bool refused() const;

    platform::StrongSwanRemoteAccess *remoteAccess;
    std::function<bool()> serviceStopping;
    CallBudget *dialBudget = nullptr;
    quint32 dialUserId = 0;
    QSet<quint64> openDials;
};

} // namespace corvel
