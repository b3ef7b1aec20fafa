/*
 * Stands between one client connection and the strongSwan remote access. Calls from the client are
 * turned away first when the service is stopping or has no remote access, then when an argument is
 * malformed, and only then passed on. The handles of successful dials are kept in openDials, which
 * decides what the client may hang up, which states it hears and what the destructor ends.
 */
#include "service/host/remoteaccessfront.h"

#include "platform/faults/systemerrors.h"
#include "platform/remoteaccess/remoteaccessrecord.h"
#include "platform/strongswan/strongswanremoteaccess.h"
#include "service/ipc/callbudget.h"

namespace corvel {

namespace {

using platform::system_error::InvalidHandle;
using platform::system_error::InvalidParameter;
using platform::system_error::InvalidState;

bool isEntryName(const QString &name)
{
    return !name.isEmpty() && name.size() <= IpcRemoteAccessFront::kMaxEntryNameLength;
}

QVariantMap dialAnswer(quint32 result, quint64 handle)
{
    return { { QStringLiteral("result"), QVariant::fromValue(result) },
             { QStringLiteral("handle"), QVariant::fromValue(handle) } };
}

} // namespace

IpcRemoteAccessFront::IpcRemoteAccessFront(platform::StrongSwanRemoteAccess *remoteAccess,
                                           std::function<bool()> serviceStopping, QObject *parent)
    : IpcRemoteAccessInterfaceSource(parent), remoteAccess(remoteAccess), serviceStopping(std::move(serviceStopping))
{
}

// Only dial() fills openDials, and it refuses without a remoteAccess, so the loop never runs on a
// null pointer.
IpcRemoteAccessFront::~IpcRemoteAccessFront()
{
    // Nothing a client dialled outlives its connection.
    for (const quint64 handle : std::as_const(openDials))
        remoteAccess->hangUp(platform::ConnectionHandle(handle));
}

void IpcRemoteAccessFront::setDialBudget(CallBudget *budget, quint32 userId)
{
    dialBudget = budget;
    dialUserId = userId;
}

bool IpcRemoteAccessFront::refused() const
{
    return !remoteAccess || (serviceStopping && serviceStopping());
}

void IpcRemoteAccessFront::deliver(quint64 handle, quint32 state, quint32 error)
{
    if (openDials.contains(handle))
        emit dialStateChanged(handle, state, error);
}

quint32 IpcRemoteAccessFront::validateEntryName(const QString &name)
{
    if (refused())
        return InvalidState;
    return isEntryName(name) ? remoteAccess->validateEntryName(name) : InvalidParameter;
}

// A size of 0 stands for a refusal, as this call has no separate error result.
quint32 IpcRemoteAccessFront::entryRecordSize()
{
    return refused() ? 0 : remoteAccess->entryRecordSize();
}

quint32 IpcRemoteAccessFront::setEntryProperties(const QString &name, const QVariantMap &entry)
{
    if (refused())
        return InvalidState;
    const std::optional<platform::RemoteAccessEntry> record = platform::remoteAccessEntryFromMap(entry);
    if (!isEntryName(name) || !record)
        return InvalidParameter;
    return remoteAccess->setEntryProperties(name, *record);
}

quint32 IpcRemoteAccessFront::deleteEntry(const QString &name)
{
    if (refused())
        return InvalidState;
    return isEntryName(name) ? remoteAccess->deleteEntry(name) : InvalidParameter;
}

QVariantMap IpcRemoteAccessFront::dial(const QString &entryName, quint32 recordSize)
{
    if (refused())
        return dialAnswer(InvalidState, 0);
    // With four dials held, a fifth is answered InvalidParameter and handle 0 until one is hung
    // up.
    if (!isEntryName(entryName) || openDials.size() >= kMaxOpenDials)
        return dialAnswer(InvalidParameter, 0);
    // The share is a local held until this method returns, so it covers the whole wait in the dial
    // below.
    const CallBudget::Share share = dialBudget ? dialBudget->take(dialUserId, "dial") : CallBudget::Share();
    if (dialBudget && !share)
        return dialAnswer(InvalidState, 0);
    platform::DialParameters parameters;
    parameters.size = recordSize;
    parameters.entryName = entryName;
    platform::ConnectionHandle handle = 0;
    const quint32 result = remoteAccess->dial(parameters, nullptr, &handle);
    // A failed dial is not recorded, so its handle can be neither hung up nor heard of through
    // this front.
    if (result == 0)
        openDials.insert(handle);
    return dialAnswer(result, handle);
}

quint32 IpcRemoteAccessFront::hangUp(quint64 handle)
{
    // Unlike the other calls this one does not ask whether the service is stopping: a client can
    // still end its dials then.
    if (!remoteAccess)
        return InvalidState;
    // The handle is forgotten before the hang-up, so a second call for it gets InvalidHandle
    // whatever the first one returned.
    if (!openDials.remove(handle))
        return InvalidHandle;
    return remoteAccess->hangUp(platform::ConnectionHandle(handle));
}

} // namespace corvel
