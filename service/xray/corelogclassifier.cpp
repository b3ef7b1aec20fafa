/*
 * Turns one log line of the proxy core into a constant category name. NeedleIndex scans the line
 * once and sets one bit for each known text it holds; Found wraps that 64-bit set, and
 * classifyCoreLogLine() walks its rules from the top over the bits, so the first rule that fits
 * decides. The line itself is looked at again just for the bare "EOF" case.
 */
#include "service/xray/corelogclassifier.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvel {

namespace {

constexpr std::array<const char *, 4> kStageCategories = {
    "stage_tcp_dial_started",
    "stage_vless_request_started",
    "stage_dns_query_started",
    "stage_dns_response_received",
};

// A failure name that a rule returns has to be listed here too, or isFailureCategory() denies it.
// The fallback event and the cancelled attempt stand in neither list.
constexpr std::array<const char *, 22> kFailureCategories = {
    "reality_certificate_rejected", "reality_handshake_rejected",   "vless_response_header_failed",
    "vless_user_rejected",          "core_destination_unavailable", "core_deadline_expired",
    "core_peer_reset",              "core_connection_refused",      "core_socket_access_denied",
    "core_network_unreachable",     "core_socket_bind_option_failed", "core_dial_deadline_expired",
    "core_read_deadline_expired",   "core_write_deadline_expired",  "core_peer_eof",
    "core_connect_timeout",         "core_tls_handshake_error",     "core_reality_error",
    "core_dns_deadline_expired",    "core_socket_interface_unavailable", "core_socket_options_rejected",
    "core_external_controller_rejected",
};

template<size_t N>
bool isOneOf(const std::array<const char *, N> &names, const QString &category)
{
    for (const char *name : names) {
        if (category == QLatin1String(name))
            return true;
    }
    return false;
}

// Every text the rules look for; a line is searched for all of them in one pass.
enum Needle : uint8_t {
    RealityCertificate, RealityInvalidConnection, ResponseHeader, InvalidUser, AccessPermissions,
    NetworkIsUnreachable, UnreachableNetwork, BlankEof, AttemptFailedBecause, ConnectionTimedOut, TlsColon,
    TlsHandshake, Reality, SlashReality, Failed, Error, IoTimeout, ContextDeadline, AppDns, RetrieveResponse,
    FindInterface, SocketOptions, ExternalController, DialTcp, ReadTcp, WriteTcp, ContextCanceled,
    ContextCancelled, AvailableDestination, ResetByPeer, ForciblyClosed, ConnectionRefused, ActivelyRefused,
    DialingTcp, VlessOutbound, TunnelingRequest, Querying, GotAnswer, GotResponse, NeedleCount
};

// Indexed by Needle, so both lists must keep the same order and length. A text left out would
// still compile and leave an empty view at the end, whose first two bytes the NeedleIndex
// constructor would then read. Matching is case-sensitive: "dialing TCP to " does not set DialTcp.
constexpr std::array<std::string_view, NeedleCount> kNeedles = {
    "REALITY: received real certificate", "REALITY: processed invalid connection", "failed to decode response header",
    "invalid user", "forbidden by its access permissions", "network is unreachable", "unreachable network", " EOF",
    "connection attempt failed because", "connection timed out", "tls: ", "TLS handshake", "REALITY", "/reality",
    "failed", "error", "i/o timeout", "context deadline exceeded", "app/dns", "failed to retrieve response",
    "failed to find the interface", "failed to apply socket options", "failed to apply external controller",
    "dial tcp", "read tcp", "write tcp", "context canceled", "context cancelled",
    "failed to find an available destination", "connection reset by peer", "forcibly closed by the remote host",
    "connection refused", "actively refused", "dialing TCP to ", "proxy/vless/outbound", "tunneling request",
    "querying:", "got answer", "got response",
};
static_assert(NeedleCount <= 64, "the found set is one 64-bit word");

// The needles by their first two bytes: a bit per pair tells whether any
// needle starts there, so most positions cost one bit test.
class NeedleIndex
{
public:
    // Builds one linked list of needles per byte pair: m_first holds its head, m_next the
    // follower. Going from the last needle down puts each list in enum order, and as m_first
    // starts out as kNone, the first needle stored for a pair ends its list.
    NeedleIndex()
    {
        m_first.fill(kNone);
        for (int k = NeedleCount - 1; k >= 0; --k) {
            const uint16_t pair = pairAt(reinterpret_cast<const unsigned char *>(kNeedles[k].data()));
            // The upper ten bits of the pair choose the word, the lower six the bit. For "tl"
            // (0x74, 0x6c) the pair is 0x6c74, or 27764: word 433, bit 52.
            m_starts[pair >> 6] |= uint64_t(1) << (pair & 63);
            m_next[k] = m_first[pair];
            m_first[pair] = uint8_t(k);
        }
    }

