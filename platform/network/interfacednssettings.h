#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include "platform/network/interfacednsstore.h"

namespace corvel {

// The fields of the system's per-interface DNS settings record that the
// service fills; everything else stays zero.
struct DnsInterfaceSettings
{
    static constexpr quint32 kVersion1 = 1;
    // Flags, with the system's values.
    static constexpr quint64 kIpv6 = 0x0001;
    static constexpr quint64 kNameServer = 0x0002;

    quint32 version = kVersion1;
    quint64 flags = 0;
    // Addresses of one family joined with ",", empty to clear that family.
    QString nameServers;
};

// The function that sets the DNS settings of one interface.
class InterfaceDnsSettings
{
public:
    virtual ~InterfaceDnsSettings() = default;

    // 0 on success, otherwise a system error code.
    virtual quint32 set(const QUuid &interfaceGuid, const DnsInterfaceSettings &settings) = 0;

    // The function of this machine: StoreInterfaceDnsSettings over the
    // system DNS store.
    static InterfaceDnsSettings *lookup();
};

// The function on Linux: what it sets goes into the per-interface DNS store,
// which the adapter table reports. Calls can be recorded and their results
// scripted.
class StoreInterfaceDnsSettings : public InterfaceDnsSettings
{
public:
    struct Call
    {
        QUuid interfaceGuid;
        quint64 flags = 0;
        QString nameServers;
    };

    explicit StoreInterfaceDnsSettings(const InterfaceDnsStore &store, bool recordCalls = false);

    quint32 set(const QUuid &interfaceGuid, const DnsInterfaceSettings &settings) override;

    // The next calls answer these codes in turn, storing nothing for a
    // non-zero one; later calls act normally.
    void scriptResults(const QList<quint32> &results) { m_scripted = results; }
    QList<Call> calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    const InterfaceDnsStore &store() const { return m_store; }

private:
    InterfaceDnsStore m_store;
    bool m_recordCalls = false;
    QList<quint32> m_scripted;
    QList<Call> m_calls;
};

} // namespace corvel
