#include "client/remotehost/ssh/client.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>
#include <cstring>

#include "client/remotehost/ssh/inactivitywatchdog.h"

// The SCP calls are deprecated in favour of SFTP, but SCP is what the
// servers are reached with.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

Q_LOGGING_CATEGORY(lcSshClient, "ky.servers.ssh")

namespace libssh {

using corvel::ErrorCode;

namespace {

constexpr int kReadChunk = 2048;
// How long one wait for channel data lasts before the loop looks again.
constexpr int kPollPeriodMs = 200;
// Standard error kept for after standard output; beyond this it is dropped.
constexpr qsizetype kHeldStderrLimit = 64 * 1024 * 1024;
constexpr qint64 kScpChunk = 16384;

QMutex s_mutex;
ClientSettings s_settings;
Client::PassphraseProvider s_passphraseProvider;

// Runs a task on the global pool; the calling thread waits in a local event
// loop that keeps queued events flowing and holds back user input. When
// finishedSignal is given, the watcher's end is announced through it and the
// signal ends the wait.
template <typename T>
T runOnPoolAndWait(Client *client, std::function<T()> task, void (Client::*finishedSignal)() = nullptr)
{
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    if (finishedSignal) {
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [client, finishedSignal] {
            emit(client->*finishedSignal)();
        });
        QObject::connect(client, finishedSignal, &loop, &QEventLoop::quit);
    } else {
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    }
    // A caller that is itself a pool task lends its place for the wait, or a
    // full pool would wait for itself for ever.
    QThreadPool *pool = QThreadPool::globalInstance();
    const bool callerIsPoolThread = pool->contains(QThread::currentThread());
    if (callerIsPoolThread)
        pool->releaseThread();
    QFuture<T> future = QtConcurrent::run(pool, std::move(task));
    watcher.setFuture(future);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (callerIsPoolThread)
        pool->reserveThread();
    return future.result();
}

// Standard error read while standard output still runs, in the chunks it
// came in, up to a limit.
class StderrHold
{
public:
    void add(const char *data, int count)
    {
        if (m_size + count > kHeldStderrLimit) {
            if (!m_truncated)
                qCWarning(lcSshClient) << "Standard error of a command cut at" << m_size << "bytes";
            m_truncated = true;
            return;
        }
        m_chunks.append(QByteArray(data, count));
        m_size += count;
    }
    const QList<QByteArray> &chunks() const { return m_chunks; }

private:
    QList<QByteArray> m_chunks;
    qsizetype m_size = 0;
    bool m_truncated = false;
};

int touchWatchdog(ssh_session, ssh_channel, void *, uint32_t, int, void *userdata)
{
    if (userdata)
        static_cast<InactivityWatchdog *>(userdata)->touch();
    return 0; // nothing consumed: the data stays for the reads
}

} // namespace

Client::Client(QObject *parent) : QObject(parent), m_dataSeen(std::make_unique<ssh_channel_callbacks_struct>()) {}

Client::~Client()
{
    disconnectFromHost();
}

void Client::setSettings(const ClientSettings &settings)
{
    QMutexLocker lock(&s_mutex);
    s_settings = settings;
}

ClientSettings Client::settings()
{
    QMutexLocker lock(&s_mutex);
    return s_settings;
}

