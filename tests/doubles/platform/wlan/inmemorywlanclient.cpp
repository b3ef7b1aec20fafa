/*
 * Stands in for the wireless service with handles, registrations and connections kept in hash
 * tables under one mutex. A client opens a handle, registers a callback on it, and gets its
 * callbacks from the threads that fire() starts. Those threads hold the mutex only while choosing
 * targets, so a callback may query a connection. Closing a handle and destroying the object both
 * join the deliveries first, so neither may happen inside a callback.
 */
#include "tests/doubles/platform/wlan/inmemorywlanclient.h"

#include "platform/faults/systemerrors.h"

namespace corvel::platform {

InMemoryWlanClient::~InMemoryWlanClient()
{
    waitForDelivery();
}

void InMemoryWlanClient::setConnection(const QUuid &interfaceGuid, const WlanConnectionAttributes &attributes)
{
    QMutexLocker lock(&mutex);
    connections.insert(interfaceGuid, attributes);
}

// Order holds within one call only; two calls run on two threads that may interleave.
void InMemoryWlanClient::fire(const QList<WlanNotification> &notifications)
{
    QMutexLocker lock(&mutex);
    deliveries.emplace_back([this, notifications] {
        for (const WlanNotification &notification : notifications) {
            QList<Registration> targets;
            {
                // Targets are chosen afresh for each notification, so a registration changed
                // between two of them counts for the second. They are copied out so that the
                // callbacks run without the mutex.
                QMutexLocker lock(&mutex);
                for (const Registration &registration : std::as_const(handles)) {
                    // Sources is a bit mask: a mask of 6 matches a source of 2 or 4 but not 1. A
                    // handle that is open but not registered has a null callback and is skipped.
                    if (registration.callback && (registration.sources & notification.source))
                        targets.append(registration);
                }
            }
            for (const Registration &registration : std::as_const(targets))
                registration.callback(notification, registration.context);
        }
    });
}

void InMemoryWlanClient::waitForDelivery()
{
    std::vector<std::thread> running;
    {
        QMutexLocker lock(&mutex);
        // Moved out under the lock and joined outside it, because the delivery threads need the
        // mutex to finish.
        running.swap(deliveries);
    }
    for (std::thread &thread : running)
        thread.join();
}

int InMemoryWlanClient::openHandles() const
{
    QMutexLocker lock(&mutex);
    return int(handles.size());
}

int InMemoryWlanClient::allocatedAttributes() const
{
    QMutexLocker lock(&mutex);
    return allocated;
}

std::uint32_t InMemoryWlanClient::open(std::uint32_t version, Handle *handle)
{
    // Stored before the scripted error is checked, so lastClientVersion() also reports a failed
    // open.
    clientVersion = version;
    if (openError)
        return openError;
    QMutexLocker lock(&mutex);
    *handle = nextHandle++;
    // Handles count up from 1 and are not reused, so a closed one stays invalid.
    handles.insert(*handle, {});
    return 0;
}

std::uint32_t InMemoryWlanClient::registerNotification(Handle handle, std::uint32_t sources, bool, Callback callback,
                                                       void *context)
{
    if (registerError)
        return registerError;
    QMutexLocker lock(&mutex);
    if (!handles.contains(handle))
        return system_error::InvalidHandle;
    // Replaces the handle's earlier registration; a null callback therefore ends its
    // notifications.
    handles[handle] = { sources, callback, context };
    return 0;
}

std::uint32_t InMemoryWlanClient::queryCurrentConnection(Handle handle, const QUuid &interfaceGuid,
                                                         WlanConnectionAttributes **attributes)
{
    QMutexLocker lock(&mutex);
    if (!handles.contains(handle))
        return system_error::InvalidHandle;
    const auto found = connections.constFind(interfaceGuid);
    if (found == connections.cend())
        return system_error::NotFound;
    *attributes = new WlanConnectionAttributes(*found);
    // Counts copies the caller must hand back through freeMemory: two successful queries and one
    // free leave allocatedAttributes() at 1. Failed queries leave both the count and the output
    // pointer alone.
    ++allocated;
    return 0;
}

void InMemoryWlanClient::freeMemory(WlanConnectionAttributes *attributes)
{
    QMutexLocker lock(&mutex);
    if (attributes)
        --allocated;
    delete attributes;
}

std::uint32_t InMemoryWlanClient::close(Handle handle)
{
    // The service waits for callbacks in progress before it lets go.
    waitForDelivery();
    QMutexLocker lock(&mutex);
    return handles.remove(handle) ? 0 : system_error::InvalidHandle;
}

} // namespace corvel::platform
