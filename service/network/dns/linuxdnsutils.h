#pragma once

#include <QUuid>

#include "platform/network/routetable.h"
#include "service/network/dns/dnsutils.h"

namespace corvel {

class InterfaceDnsSettings;
class MachineResolvers;

// What the resolver settings reach on the machine.
struct DnsPlatform
{
    const RouteTable *routes = nullptr;
    // The per-interface settings function; null: the machine's.
    InterfaceDnsSettings *settingsFunction = nullptr;
    // Where the machine's programs take their resolvers from; null: only
    // the interface's own settings change.
    MachineResolvers *machine = nullptr;

    // This machine's route table and settings function.
    static DnsPlatform system();
};

// The resolvers of one tunnel interface, inside the service. An instance
// claims one interface with its first update and keeps it until a restore
// succeeds; the process-wide claims keep two instances off one interface and
// let one resolver operation run at a time, so a call that comes in while the
// service's own DNS command runs returns false at once.
class LinuxDnsUtils : public DnsUtils
{
    Q_OBJECT

public:
    explicit LinuxDnsUtils(QObject *parent = nullptr);
    explicit LinuxDnsUtils(const DnsPlatform &platform, QObject *parent = nullptr);
    // Gives the recorded interface its resolvers back first.
    ~LinuxDnsUtils() override;

    bool updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers) override;
    bool restoreResolvers() override;

    // The interface this instance configured, 0 when none.
    InterfaceLuid recordedLuid() const { return m_recordedLuid; }

private:
    template<typename Operation>
    bool runClaimed(Operation operation);
    bool update(const QString &interfaceAlias, const QList<QHostAddress> &resolvers);
    bool restore();
    bool recordedInterfaceExists() const;
    void forgetRecordedInterface();
    bool isRecorded(const NetworkInterfaceRow &row) const;
    bool apply(const NetworkInterfaceRow &row, const QList<QHostAddress> &resolvers);
    bool applyWithSettingsFunction(const QUuid &interfaceGuid, const QList<QHostAddress> &resolvers);

    DnsPlatform m_platform;
    InterfaceLuid m_recordedLuid = 0;
    QUuid m_recordedGuid;
    quint32 m_recordedIndex = 0;
    quint64 m_instance = 0;
    bool m_busy = false;
};

} // namespace corvel
