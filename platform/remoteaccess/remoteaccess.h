#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace corvel::platform {

// Dial states as the remote-access service numbers them.
namespace dialstate {
inline constexpr std::uint32_t kAuthenticate = 5;
inline constexpr std::uint32_t kAuthNotify = 6;
inline constexpr std::uint32_t kAuthRetry = 7;
inline constexpr std::uint32_t kReAuthenticate = 13;
inline constexpr std::uint32_t kAuthenticated = 14;
inline constexpr std::uint32_t kInteractive = 0x1000;
inline constexpr std::uint32_t kPasswordExpired = 0x1003;
inline constexpr std::uint32_t kConnected = 0x2000;
inline constexpr std::uint32_t kDisconnected = 0x2001;
} // namespace dialstate

// Errors a dial state carries, with the system's numbers.
namespace dialerror {
// The server did not answer.
inline constexpr std::uint32_t kServerNotResponding = 809;
// Either side refused the other's certificate.
inline constexpr std::uint32_t kAuthenticationFailed = 13801;
} // namespace dialerror

// The values of a phone-book entry that the system's VPN client reads.
namespace entryvalue {
inline constexpr std::uint32_t kTypeVpn = 2;
inline constexpr std::uint32_t kNetProtocolsIpAndIpv6 = 4 | 8;
inline constexpr std::uint32_t kEncryptionRequired = 2;
inline constexpr std::uint32_t kOptionRemoteDefaultGateway = 0x10;
inline constexpr std::uint32_t kOptionRequireDataEncryption = 0x1000;
inline constexpr std::uint32_t kOption2RequireMachineCertificates = 0x400000;
inline constexpr std::uint32_t kStrategyIkev2Only = 7;
} // namespace entryvalue

// One phone-book entry as the system stores it. The record's size is the
// system's own answer, asked before the record is filled.
struct RemoteAccessEntry
{
    // The longest server name the entry's phone-number field holds.
    static constexpr int kMaxPhoneNumberLength = 128;

    std::uint32_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t redialCount = 0;
    std::uint32_t redialPause = 0;
    std::uint32_t netProtocols = 0;
    std::uint32_t encryptionType = 0;
    QString localPhoneNumber;
    QString deviceType;
    std::uint32_t options = 0;
    std::uint32_t options2 = 0;
    std::uint32_t vpnStrategy = 0;

    friend bool operator==(const RemoteAccessEntry &, const RemoteAccessEntry &) = default;
};

// What a dial names: the entry, and no credentials when the entry uses the
// machine's certificates.
struct DialParameters
{
    // The size of the system's record on 64-bit Windows.
    static constexpr std::uint32_t kRecordSize = 2120;

    std::uint32_t size = kRecordSize;
    QString entryName;
    QString userName;
    QString password;
};

// 0: no connection.
using ConnectionHandle = std::uintptr_t;

// Called on a thread of the system's own with each dial state; carries no
// context, so a caller routes it through state of its own.
using DialCallback = void (*)(std::uint32_t message, std::uint32_t state, std::uint32_t error);

// The remote-access service: the default phone book and the dials of its
// entries. Every call answers 0 or the system's error code.
class RemoteAccess
{
public:
    virtual ~RemoteAccess() = default;

    // 0 when the name is valid and no entry has it yet.
    virtual std::uint32_t validateEntryName(const QString &name) = 0;
    // The size of an entry record as this system lays it out.
    virtual std::uint32_t entryRecordSize() = 0;
    virtual std::uint32_t setEntryProperties(const QString &name, const RemoteAccessEntry &entry) = 0;
    virtual std::uint32_t deleteEntry(const QString &name) = 0;
    // Starts the dial and answers at once; its states reach the callback on a
    // thread of the service's own. The handle is set even when the dial fails.
    virtual std::uint32_t dial(const DialParameters &parameters, DialCallback callback, ConnectionHandle *handle) = 0;
    virtual std::uint32_t hangUp(ConnectionHandle handle) = 0;
};

} // namespace corvel::platform