ErrorCode Client::connectToHost(const ServerCredentials &credentials)
{
    if (m_session && !ssh_is_connected(m_session))
        releaseSession();
    if (m_session)
        return ErrorCode::NoError;

    if (credentials.hostName.isEmpty() || credentials.userName.isEmpty() || credentials.secretData.isEmpty()
        || credentials.port < 1 || credentials.port > 65535) {
        qCWarning(lcSshClient) << "SSH credentials incomplete";
        return ErrorCode::InternalError;
    }

    m_session = ssh_new();
    if (!m_session) {
        qCCritical(lcSshClient) << "Failed to create ssh session";
        return ErrorCode::InternalError;
    }

    const ClientSettings config = settings();
    const QByteArray host = credentials.hostName.toUtf8();
    const QByteArray user = (credentials.userName + "@" + credentials.hostName).toUtf8();
    const unsigned int port = unsigned(credentials.port);
    const int verbosity = SSH_LOG_NOLOG;
    const long timeoutSec = long(config.connectTimeout.count() / 1000);
    const long timeoutUsec = long(config.connectTimeout.count() % 1000) * 1000;
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(m_session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &timeoutSec);
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT_USEC, &timeoutUsec);
    if (!config.knownHostsFile.isEmpty())
        ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, QFile::encodeName(config.knownHostsFile).constData());
    if (!config.globalKnownHostsFile.isEmpty())
        ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS,
                        QFile::encodeName(config.globalKnownHostsFile).constData());

    ssh_session session = m_session;
    const int connected = runOnPoolAndWait<int>(this, [session] { return ssh_connect(session); });
    if (connected != SSH_OK) {
        // A session whose connect timed out can still count as connected,
        // and would then be reused: drop it now.
        const ErrorCode code = failureCode();
        releaseSession();
        return code;
    }

    // Strict: only a key already standing in a known-hosts file is trusted;
    // nothing here adds or accepts one.
    if (ssh_session_is_known_server(m_session) != SSH_KNOWN_HOSTS_OK) {
        qCWarning(lcSshClient) << "SSH host identity not verified; refusing authentication";
        releaseSession();
        return ErrorCode::SshRequestDeniedError;
    }

    const ErrorCode authResult = authenticate(credentials);
    if (authResult != ErrorCode::NoError) {
        releaseSession(); // the next call starts afresh
        return authResult;
    }
    // The library bounds every later blocking read by this time-out too and
    // then reports a quiet command as ended. Commands and transfers are
    // bounded by the inactivity watchdog instead.
    const long noTimeout = 0;
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &noTimeout);
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT_USEC, &noTimeout);
    return ErrorCode::NoError;
}

ErrorCode Client::authenticate(const ServerCredentials &credentials)
{
    const QString &secret = credentials.secretData;
    if (secret.contains("BEGIN") && secret.contains("PRIVATE KEY"))
        return authenticateWithKey(credentials);

    const int rc = ssh_userauth_password(m_session, credentials.userName.toUtf8().constData(),
                                         secret.toUtf8().constData());
    if (rc == SSH_AUTH_SUCCESS)
        return ErrorCode::NoError;
    if (rc == SSH_AUTH_AGAIN)
        return ErrorCode::SshTimeoutError;
    return failureCode(ErrorCode::SshRequestDeniedError);
}

ErrorCode Client::authenticateWithKey(const ServerCredentials &credentials)
{
    const QByteArray user = credentials.userName.toUtf8();
    ssh_key privateKey = nullptr;
    ssh_key publicKey = nullptr;
    int rc = ssh_pki_import_privkey_base64(credentials.secretData.toUtf8().constData(), nullptr,
                                           &Client::passphraseCallback, nullptr, &privateKey);
    if (rc == SSH_OK)
        rc = ssh_pki_export_privkey_to_pubkey(privateKey, &publicKey);
    if (rc == SSH_OK)
        rc = ssh_userauth_try_publickey(m_session, user.constData(), publicKey);
    if (rc == SSH_AUTH_SUCCESS)
        rc = ssh_userauth_publickey(m_session, user.constData(), privateKey);
    if (publicKey)
        ssh_key_free(publicKey);
    if (privateKey)
        ssh_key_free(privateKey);

    if (rc == SSH_AUTH_SUCCESS)
        return ErrorCode::NoError;
    qCWarning(lcSshClient) << "SSH authentication failed";
    const ErrorCode code = toErrorCode();
    return code == ErrorCode::NoError ? ErrorCode::SshPrivateKeyFormatError : code;
}

