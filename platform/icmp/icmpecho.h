#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <cstdint>
#include <memory>

namespace corvel::platform {

class EchoCompletions;

// Status codes of echo requests, with the target system's numbers.
namespace icmp_status {
constexpr std::uint32_t Success = 0;
constexpr std::uint32_t DestNetUnreachable = 11002;
constexpr std::uint32_t DestHostUnreachable = 11003;
constexpr std::uint32_t DestProtUnreachable = 11004;
constexpr std::uint32_t DestPortUnreachable = 11005;
constexpr std::uint32_t RequestTimedOut = 11010;
constexpr std::uint32_t TtlExpiredTransit = 11013;
constexpr std::uint32_t GeneralFailure = 11050;
} // namespace icmp_status

// What the reply buffer of a completed echo holds.
struct EchoReplies
{
    // The data each reply carried, in arrival order.
    QList<QByteArray> data;
    // Why there is no reply (a time-out, an unreachable answer...); 0 with replies.
    std::uint32_t status = icmp_status::Success;
};

// One open ICMP handle. Echoes complete in the system; their results go to
// the completions object given with the request.
class IcmpEcho
{
public:
    virtual ~IcmpEcho() = default;

    // Starts one echo from source (null: the system chooses) to destination.
    // Answers kEchoPending once started; anything else is the error that kept
    // it from starting, and nothing is posted for it. `completions` must
    // outlive this handle: destroying the handle abandons the echoes in
    // flight, and none is posted once the destructor has returned.
    virtual std::uint32_t sendEcho(EchoCompletions &completions, const QHostAddress &source,
                                   const QHostAddress &destination, const QByteArray &data, int timeoutMs) = 0;
};

// The system's answer for an echo that was started and is under way.
constexpr std::uint32_t kEchoPending = 997;

// Opens ICMP handles.
class IcmpEchoProvider
{
public:
    virtual ~IcmpEchoProvider() = default;
    // Null when no handle can be had (the error is left in errno).
    virtual std::unique_ptr<IcmpEcho> open() = 0;

    // The machine's: raw ICMP sockets, which need root.
    static IcmpEchoProvider &system();
};

} // namespace corvel::platform
