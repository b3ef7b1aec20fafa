#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "platform/system/processlist.h"
#include "recordingipcservice.h"

// The privileged service as the connection's pre-check finds it: while it
// runs, a process of the service's name is among the running ones and the
// recording stand-in serves the service's socket; once stopped, neither. The
// socket lives in a run-time folder of this object's own, so tests running
// side by side never find each other's. Hand it to the connection controller
// as its process list.
class ServedService : public corvel::ProcessList
{
public:
    ServedService() : m_previousRuntimeDir(runtimeDirSetting())
    {
        qputenv(kRuntimeDir, QFile::encodeName(m_runtimeDir.path()));
    }

    ~ServedService() override
    {
        stop();
        if (m_previousRuntimeDir)
            qputenv(kRuntimeDir, *m_previousRuntimeDir);
        else
            qunsetenv(kRuntimeDir);
    }

    ServedService(const ServedService &) = delete;
    ServedService &operator=(const ServedService &) = delete;

    // False when the folder or the socket cannot be made.
    bool start()
    {
        if (m_service)
            return true;
        if (!m_runtimeDir.isValid())
            return false;
        auto service = std::make_unique<corvel::ipctest::RecordingIpcService>();
        if (!service->listen())
            return false;
        m_service = std::move(service);
        return true;
    }

    void stop() { m_service.reset(); }

    bool isRunning() const { return m_service != nullptr; }
    // Null while stopped.
    corvel::ipctest::RecordingIpcService *recording() const { return m_service.get(); }

    corvel::platform::Result<QStringList> snapshot() const override
    {
        QStringList processes { QStringLiteral("init") };
        if (isRunning())
            processes << QStringLiteral("KestrelYard-service");
        return processes;
    }

private:
    static constexpr const char *kRuntimeDir = "KY_RUNTIME_DIR";

    static std::optional<QByteArray> runtimeDirSetting()
    {
        if (!qEnvironmentVariableIsSet(kRuntimeDir))
            return std::nullopt;
        return qgetenv(kRuntimeDir);
    }

    QTemporaryDir m_runtimeDir;
    std::optional<QByteArray> m_previousRuntimeDir;
    std::unique_ptr<corvel::ipctest::RecordingIpcService> m_service;
};