ErrorCode Client::executeCommand(const QString &command, const OutputCallback &cbStdOut,
                                 const OutputCallback &cbStdErr)
{
    if (!m_session)
        return ErrorCode::SshInternalError;

    // Opening the channel waits for the server too, so it runs under the
    // watchdog with the rest of the command.
    InactivityWatchdog watchdog(settings().inactivityLimit, ssh_get_fd(m_session));
    *m_dataSeen = {};
    m_dataSeen->userdata = &watchdog;
    m_dataSeen->channel_data_function = &touchWatchdog;
    ssh_callbacks_init(m_dataSeen.get());

    const QByteArray commandBytes = command.toUtf8();
    m_lastExitStatus = -1;
    const ErrorCode result = runOnPoolAndWait<ErrorCode>(
        this,
        [this, &commandBytes, &cbStdOut, &cbStdErr, &watchdog] {
            m_channel = ssh_channel_new(m_session);
            if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK || !ssh_channel_is_open(m_channel)) {
                closeChannel();
                return failureCode();
            }
            qCDebug(lcSshClient) << "SSH chanel opened";
            ssh_set_channel_callbacks(m_channel, m_dataSeen.get());
            if (ssh_channel_request_exec(m_channel, commandBytes.constData()) != SSH_OK) {
                closeChannel();
                return failureCode();
            }
            return readOutput(cbStdOut, cbStdErr, watchdog);
        },
        &Client::writeToChannelFinished);
    m_dataSeen->userdata = nullptr;

    if (watchdog.hasFired()) {
        qCWarning(lcSshClient) << "SSH command stopped answering";
        releaseSession();
        return ErrorCode::SshTimeoutError;
    }
    return result;
}

ErrorCode Client::readOutput(const OutputCallback &cbStdOut, const OutputCallback &cbStdErr,
                             const InactivityWatchdog &watchdog)
{
    // Both streams share the channel's window, so both are read as data
    // comes: a command that fills standard error before its standard output
    // ends would otherwise wait for a reader that never comes. Standard
    // error is held back and handed on after standard output has ended.
    StderrHold heldErr;
    const auto deliver = [this](const OutputCallback &callback, const char *data, int count) {
        if (!callback)
            return ErrorCode::NoError;
        return callback(QString::fromUtf8(data, qsizetype(qstrnlen(data, size_t(count)))), *this);
    };

    ssh_event event = ssh_event_new();
    if (!event || ssh_event_add_session(event, m_session) != SSH_OK) {
        if (event)
            ssh_event_free(event);
        closeChannel();
        return ErrorCode::SshInternalError;
    }
    const auto endWait = qScopeGuard([event, this] {
        ssh_event_remove_session(event, m_session);
        ssh_event_free(event);
    });

    char buffer[kReadChunk];
    for (;;) {
        const int outCount = ssh_channel_read_nonblocking(m_channel, buffer, sizeof buffer, 0);
        if (outCount == SSH_ERROR)
            break; // the session's error is the answer, below
        if (outCount > 0) {
            const ErrorCode code = deliver(cbStdOut, buffer, outCount);
            if (code != ErrorCode::NoError) {
                closeChannel(); // the callback's code is the answer
                return code;
            }
            continue;
        }
        const int errCount = ssh_channel_read_nonblocking(m_channel, buffer, sizeof buffer, 1);
        if (errCount == SSH_ERROR)
            break;
        if (errCount > 0) {
            heldErr.add(buffer, errCount);
            continue;
        }
        if (ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel) || watchdog.hasFired())
            break;
        if (ssh_event_dopoll(event, kPollPeriodMs) == SSH_ERROR)
            break;
    }

    for (const QByteArray &chunk : heldErr.chunks()) {
        const ErrorCode code = deliver(cbStdErr, chunk.constData(), int(chunk.size()));
        if (code != ErrorCode::NoError) {
            closeChannel();
            return code;
        }
    }
    // Both streams ended, so the server has sent the status if it sends one.
    if (ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel))
        m_lastExitStatus = ssh_channel_get_exit_status(m_channel);
    return closeChannel();
}

