#pragma once

#include "platform/shell/desktopshell.h"

namespace corvel::platform {

// The desktop shell of this machine, kept as a state file that whoever plays
// the shell writes: "desktop-shell.json" in the state folder holds
//   "processId"   the shell's process (absent: no shell window)
//   "apartment"   a failing result of joining the apartment
//   "steps"       a failing result per automation step, by name: "shell-windows",
//                 "desktop-window", "browser-service", "shell-view",
//                 "background-dispatch", "folder-view", "application",
//                 "shell-dispatch", "shell-execute"
// (results as eight hexadecimal digits). A request that passes every step is
// appended to "shell-start-requests.jsonl" there, and the file is started
// detached, as the shell process's user with its groups and environment, in
// the request's folder, with the parameters split at blanks.
class StateFileDesktopShell : public DesktopShell
{
public:
    explicit StateFileDesktopShell(QString stateFolder);

    // The folder the product build fixes.
    static QString installedStateFolder();

    std::optional<qint64> shellProcessId() const override;
    HResult initializeApartment() override;
    void releaseApartment() override;
    HResult execute(const ShellStartRequest &request) override;

private:
    HResult configuredResult(const QString &step) const;
    bool record(const ShellStartRequest &request) const;

    QString m_stateFolder;
};

} // namespace corvel::platform