    uint64_t find(QByteArrayView line) const
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(line.data());
        const size_t size = size_t(line.size());
        uint64_t found = 0;
        // Written as i + 1 < size because size is unsigned: size - 1 would wrap for an empty line,
        // and pairAt() needs two bytes.
        for (size_t i = 0; i + 1 < size; ++i) {
            const uint16_t pair = pairAt(bytes + i);
            if (!(m_starts[pair >> 6] & (uint64_t(1) << (pair & 63))))
                continue;
            // The list is followed to its end, since several needles can match at one place:
            // "failed to decode response header" sets both ResponseHeader and Failed. The length
            // is compared before memcmp(), which could otherwise read past the line.
            for (uint8_t k = m_first[pair]; k != kNone; k = m_next[k]) {
                const std::string_view needle = kNeedles[k];
                if (!(found & (uint64_t(1) << k)) && needle.size() <= size - i
                    && std::memcmp(bytes + i, needle.data(), needle.size()) == 0)
                    found |= uint64_t(1) << k;
            }
        }
        return found;
    }

private:
    static constexpr uint8_t kNone = 0xff;
    static uint16_t pairAt(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }

    std::array<uint64_t, 1024> m_starts {};
    std::array<uint8_t, 65536> m_first {};
    std::array<uint8_t, NeedleCount> m_next {};
};

class Found
{
public:
    explicit Found(uint64_t bits) : m_bits(bits) {}
    bool has(Needle n) const { return m_bits & (uint64_t(1) << n); }
    bool hasAny(Needle a, Needle b) const { return has(a) || has(b); }

private:
    uint64_t m_bits;
};

const char *deadlineKind(const Found &line)
{
    const bool dial = line.has(DialTcp);
    const bool read = line.has(ReadTcp);
    const bool write = line.has(WriteTcp);
    if (int(dial) + int(read) + int(write) != 1)
        return nullptr;
    return dial ? "core_dial_deadline_expired" : read ? "core_read_deadline_expired" : "core_write_deadline_expired";
}

} // namespace

const char *classifyCoreLogLine(QByteArrayView bytes)
{
    if (bytes.size() > kMaxClassifiedLogLineBytes)
        return kUnclassifiedCoreEvent;
    // Built on the first call, once even if several threads arrive together; static also keeps its
    // roughly 74 KB off the calling thread's stack.
    static const NeedleIndex index;
    const Found line(index.find(bytes));
    if (line.has(RealityCertificate))
        return "reality_certificate_rejected";
    if (line.has(RealityInvalidConnection))
        return "reality_handshake_rejected";
    if (line.has(ResponseHeader))
        return "vless_response_header_failed";
    if (line.has(InvalidUser))
        return "vless_user_rejected";
    if (line.has(AccessPermissions))
        return "core_socket_access_denied";
    if (line.hasAny(NetworkIsUnreachable, UnreachableNetwork))
        return "core_network_unreachable";
    // The blank in " EOF" keeps words that merely end in EOF from matching, so a line that is just
    // "EOF" needs a test of its own.
    if (bytes == QByteArrayView("EOF") || line.has(BlankEof))
        return "core_peer_eof";
    if (line.hasAny(AttemptFailedBecause, ConnectionTimedOut))
        return "core_connect_timeout";
    if (line.hasAny(TlsColon, TlsHandshake))
        return "core_tls_handshake_error";
    if (line.hasAny(Reality, SlashReality) && line.hasAny(Failed, Error))
        return "core_reality_error";
    const bool deadline = line.hasAny(IoTimeout, ContextDeadline);
    if (deadline && line.hasAny(AppDns, RetrieveResponse))
        return "core_dns_deadline_expired";
    if (line.has(FindInterface))
        return "core_socket_interface_unavailable";
    if (line.has(SocketOptions))
        return "core_socket_options_rejected";
    if (line.has(ExternalController))
        return "core_external_controller_rejected";
    // With exactly one operation named the deadline is settled here: "dial tcp ...: i/o timeout"
    // gives core_dial_deadline_expired. With none or several, the line may still count as
    // cancelled or as an unavailable destination before the plain deadline rule below takes it.
    if (deadline) {
        if (const char *kind = deadlineKind(line))
            return kind;
    }
    if (line.hasAny(ContextCanceled, ContextCancelled))
        return kCoreAttemptCancelled;
    if (line.has(AvailableDestination))
        return "core_destination_unavailable";
    if (deadline)
        return "core_deadline_expired";
    if (line.hasAny(ResetByPeer, ForciblyClosed))
        return "core_peer_reset";
    if (line.hasAny(ConnectionRefused, ActivelyRefused))
        return "core_connection_refused";
    // Stages come last, so a line that also holds a failure text is reported as the failure.
    if (line.has(DialingTcp))
        return "stage_tcp_dial_started";
    if (line.has(VlessOutbound) && line.has(TunnelingRequest))
        return "stage_vless_request_started";
    if (line.has(AppDns) && line.has(Querying))
        return "stage_dns_query_started";
    if (line.has(AppDns) && line.hasAny(GotAnswer, GotResponse))
        return "stage_dns_response_received";
    return kUnclassifiedCoreEvent;
}

bool isStageCategory(const QString &category)
{
    return isOneOf(kStageCategories, category);
}

bool isFailureCategory(const QString &category)
{
    return isOneOf(kFailureCategories, category);
}

} // namespace corvel