ErrorCode Client::closeChannel()
{
    if (m_channel) {
        // The library keeps a freed channel until the server closes it too,
        // and would still call its callbacks.
        ssh_remove_channel_callbacks(m_channel, m_dataSeen.get());
        if (ssh_channel_is_eof(m_channel))
            ssh_channel_send_eof(m_channel);
        if (ssh_channel_is_open(m_channel))
            ssh_channel_close(m_channel);
        ssh_channel_free(m_channel);
        m_channel = nullptr;
    }
    return toErrorCode();
}

ErrorCode Client::writeToChannel(const QString &data)
{
    if (!m_channel) {
        qCWarning(lcSshClient) << "ssh channel not initialized";
        return failureCode();
    }
    const QByteArray bytes = data.toUtf8();
    const int written = ssh_channel_write(m_channel, bytes.constData(), uint32_t(bytes.size()));
    if (written != bytes.size() || ssh_channel_write(m_channel, "\n", 1) != 1)
        return failureCode();
    return toErrorCode();
}

ErrorCode Client::scpFileCopy(ScpOverwriteMode overwriteMode, const QString &localPath, const QString &remotePath,
                              const QString &fileDescription)
{
    Q_UNUSED(fileDescription)
    if (!m_session)
        return ErrorCode::SshInternalError;

    // Opening the transfer waits for the server as well.
    InactivityWatchdog watchdog(settings().inactivityLimit, ssh_get_fd(m_session));
    const ErrorCode result = runOnPoolAndWait<ErrorCode>(
        this,
        [this, overwriteMode, &localPath, &remotePath, &watchdog] {
            m_scp = ssh_scp_new(m_session, SSH_SCP_WRITE, remotePath.toUtf8().constData());
            if (!m_scp)
                return failureCode(ErrorCode::SshScpFailureError);
            if (ssh_scp_init(m_scp) != SSH_OK)
                return failureCode(ErrorCode::SshScpFailureError);
            ErrorCode code = sendFile(overwriteMode, localPath, remotePath, watchdog);
            // The server answers for the stored file only after its data, and
            // closing the transfer reads past that answer: ending the
            // transfer explicitly reads it, so a file the server could not
            // write is not taken for a copy.
            if (code == ErrorCode::NoError && ssh_scp_leave_directory(m_scp) != SSH_OK)
                code = failureCode(ErrorCode::SshScpFailureError);
            ssh_scp_close(m_scp); // waits for the server's end while the watchdog still guards
            return code;
        },
        &Client::scpFileCopyFinished);
    if (m_scp) {
        ssh_scp_free(m_scp);
        m_scp = nullptr;
    }

    if (watchdog.hasFired()) {
        qCWarning(lcSshClient) << "SSH transfer stopped answering";
        releaseSession();
        return ErrorCode::SshTimeoutError;
    }
    return result;
}

ErrorCode Client::sendFile(ScpOverwriteMode overwriteMode, const QString &localPath, const QString &remotePath,
                           InactivityWatchdog &watchdog)
{
    QFile file(localPath);
    const qint64 size = file.size();
    const int permissions = int(overwriteMode) | 0x101;
    if (ssh_scp_push_file(m_scp, remotePath.toUtf8().constData(), size_t(size), permissions) != SSH_OK)
        return failureCode(ErrorCode::SshScpFailureError);
    if (!file.open(QIODevice::ReadOnly))
        return fileErrorToErrorCode(file.error());

    QByteArray chunk(int(kScpChunk), Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const qint64 wanted = std::min(kScpChunk, left);
        if (file.read(chunk.data(), wanted) != wanted) {
            // A file that shrank under us must not pass for a whole copy.
            const ErrorCode code = fileErrorToErrorCode(file.error());
            return code == ErrorCode::NoError ? ErrorCode::ReadError : code;
        }
        if (ssh_scp_write(m_scp, chunk.constData(), size_t(wanted)) != SSH_OK)
            return failureCode(ErrorCode::SshScpFailureError);
        watchdog.touch();
        left -= wanted;
    }
    // An empty file still needs its end marked, as the last write does for others.
    if (size == 0 && ssh_scp_write(m_scp, "", 0) != SSH_OK)
        return failureCode(ErrorCode::SshScpFailureError);
    return ErrorCode::NoError;
}

