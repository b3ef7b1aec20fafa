#pragma once

#include <QFileDevice>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "client/remotehost/ssh/clientsettings.h"
#include "common/core/errorcode.h"
#include "common/model/servercredentials.h"

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_scp_struct;
struct ssh_channel_callbacks_struct;

namespace libssh {

class InactivityWatchdog;

// The numbers enter the SCP permission word of the copied file.
enum class ScpOverwriteMode { Replace = 512, Append = 8 };

// The program's one SSH endpoint: one authenticated session to a user's
// server, single commands on exec channels, SCP upload and private-key
// decryption. Long library calls run on the global thread pool while the
// calling thread waits in a local event loop that holds back user input.
class Client : public QObject
{
    Q_OBJECT
public:
    using ErrorCode = corvel::ErrorCode;
    using ServerCredentials = corvel::ServerCredentials;
    // Receives one raw output chunk; a non-zero code stops the command.
    using OutputCallback = std::function<ErrorCode(const QString &, Client &)>;
    using PassphraseProvider = std::function<QString()>;
    using ScpOverwriteMode = libssh::ScpOverwriteMode;

    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    ErrorCode connectToHost(const ServerCredentials &credentials);
    // All of standard output goes to cbStdOut, then all of standard error to
    // cbStdErr (both are read together, so neither can block the other). The result says whether the command ran, not how it ended:
    // lastExitStatus() tells that.
    ErrorCode executeCommand(const QString &command, const OutputCallback &cbStdOut, const OutputCallback &cbStdErr);
    // The exit status of the last command that ran to its end; -1 when none
    // did or the server sent none.
    int lastExitStatus() const { return m_lastExitStatus; }
    // Answers the running command (from inside an output callback).
    ErrorCode writeToChannel(const QString &data);
    ErrorCode scpFileCopy(ScpOverwriteMode overwriteMode, const QString &localPath, const QString &remotePath,
                          const QString &fileDescription);
    void disconnectFromHost();

    // Stores the provider for every later key import of the process, then
    // returns secretData's key without its passphrase.
    ErrorCode getDecryptedPrivateKey(const ServerCredentials &credentials, QString &decryptedKey,
                                     const PassphraseProvider &passphraseProvider);

    static void setSettings(const ClientSettings &settings);
    static ClientSettings settings();

signals:
    void writeToChannelFinished();
    void scpFileCopyFinished();

private:
    ErrorCode authenticate(const ServerCredentials &credentials);
    ErrorCode authenticateWithKey(const ServerCredentials &credentials);
    ErrorCode readOutput(const OutputCallback &cbStdOut, const OutputCallback &cbStdErr,
                         const InactivityWatchdog &watchdog);
    ErrorCode sendFile(ScpOverwriteMode overwriteMode, const QString &localPath, const QString &remotePath,
                       InactivityWatchdog &watchdog);
    void releaseSession();
    ErrorCode closeChannel();
    ErrorCode toErrorCode() const;
    // A failure the library did not record still must not read as success.
    ErrorCode failureCode(ErrorCode fallback = ErrorCode::SshInternalError) const;
    static ErrorCode fileErrorToErrorCode(QFileDevice::FileError fileError);
    static int passphraseCallback(const char *prompt, char *buf, size_t len, int echo, int verify, void *userdata);

    ssh_session_struct *m_session = nullptr;
    ssh_channel_struct *m_channel = nullptr;
    ssh_scp_struct *m_scp = nullptr;
    int m_lastExitStatus = -1;
    // Watches the channel's incoming data for the inactivity limit.
    std::unique_ptr<ssh_channel_callbacks_struct> m_dataSeen;
};

} // namespace libssh
