#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <atomic>

#include "platform/childprocess/launcherthread.h"
#include "platform/faults/result.h"

namespace corvel::platform {

// Reaches charon, the IKE daemon: the machine's own when one runs, else one
// started as our child with a runtime folder of its own. charon's pid file
// and socket paths are fixed under /run, so the child runs in a private
// mount namespace where that folder is its /run; it dies with the service,
// whichever thread asked for it. Any thread.
class CharonDaemon
{
public:
    struct Settings
    {
        QString program = QStringLiteral("/usr/lib/ipsec/charon");
        // The machine's charon, when it runs.
        QString systemSocket = QStringLiteral("/run/charon.vici");
        // Ours: created owner-only, holds its configuration, pid file and socket.
        QString runtimeFolder;
        int startWaitMs = 10000;
        int stopWaitMs = 3000;
    };

    // The service's: runtime folder under the service's run-time folder.
    static Settings serviceSettings();
    // charon's configuration for our child: the plugins it needs (ESP
    // through a TUN device, as the kernel may have no IPsec of its own), its
    // control socket at the folder's root, retransmissions that give up
    // within a connection's time-out, and no file of the machine read.
    static QByteArray configuration();
    static QStringList plugins();

    explicit CharonDaemon(Settings settings);
    ~CharonDaemon();
    CharonDaemon(const CharonDaemon &) = delete;
    CharonDaemon &operator=(const CharonDaemon &) = delete;

    // The control socket, starting our charon first when none answers; the
    // cause when charon cannot be reached, or once closed.
    Result<QString> ensureRunning();
    // The socket last reached; empty before.
    QString socketPath() const;
    // True when the charon we talk to is our child.
    bool ownsDaemon() const;
    // From now on no charon is started, and a start under way gives up at
    // once; one running is left to stop().
    void close();
    // Closes, ends our child, if any (killed when it does not end within the
    // stop wait), and removes its files: it is gone when this returns.
    void stop();

private:
    Result<QString> startChild();
    bool childAlive();

    Settings m_settings;
    std::atomic<bool> m_closed { false };
    mutable QMutex m_mutex;
    pid_t m_child = -1;
    QString m_socket;
    // Last: it goes first, and a child still running hears of it.
    LauncherThread m_launcher;
};

} // namespace corvel::platform
