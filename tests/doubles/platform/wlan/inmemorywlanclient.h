#pragma once

#include <QHash>
#include <QList>
#include <QMutex>

#include <thread>
#include <vector>

#include "platform/wlan/wlanclient.h"

namespace corvel::platform {

// A wireless service in memory: a test sets each interface's connection and
// fires notifications, which reach the registered callbacks on a thread of
// their own, as the system's do. Opening and registering can fail.
class InMemoryWlanClient : public WlanClient
{
public:
    InMemoryWlanClient() = default;
    ~InMemoryWlanClient() override;

    void setOpenError(std::uint32_t error) { openError = error; }
    void setRegisterError(std::uint32_t error) { registerError = error; }
    void setConnection(const QUuid &interfaceGuid, const WlanConnectionAttributes &attributes);

    // Delivers the notifications in order on a new thread; returns at once.
    void fire(const QList<WlanNotification> &notifications);
    // Waits until every fired notification has been delivered.
    void waitForDelivery();

    int openHandles() const;
    int allocatedAttributes() const;
    std::uint32_t lastClientVersion() const { return clientVersion; }

    std::uint32_t open(std::uint32_t clientVersion, Handle *handle) override;
    std::uint32_t registerNotification(Handle handle, std::uint32_t sources, bool ignoreDuplicate, Callback callback,
                                       void *context) override;
    std::uint32_t queryCurrentConnection(Handle handle, const QUuid &interfaceGuid,
                                         WlanConnectionAttributes **attributes) override;
    void freeMemory(WlanConnectionAttributes *attributes) override;
    std::uint32_t close(Handle handle) override;

private:
    struct Registration
    {
        std::uint32_t sources = 0;
        Callback callback = nullptr;
        void *context = nullptr;
    };

    std::uint32_t openError = 0;
    std::uint32_t registerError = 0;
    std::uint32_t clientVersion = 0;
    mutable QMutex mutex;
    Handle nextHandle = 1;
    QHash<Handle, Registration> handles;
    QHash<QUuid, WlanConnectionAttributes> connections;
    int allocated = 0;
    std::vector<std::thread> deliveries;
};

} // namespace corvel::platform
