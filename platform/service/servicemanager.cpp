#include "platform/service/servicemanager.h"

namespace corvel {

namespace {

// No service manager on this platform: nothing installs, nothing is
// reported, and a program run without arguments cannot be started by it.
class UnavailableServiceManager : public ServiceManager
{
public:
    bool isAvailable() const override { return false; }
    bool install(const ServiceInstallation &) override { return false; }
    bool uninstall(const QString &) override { return false; }
    bool isInstalled(const QString &) override { return false; }
    bool isRunning(const QString &) override { return false; }
    bool start(const QString &, const QStringList &) override { return false; }
    bool control(const QString &, quint32) override { return false; }
    quint32 runDispatcher(const QString &, const std::function<void(const QStringList &)> &) override
    {
        return kNotStartedByServiceManager;
    }
    bool registerControlHandler(const QString &, const std::function<void(quint32)> &) override { return false; }
    void reportStatus(const ServiceStatusReport &) override {}
    void reportErrorEvent(const QString &, const QString &) override {}
    QString errorText(quint32 code) const override { return QStringLiteral("system error %1").arg(code); }
};

} // namespace

ServiceManager &ServiceManager::system()
{
    static UnavailableServiceManager manager;
    return manager;
}

} // namespace corvel
