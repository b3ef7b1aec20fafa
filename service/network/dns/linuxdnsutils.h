#pragma once

#include <QString>

#include "platform/network/routetable.h"
#include "service/network/dns/dnsutils.h"

namespace corvel {

class MachineResolvers;

// What the resolver settings reach on the machine.
struct DnsPlatform
{
    const RouteTable *routes = nullptr;
    // Where the machine's programs take their resolvers from, per link
    // (resolved's SetLinkDNS/RevertLink, or resolv.conf); null where no
    // resolver configuration may be changed, and then nothing is set.
    MachineResolvers *machine = nullptr;

    // This machine's route table and resolvers.
    static DnsPlatform system();
};

// The resolvers of one tunnel link, inside the service. An instance
// claims one link with its first update and keeps it until a restore
// succeeds, or until the link is gone and another is updated; the process-wide claims keep two instances off one interface and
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

    // The index of the link this instance configured, 0 when none.
    quint32 recordedLinkIndex() const { return m_recordedIndex; }

private:
    template<typename Operation>
    bool runClaimed(Operation operation);
    bool update(const QString &interfaceAlias, const QList<QHostAddress> &resolvers);
    bool restore();
    bool recordedInterfaceExists() const;
    void forgetRecordedInterface();
    bool isRecorded(const NetworkInterfaceRow &row) const;
    bool apply(quint32 linkIndex, const QList<QHostAddress> &resolvers);

    DnsPlatform m_platform;
    // A link is named by index and name together: another link that takes
    // the index after a deletion is not the one configured.
    QString m_recordedName;
    quint32 m_recordedIndex = 0;
    quint64 m_instance = 0;
    bool m_busy = false;
};

} // namespace corvel
