#pragma once

#include "platform/system/serviceprocesses.h"

namespace corvel {

// Services are registered as files in a folder: the file named after the
// service holds its process id. Suspending stops the process, resuming
// continues it. The folder and its files must belong to this user and be
// writable by nobody else, or a stranger could name any process.
class LinuxServiceProcesses : public ServiceProcesses
{
public:
    explicit LinuxServiceProcesses(const QString &registrationFolder);

    bool available() const override { return true; }
    bool enableDebugPrivilege() override { return true; }
    std::optional<qint64> processIdOf(const QString &serviceName) const override;
    platform::Status suspend(qint64 processId) override;
    platform::Status resume(qint64 processId) override;

    // Registers a process under a service name, as the test's service manager.
    static bool registerService(const QString &registrationFolder, const QString &serviceName, qint64 processId);
    // The folder the system's instance reads: "ky-service-processes" in the temporary folder.
    static QString systemFolder();

private:
    QString m_folder;
};

} // namespace corvel
