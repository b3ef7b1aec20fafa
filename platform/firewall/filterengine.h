#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUuid>

#include "platform/faults/result.h"

#include <optional>
#include <variant>

namespace corvel {

// The filter engine that decides which traffic the machine lets through: the
// firewall adds permit and block filters to it, grouped in sublayers, through
// sessions and transactions.

enum class FilterLayer {
    ConnectV4, // outbound connections, IPv4
    ConnectV6,
    AcceptV4, // inbound connections, IPv4
    AcceptV6,
    OutboundMacFrame, // layer-2 frames
    InboundMacFrame,
};

enum class ConditionField {
    IpProtocol, // 17 UDP, 6 TCP
    LocalPort,
    RemotePort,
    RemoteAddress, // an IPv4 address on the V4 layers, IPv6 on the V6 layers
    InterfaceIndex,
    AppId, // the engine's id of an executable file
    L2Flags,
};

namespace ip_protocol {
inline constexpr quint32 kTcp = 6;
inline constexpr quint32 kUdp = 17;
} // namespace ip_protocol

// Layer-2 flag of traffic between virtual machines.
inline constexpr quint32 kL2FlagVmToVm = 16;

using ConditionValue = std::variant<quint32, QHostAddress, QByteArray>;

// A field equal to one value, or within low..high (both included).
struct FilterCondition
{
    ConditionField field = ConditionField::IpProtocol;
    ConditionValue low;
    std::optional<ConditionValue> high;

    static FilterCondition equals(ConditionField field, ConditionValue value) { return { field, std::move(value), {} }; }
    static FilterCondition between(ConditionField field, ConditionValue low, ConditionValue high)
    {
        return { field, std::move(low), std::move(high) };
    }
    bool isRange() const { return high.has_value(); }
};

enum class FilterAction { Permit, Block };

struct Filter
{
    FilterLayer layer = FilterLayer::ConnectV4;
    QUuid sublayer;
    quint8 weight = 0; // 0 to 15; the higher wins
    FilterAction action = FilterAction::Block;
    // A hard permit: filters of lower sublayers cannot turn it into a block.
    bool clearActionRight = false;
    QString displayName;
    QString description;
    QList<FilterCondition> conditions;
};

struct InstalledFilter
{
    quint64 id = 0;
    Filter filter;
};

struct Sublayer
{
    QUuid key;
    QString name;
    QString description;
    quint16 weight = 0;
};

using SessionHandle = quint64;

class FilterEngine
{
public:
    virtual ~FilterEngine() = default;

    // A dynamic session's filters and sublayers vanish when it closes.
    // Every call fails with the call's name and why: an errno of the
    // engine's own rules (EBADF: no such session; EBUSY: a transaction is
    // open already; EINVAL: none is, or a filter does not fit its layer;
    // EEXIST, ENOENT: a sublayer, filter or file that exists already or
    // not), or the kernel's words for a table it refused.
    virtual platform::Result<SessionHandle> openSession(bool dynamic) = 0;
    virtual void closeSession(SessionHandle session) = 0;

    // ENOENT is its own answer, not a broken engine.
    virtual platform::Status findSublayer(SessionHandle session, const QUuid &key) = 0;
    virtual platform::Status addSublayer(SessionHandle session, const Sublayer &sublayer) = 0;

    // Outside a transaction every change takes effect at once.
    virtual platform::Status beginTransaction(SessionHandle session) = 0;
    virtual platform::Status commitTransaction(SessionHandle session) = 0;
    virtual platform::Status abortTransaction(SessionHandle session) = 0;

    virtual platform::Result<quint64> addFilter(SessionHandle session, const Filter &filter) = 0;
    virtual platform::Status deleteFilter(SessionHandle session, quint64 filterId) = 0;

    // The id that AppId conditions compare; fails for an empty path or a file
    // that does not exist.
    virtual platform::Result<QByteArray> applicationId(const QString &filePath) = 0;

    // Brings the machine's filters in line with the committed ones, dropping
    // what a process that died left behind; nothing to do for an engine whose
    // filters end with their process.
    virtual platform::Status dropLeftovers() { return {}; }

    // Every filter stays on the machine when the process ends, a dynamic
    // session's too: a block that must outlive the process that made it.
    virtual void keepFiltersAfterExit() {}
};

} // namespace corvel
