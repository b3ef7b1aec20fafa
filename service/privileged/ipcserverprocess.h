#pragma once

#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "common/ipc/rep_ipc_interface_source.h"
#include "platform/network/tunnellink.h"
#include "platform/system/callerfileidentity.h"
#include "service/base/protectionhold.h"
#include "service/privileged/keptoutput.h"
#include "service/privileged/permittedprograms.h"

namespace corvel {

class ManagementSocketHandle;
class RegularFileReader;

// What a privileged process needs from the rest of the service.
struct PrivilegedProcessEnvironment
{
    // The link of the owned adapter when it is ready, else empty.
    std::function<QString()> readyOwnedAdapterLink;
    PermittedPrograms programs = PermittedPrograms::forService();
    // OpenVPN's working folder: the service's own.
    QString applicationFolder;
    int startWaitMs = 3000;
    int stopWaitMs = 1000;
    // The longest a client's wait on the child may last.
    int longestClientWaitMs = 30000;
    // How a child is ended when the service needs it gone: asked first, so
    // that it can undo its changes (OpenVPN takes back its routes; killed,
    // it leaves them pointing into its dead tunnel), killed when it has not
    // ended after a grace.
    std::function<void(QProcess &)> endChild = askThenKill;
    // An OpenVPN child is the machine's protection's: its launch is admitted
    // by it, for the user the process is made for, and holds it while it runs.
    ProtectionHold openVpnHold;

    static constexpr int kEndGraceMs = 2000;
    static void askThenKill(QProcess &process);

    static PrivilegedProcessEnvironment forService(std::function<QString()> readyOwnedAdapterLink);
};

// One child process a client drives over its own pipe. The program is chosen
// by a permitted number, arguments pass the per-program filter (a list it
// refuses whole fails the start), OpenVPN gets its profile only through
// standard input after the profile check and its management socket only as
// the caller's own socket that was checked, and tun2socks runs without root
// on a TUN link the service made for it.
//
// Of the child's output it keeps the newest lines up to a bound per stream
// until the client reads them (KeptOutput), and says once per child that
// older ones went; a client that stops reading hears of new output again
// once it reads. A child whose link is gone (deleted, or made anew under its
// name) is ended when it next writes: an OpenVPN on a vanished link only
// fails to read it, in a loop.
//
// It may live on a thread of its own: what the note "any thread" marks may be
// asked from another, everything else only on its own thread.
class IpcServerProcess : public IpcProcessInterfaceSource
{
public:
    IpcServerProcess(PrivilegedProcessEnvironment environment, QObject *parent = nullptr);
    ~IpcServerProcess() override;

    // Moves this object and its child process object, which is no QObject
    // child of it, to the thread.
    void moveToThreadWithChildProcess(QThread *thread);

    // Whose rights the files the client names are read with; without one,
    // the service's own.
    void setCaller(const CallerIdentity &identity) { caller = identity; }

    // Any thread. Set once when the service begins to stop: start() does
    // nothing from then on, and a client's wait ends at once.
    void beginStopping();
    bool isStopping() const;
    // Any thread: true once stopping is set and no child runs or is being
    // started; it stays true, as nothing starts any more.
    bool stoppedForGood() const;
    // Any thread: true while the running child is a tun2socks on the link of
    // that name that the service made for it.
    bool holdsTunLink(const QString &name) const;
    // Any thread: that, or true while the running child is an OpenVPN on the
    // owned adapter of that name.
    bool holdsLink(const QString &name) const;

    QProcess::ProcessState childState() const { return process->state(); }
    // The program last started and the child's arguments.
    int startedProgram() const { return startedProgramId; }
    QStringList childArguments() const { return process->arguments(); }

    void start() override;
    void terminate() override;
    void kill() override;
    void close() override;
    bool stopAndConfirm() override;
    void setArguments(const QStringList &arguments) override;
    void setInputChannelMode(QProcess::InputChannelMode mode) override;
    void setNativeArguments(const QString &arguments) override;
    void setProcessChannelMode(QProcess::ProcessChannelMode mode) override;
    void setProgram(int programId) override;
    void setWorkingDirectory(const QString &dir) override;
    QByteArray readAll() override;
    QByteArray readAllStandardError() override;
    QByteArray readAllStandardOutput() override;
    bool waitForFinished() override;
    bool waitForFinished(int msecs) override;
    bool waitForStarted() override;
    bool waitForStarted(int msecs) override;
    qint64 processId() override;

private:
    bool notRunning() const { return process->state() == QProcess::NotRunning; }
    void refuseStart();
    // The start itself, once admitted; whether an OpenVPN child runs after it.
    void launch();
    // On the process's thread: a child counted as holding the protection has ended.
    void childEnded();
    KeptOutput &keptOutput(QProcess::ProcessChannel channel);
    // Takes what the process object read of the channel into what is kept;
    // false when it had nothing.
    bool absorbOutput(QProcess::ProcessChannel channel);
    // New output: kept, the child's link looked at, the client told.
    void onOutput(QProcess::ProcessChannel channel);
    void endChildWithoutItsLink();
    // Reads and checks the profile and the management socket, and binds the
    // command line to standard input and to the socket that was checked.
    bool prepareOpenVpnLaunch(RegularFileReader &profile, ManagementSocketHandle &managementSocket);
    // Makes the link the client named and hands it down, and has the child
    // run as the helper user; false when either cannot be had.
    bool prepareTun2SocksLaunch();
    void feedOpenVpnProfile(bool started, RegularFileReader &profile);
    bool writeWhole(const QByteArray &bytes);
    int cappedWait(int msecs) const;
    // A client's wait ends early when the service stops or the thread it
    // runs on is asked to end.
    bool waitInterrupted() const;
    void publishStart();

    PrivilegedProcessEnvironment environment;
    std::shared_ptr<QProcess> process;
    int programId = 0;
    int startedProgramId = 0;
    // The arguments set last were refused whole: the start fails.
    bool argumentsRefused = false;
    KeptOutput keptStandardOutput;
    KeptOutput keptStandardError;
    bool saidOutputDropped = false;
    // The link the running child works on, and whether its end was asked
    // for since the link went.
    std::optional<LinkInstance> childLink;
    bool endingChild = false;
    // The owned adapter's link the OpenVPN launch was checked against.
    QString openVpnLink;
    // The running OpenVPN child holds the protection until it ends.
    bool holdsProtection = false;
    std::optional<CallerIdentity> caller;

    // What other threads may learn of the process, kept under the gate.
    struct Published
    {
        bool stopping = false;
        // start() between its look at stopping and the child's own state.
        bool launching = false;
        QProcess::ProcessState state = QProcess::NotRunning;
        int startedProgram = 0;
        // The link made for the tun2socks child, known until the child ends.
        std::optional<OwnTunLink> tunLink;
        // The owned adapter's link an OpenVPN child was started on.
        QString openVpnLink;
    };
    mutable QMutex gate;
    Published published;
};

} // namespace corvel
