#pragma once

#include <QByteArray>
#include <QUuid>

#include <cstdint>

namespace corvel::platform {

// Numbers of the target system's wireless service.
namespace wlan {
constexpr std::uint32_t NotificationSourceAcm = 0x08;
constexpr std::uint32_t NotificationSourceMsm = 0x10;
// Codes of the media-specific module.
constexpr std::uint32_t MsmAssociated = 2;
constexpr std::uint32_t MsmConnected = 4;
constexpr std::uint32_t MsmRoamingEnd = 6;
constexpr std::uint32_t MsmDisconnected = 10;
constexpr std::uint32_t AuthAlgoOpen = 1;
constexpr std::uint32_t AuthAlgoSharedKey = 2;
constexpr std::uint32_t AuthAlgoRsnaPsk = 7;
constexpr std::uint32_t CipherAlgoNone = 0x00;
constexpr std::uint32_t CipherAlgoWep40 = 0x01;
constexpr std::uint32_t CipherAlgoCcmp = 0x04;
constexpr std::uint32_t CipherAlgoWep104 = 0x05;
constexpr std::uint32_t CipherAlgoWep = 0x101;
// The machine runs no wireless service.
constexpr std::uint32_t ErrorServiceNotActive = 1062;
} // namespace wlan

struct WlanNotification
{
    std::uint32_t source = 0;
    std::uint32_t code = 0;
    QUuid interfaceGuid;
};

// The association of an interface's current connection.
struct WlanConnectionAttributes
{
    QByteArray bssid; // 6 bytes
    QByteArray ssid;
    std::uint32_t authAlgorithm = 0;
    std::uint32_t cipherAlgorithm = 0;
};

// The wireless service's client interface. Functions answer 0 or the error
// code. Notifications arrive on a thread of the service, never the caller's.
class WlanClient
{
public:
    using Handle = quintptr;
    using Callback = void (*)(const WlanNotification &notification, void *context);

    virtual ~WlanClient() = default;

    virtual std::uint32_t open(std::uint32_t clientVersion, Handle *handle) = 0;
    // Notifications of these sources go to callback with context until the handle is closed.
    virtual std::uint32_t registerNotification(Handle handle, std::uint32_t sources, bool ignoreDuplicate,
                                               Callback callback, void *context) = 0;
    // The attributes are the service's memory: give them back with freeMemory.
    virtual std::uint32_t queryCurrentConnection(Handle handle, const QUuid &interfaceGuid,
                                                 WlanConnectionAttributes **attributes) = 0;
    virtual void freeMemory(WlanConnectionAttributes *attributes) = 0;
    // Waits for running callbacks; none comes afterwards.
    virtual std::uint32_t close(Handle handle) = 0;
};

} // namespace corvel::platform
