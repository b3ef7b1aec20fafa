#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

#include "service/base/servicemachinesettings.h"
#include "service/daemon/daemon.h"
#include "service/network/firewall/firewall.h"
#include "service/network/firewall/firewallplatform.h"
#include "service/network/killswitch/killswitch.h"
#include "tests/doubles/platform/firewall/inmemoryfilterengine.h"

namespace corvel::killswitchtest {

inline constexpr quint32 kUplink = 7;
inline constexpr quint32 kVpnAdapter = 5;

// A daemon that records what the kill switch tells it.
class HookDaemon : public Daemon
{
public:
    struct Call
    {
        QByteArray hook;
        InterfaceConfig config;
        int index = 0;
    };

    void prepareActivation(const InterfaceConfig &config, int inetAdapterIndex) override
    {
        calls.append({ "prepareActivation", config, inetAdapterIndex });
    }
    void applySplitTunnel(const InterfaceConfig &config, int vpnAdapterIndex) override
    {
        calls.append({ "applySplitTunnel", config, vpnAdapterIndex });
    }
    TunnelUtility *tunnelUtility() override { return nullptr; }

    QList<Call> calls;
};

// The process's kill switch over a fresh in-memory engine, with its machine
// settings in a folder of the fixture's own, no allowed range and no peer.
class KillSwitchFixture
{
public:
    KillSwitchFixture()
    {
        qputenv("KY_MACHINE_SETTINGS_DIR", m_dir.filePath(QStringLiteral("machine")).toUtf8());
        m_engine = std::make_shared<InMemoryFilterEngine>(m_dir.filePath(QStringLiteral("engine.json")));
        Firewall::usePlatform({ m_engine, systemLoopbackInterfaces });
        setStrict(false);
        // The kill switch outlives the fixtures: what an earlier one let out
        // or held goes with a release.
        killSwitch().release();
        killSwitch().resetAllowedRange({});
    }
    ~KillSwitchFixture()
    {
        delete Firewall::create(nullptr);
        qunsetenv("KY_MACHINE_SETTINGS_DIR");
    }

    static KillSwitch &killSwitch() { return *KillSwitch::instance(); }
    InMemoryFilterEngine &engine() { return *m_engine; }
    Decision decide(const Packet &packet) const { return m_engine->decide(packet); }
    FilterAction action(const Packet &packet) const { return decide(packet).action; }

    static platform::MachineSettings settings()
    {
        return serviceMachineSettings();
    }
    static bool setStrict(bool strict) { return settings().setValue(QStringLiteral("strictKillSwitchEnabled"), strict).ok(); }
    static QVariant storedStrict() { return settings().value(QStringLiteral("strictKillSwitchEnabled")); }

    QList<quint64> filterIds() const
    {
        QList<quint64> ids;
        for (const InstalledFilter &installed : m_engine->filters())
            ids.append(installed.id);
        return ids;
    }
    int countTitled(const QString &title) const
    {
        int count = 0;
        for (const InstalledFilter &installed : m_engine->filters())
            count += installed.filter.displayName == title ? 1 : 0;
        return count;
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<InMemoryFilterEngine> m_engine;
};

} // namespace corvel::killswitchtest