void Client::disconnectFromHost()
{
    releaseSession();
}

void Client::releaseSession()
{
    if (!m_session)
        return;
    if (m_channel) {
        ssh_remove_channel_callbacks(m_channel, m_dataSeen.get());
        ssh_channel_free(m_channel);
        m_channel = nullptr;
    }
    if (ssh_is_connected(m_session))
        ssh_disconnect(m_session);
    ssh_free(m_session);
    m_session = nullptr;
}

ErrorCode Client::getDecryptedPrivateKey(const ServerCredentials &credentials, QString &decryptedKey,
                                         const PassphraseProvider &passphraseProvider)
{
    {
        QMutexLocker lock(&s_mutex);
        s_passphraseProvider = passphraseProvider;
    }

    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(credentials.secretData.toUtf8().constData(), nullptr,
                                      &Client::passphraseCallback, nullptr, &key)
        != SSH_OK) {
        if (key)
            ssh_key_free(key);
        return ErrorCode::SshPrivateKeyError;
    }

    char *exported = nullptr;
    const int rc = ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &exported);
    ssh_key_free(key);
    if (rc != SSH_OK) {
        qCWarning(lcSshClient) << "failed to export private key";
        return ErrorCode::InternalError;
    }
    decryptedKey = QString::fromUtf8(exported);
    std::memset(exported, 0, std::strlen(exported));
    ssh_string_free_char(exported);
    return ErrorCode::NoError;
}

int Client::passphraseCallback(const char *, char *buf, size_t len, int, int, void *)
{
    PassphraseProvider provider;
    {
        QMutexLocker lock(&s_mutex);
        provider = s_passphraseProvider;
    }
    if (!provider || len == 0)
        return -1;

    QByteArray passphrase = provider().toUtf8();
    const size_t count = std::min(size_t(passphrase.size()), len - 1);
    std::memcpy(buf, passphrase.constData(), count);
    buf[count] = '\0';
    passphrase.fill('\0');
    return 0;
}

ErrorCode Client::toErrorCode() const
{
    if (!m_session)
        return ErrorCode::NoError;
    const int code = ssh_get_error_code(m_session);
    if (code == SSH_NO_ERROR)
        return ErrorCode::NoError;

    qCWarning(lcSshClient) << "SSH operation failed";
    if (QString::fromUtf8(ssh_get_error(m_session)).contains("Timeout connecting to"))
        return ErrorCode::SshTimeoutError;
    switch (code) {
    case SSH_REQUEST_DENIED: return ErrorCode::SshRequestDeniedError;
    case SSH_EINTR: return ErrorCode::SshInterruptedError;
    default: return ErrorCode::SshInternalError;
    }
}

ErrorCode Client::failureCode(ErrorCode fallback) const
{
    const ErrorCode code = toErrorCode();
    return code == ErrorCode::NoError ? fallback : code;
}

ErrorCode Client::fileErrorToErrorCode(QFileDevice::FileError fileError)
{
    switch (fileError) {
    case QFileDevice::NoError: return ErrorCode::NoError;
    case QFileDevice::ReadError: return ErrorCode::ReadError;
    case QFileDevice::FatalError: return ErrorCode::FatalError;
    case QFileDevice::OpenError: return ErrorCode::OpenError;
    case QFileDevice::AbortError: return ErrorCode::AbortError;
    case QFileDevice::PermissionsError: return ErrorCode::PermissionsError;
    default: return ErrorCode::UnspecifiedError;
    }
}

} // namespace libssh
