#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "client/remotehost/scriptlib/scriptvariables.h"
#include "client/remotehost/ssh/client.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/servercredentials.h"

namespace corvel {

using ScpOverwriteMode = libssh::ScpOverwriteMode;

// Works on a self-hosted server for one operation: runs host scripts line by
// line, runs scripts inside a container, writes text files into containers
// and reads them back. Destroying it closes the SSH connection.
class SshSession : public QObject
{
    Q_OBJECT
public:
    using OutputCallback = libssh::Client::OutputCallback;

    explicit SshSession(QObject *parent = nullptr);
    ~SshSession() override;

    // Every line, or backslash-joined group of lines, runs in a fresh remote
    // shell; lines starting with "#" are skipped. Stops at the first SSH or
    // callback error; a remote command's exit status is not read.
    ErrorCode runScript(const ServerCredentials &credentials, QString script, const OutputCallback &cbStdOut = {},
                        const OutputCallback &cbStdErr = {});
    ErrorCode runContainerScript(const ServerCredentials &credentials, DockerContainer container, QString script,
                                 const OutputCallback &cbStdOut = {}, const OutputCallback &cbStdErr = {});
    // For scripts a server shell runs: free text arrives encoded and is
    // decoded there (substituteForShell).
    static QString replaceVars(const QString &script, const ScriptVariables &vars);

    ErrorCode uploadTextFileToContainer(DockerContainer container, const ServerCredentials &credentials,
                                        const QString &file, const QString &path,
                                        ScpOverwriteMode overwriteMode = ScpOverwriteMode::Replace);
    // A missing file reads as empty bytes.
    QByteArray getTextFileFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                        const QString &path, ErrorCode &errorCode);
    ErrorCode uploadFile(const ServerCredentials &credentials, const QByteArray &data, const QString &remotePath,
                         ScpOverwriteMode overwriteMode = ScpOverwriteMode::Replace);
    QString checkSshConnection(const ServerCredentials &credentials, ErrorCode &errorCode);
    ErrorCode getDecryptedPrivateKey(const ServerCredentials &credentials, QString &decryptedKey,
                                     const libssh::Client::PassphraseProvider &passphraseProvider);

private:
    // Connects, and first removes the host copies an earlier session to the
    // same server had to leave behind.
    ErrorCode connectToHost(const ServerCredentials &credentials);
    void removeLeftoverCopies(const ServerCredentials &credentials);
    // Runs one command built from a template after the container's base
    // variables are put in.
    ErrorCode runContainerCommand(const ServerCredentials &credentials, DockerContainer container,
                                  const QString &command, const OutputCallback &cbStdOut = {},
                                  const OutputCallback &cbStdErr = {});
    ErrorCode copyIntoContainer(const ServerCredentials &credentials, DockerContainer container,
                                const QString &hostCopy, const QString &path, ScpOverwriteMode overwriteMode);
    ErrorCode uploadBytes(const ServerCredentials &credentials, const QByteArray &data, const QString &remotePath,
                          ScpOverwriteMode overwriteMode);

    libssh::Client m_client;
};

} // namespace corvel
