/*
 * Runs shell commands on a server through one SSH client and builds the file transfers on top of
 * them. Scripts and uploads connect through connectToHost(), which first clears host copies left
 * by earlier sessions. Text bound for a container goes to a local temporary file, then to a random
 * name under /tmp on the host, then by docker into the container, after which the host copy is
 * shredded. A removal that fails is remembered in HostCopyLeftovers.
 */
#include "client/remotehost/ssh/sshsession.h"

#include <QLoggingCategory>
#include <QTemporaryFile>

#include <cctype>
#include <utility>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "client/remotehost/scriptlib/serverlayout.h"
#include "client/remotehost/scriptlib/variablesubstitution.h"
#include "client/remotehost/ssh/hostcopyleftovers.h"
#include "common/core/containerprops.h"
#include "common/utils/utils.h"

Q_LOGGING_CATEGORY(lcSshSession, "ky.servers.session")

namespace corvel {

SshSession::SshSession(QObject *parent) : QObject(parent) {}

SshSession::~SshSession()
{
    m_client.disconnectFromHost();
}

// Both runScript() and uploadBytes() call this, so one container upload passes here several times.
// A leftover recorded by the upload in runContainerScript() is therefore tried again by the very
// next command.
ErrorCode SshSession::connectToHost(const ServerCredentials &credentials)
{
    const ErrorCode error = m_client.connectToHost(credentials);
    if (error == ErrorCode::NoError)
        removeLeftoverCopies(credentials);
    return error;
}

void SshSession::removeLeftoverCopies(const ServerCredentials &credentials)
{
    // This empties the server's entry, so the failure branch below has to add each path back or it
    // would be forgotten.
    const QStringList copies = HostCopyLeftovers::instance().take(credentials);
    if (copies.isEmpty())
        return;
    // A copy that is gone already only makes shred complain.
    const ErrorCode error = m_client.executeCommand("sudo shred -u -- " + copies.join(' '), {}, {});
    if (error != ErrorCode::NoError) {
        for (const QString &copy : copies)
            HostCopyLeftovers::instance().add(credentials, copy);
    }
}

ErrorCode SshSession::runScript(const ServerCredentials &credentials, QString script, const OutputCallback &cbStdOut,
                                const OutputCallback &cbStdErr)
{
    ErrorCode error = connectToHost(credentials);
    if (error != ErrorCode::NoError)
        return error;

    // Commands can carry passwords and secrets: their texts are never logged.
    qCDebug(lcSshSession) << "SshSession::Run script";
    // A carriage return at the end of a line would hide a trailing backslash from the test below.
    script.remove('\r');
    const QStringList lines = script.split('\n', Qt::SkipEmptyParts);
    QString pending;
    for (const QString &line : lines) {
        // The backslash stays, so the remote shell sees a line continuation.
        pending = pending.isEmpty() ? line : pending + "\n" + line;
        if (line.endsWith('\\'))
            continue;
        const QString command = std::exchange(pending, QString());
        // Only the first character of the joined group counts: a "#" line that ends in a backslash
        // takes the line after it along.
        if (command.startsWith('#'))
            continue;
        error = m_client.executeCommand(command, cbStdOut, cbStdErr);
        if (error != ErrorCode::NoError)
            return error;
    }
    qCDebug(lcSshSession) << "SshSession::runScript finished";
    return ErrorCode::NoError;
}

QString SshSession::replaceVars(const QString &script, const ScriptVariables &vars)
{
    return substituteForShell(script, vars);
}

ErrorCode SshSession::runContainerCommand(const ServerCredentials &credentials, DockerContainer container,
                                          const QString &command, const OutputCallback &cbStdOut,
                                          const OutputCallback &cbStdErr)
{
    ErrorCode error = ErrorCode::NoError;
    // A refusal is reported only through error, and ends the call before it connects.
    const ScriptVariables vars = genBaseVars(credentials, container, QString(), QString(), &error);
    if (error != ErrorCode::NoError)
        return error;
    return runScript(credentials, replaceVars(command, vars), cbStdOut, cbStdErr);
}

// Uploads the script under a random name, runs it with the container's shell and removes it again.
ErrorCode SshSession::runContainerScript(const ServerCredentials &credentials, DockerContainer container,
                                         QString script, const OutputCallback &cbStdOut,
                                         const OutputCallback &cbStdErr)
{
    const QString file = QString::fromLatin1(ServerLayout::kProductFolder) + "/" + Utils::getRandomString(16) + ".sh";
    const ErrorCode uploaded = uploadTextFileToContainer(container, credentials, script, file);
    if (uploaded != ErrorCode::NoError)
        return uploaded;

    const QString shell = containerScriptShell(container);
    // The file fills %1 and the shell %2, so the shell comes first in the command. $CONTAINER_NAME
    // stays as it is for runContainerCommand() to replace.
    const ErrorCode result = runContainerCommand(
        credentials, container, QString("sudo docker exec -i $CONTAINER_NAME %2 %1 ").arg(file, shell), cbStdOut,
        cbStdErr);
    // Runs even when the script failed. Its own error is dropped, so the caller gets the script's
    // result, but its output still reaches the callbacks.
    runContainerCommand(credentials, container, QString("sudo docker exec -i $CONTAINER_NAME rm %1 ").arg(file),
                        cbStdOut, cbStdErr);
    return result;
}

// Here file is the text itself, not a file name; path is where it lands in the container.
ErrorCode SshSession::uploadTextFileToContainer(DockerContainer container, const ServerCredentials &credentials,
                                                const QString &file, const QString &path,
                                                ScpOverwriteMode overwriteMode)
{
    // The path is later put unquoted into shell commands by copyIntoContainer(), so a refused one
    // must not get past this point.
    if (!isSafeRemotePath(path)) {
        qCWarning(lcSshSession) << "Container path refused";
        return ErrorCode::ServerCheckFailed;
    }
    // Known before anything is created on the server.
    if (overwriteMode != ScpOverwriteMode::Replace && overwriteMode != ScpOverwriteMode::Append)
        return ErrorCode::NotImplementedError;

    // The commands below need the base variables: a refusal comes before
    // anything lands on the server.
    ErrorCode error = ErrorCode::NoError;
    // The variables are thrown away, as only the refusal matters here; runContainerCommand()
    // builds them again for each command.
    genBaseVars(credentials, container, QString(), QString(), &error);
    if (error == ErrorCode::NoError)
        error = connectToHost(credentials);
    if (error != ErrorCode::NoError)
        return error;

    const QString hostCopy = "/tmp/" + Utils::getRandomString(16) + ".tmp";
    // The host copy is written with Replace even for an append, because the appending happens
    // inside the container.
    error = uploadBytes(credentials, file.toUtf8(), hostCopy, ScpOverwriteMode::Replace);
    if (error == ErrorCode::NoError)
        error = copyIntoContainer(credentials, container, hostCopy, path, overwriteMode);

    // The copy can hold secrets, so it goes on every path. After a time-out
    // the dead session is gone and this connects afresh, bounded by the
    // connect time-out; a server still out of reach then gets the removal
    // at the start of the next session to it.
    if (runScript(credentials, QString("sudo shred -u %1").arg(hostCopy)) != ErrorCode::NoError)
        HostCopyLeftovers::instance().add(credentials, hostCopy);
    // The result of the upload, whatever became of the shredding.
    return error;
}

// Makes the target folder, copies, then judges the outcome in a fixed order: an SSH error first,
// then docker's text about a missing container, then a failed exit status.
ErrorCode SshSession::copyIntoContainer(const ServerCredentials &credentials, DockerContainer container,
                                        const QString &hostCopy, const QString &path, ScpOverwriteMode overwriteMode)
{
    // The host's shell works out dirname before docker runs: for /opt/a/b.txt the container gets
    // mkdir -p /opt/a.
    ErrorCode error = runContainerCommand(
        credentials, container, QString("sudo docker exec -i $CONTAINER_NAME mkdir -p  \"$(dirname %1)\"").arg(path));
    if (error != ErrorCode::NoError)
        return error;

    QString output;
    bool copyFailed = false;
    // Takes both output streams, because docker's error text is searched for below.
    const OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
        output += chunk + "\n";
        return ErrorCode::NoError;
    };
    // Each copy step must also end well on the server: a copy that did not
    // happen is not an uploaded file. A server that sends no status is taken
    // at its output, as before.
    const auto runCopyStep = [&](const QString &command) {
        // SSH errors and failed commands are kept apart: a docker cp that ends with status 1
        // leaves stepError at NoError and sets copyFailed. The status is read at once, before
        // another command can replace it.
        const ErrorCode stepError = runContainerCommand(credentials, container, command, collect, collect);
        if (stepError == ErrorCode::NoError && m_client.lastExitStatus() > 0)
            copyFailed = true;
        return stepError;
    };
    if (overwriteMode == ScpOverwriteMode::Replace) {
        // A path with a leading slash gives two slashes after the colon, which resolve like one.
        error = runCopyStep(QString("sudo docker cp %1 $CONTAINER_NAME:/%2").arg(hostCopy, path));
    } else {
        // docker cp replaces files and cannot append, so the text first lands in the container
        // under the host copy's path, and cat then adds it to the target.
        error = runCopyStep(QString("sudo docker cp %1 $CONTAINER_NAME:/%2").arg(hostCopy, hostCopy));
        // After a failed copy the ">>" would still create an empty target, so the step is left
        // out.
        if (error == ErrorCode::NoError && !copyFailed)
            error = runCopyStep(
                QString("sudo docker exec -i $CONTAINER_NAME sh -c \"cat %1 >> %2\"").arg(hostCopy, path));
        // The container's own copy holds the same text.
        runContainerCommand(credentials, container,
                            QString("sudo docker exec -i $CONTAINER_NAME rm -f %1").arg(hostCopy));
    }
    if (error != ErrorCode::NoError)
        return error;
    // Tested ahead of copyFailed, since a missing container also makes the copy fail and would
    // otherwise be reported as a general docker error.
    if (output.contains("Error") && output.contains("No such container"))
        return ErrorCode::ServerContainerMissingError;
    if (copyFailed) {
        qCWarning(lcSshSession) << "Copy into the container failed";
        return ErrorCode::ServerDockerFailedError;
    }
    return ErrorCode::NoError;
}

// The content travels as hex digits, which survive delivery in QString chunks where arbitrary
// bytes might not.
QByteArray SshSession::getTextFileFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                const QString &path, ErrorCode &errorCode)
{
    errorCode = ErrorCode::NoError;
    if (!isSafeRemotePath(path)) {
        qCWarning(lcSshSession) << "Container path refused";
        errorCode = ErrorCode::ServerCheckFailed;
        return {};
    }
    // od steps in where xxd is missing or fails. Its -An drops the offset column, whose digits
    // would be taken for data, and -v prints repeated lines in full instead of as "*".
    const QString command = QString("sudo docker exec -i %1 sh -c \"xxd -p '%2' 2>/dev/null || od -An -v -tx1 '%2'\"")
                                .arg(ContainerProps::containerToString(container), path);
    QString hex;
    const OutputCallback collect = [&hex](const QString &chunk, libssh::Client &) {
        hex += chunk;
        return ErrorCode::NoError;
    };
    errorCode = runScript(credentials, command, collect, {});

    QByteArray digits;
    digits.reserve(hex.size());
    for (const QChar c : std::as_const(hex)) {
        // Drops spaces and line breaks, so "4869" from xxd and " 48 69" from od both decode to
        // "Hi". The range test comes first because isxdigit() is undefined for values beyond an
        // unsigned char.
        if (c.unicode() < 0x80 && std::isxdigit(c.unicode()))
            digits.append(char(c.unicode()));
    }
    // After an SSH error this still returns whatever had arrived, so callers must look at
    // errorCode before using the bytes.
    return QByteArray::fromHex(digits);
}

// Adds the path check that uploadBytes() leaves out, since uploadTextFileToContainer() hands that
// one a /tmp name it made itself.
ErrorCode SshSession::uploadFile(const ServerCredentials &credentials, const QByteArray &data,
                                 const QString &remotePath, ScpOverwriteMode overwriteMode)
{
    if (!isSafeRemotePath(remotePath)) {
        qCWarning(lcSshSession) << "Remote path refused";
        return ErrorCode::ServerCheckFailed;
    }
    return uploadBytes(credentials, data, remotePath, overwriteMode);
}

ErrorCode SshSession::uploadBytes(const ServerCredentials &credentials, const QByteArray &data,
                                  const QString &remotePath, ScpOverwriteMode overwriteMode)
{
    const ErrorCode error = connectToHost(credentials);
    if (error != ErrorCode::NoError)
        return error;

    // Readable by the owner only, and removed when this scope ends.
    QTemporaryFile localCopy;
    if (!localCopy.open())
        return ErrorCode::OpenError;
    // A short write or a failed flush must stop here, or a truncated file would be uploaded.
    if (localCopy.write(data) != data.size() || !localCopy.flush())
        return ErrorCode::UnspecifiedError;
    // Closing keeps the file on disk under its name, so it can be opened again for the copy; it is
    // deleted only when localCopy is destroyed.
    localCopy.close();
    return m_client.scpFileCopy(overwriteMode, localCopy.fileName(), remotePath, "non_desc");
}

QString SshSession::checkSshConnection(const ServerCredentials &credentials, ErrorCode &errorCode)
{
    QString output;
    const OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
        output += chunk + "\n";
        return ErrorCode::NoError;
    };
    // Both streams end up in one string, so error text from the server is part of the answer.
    errorCode = runScript(credentials, sharedScriptData(SharedScriptKind::CheckConnection), collect, collect);
    return output;
}

ErrorCode SshSession::getDecryptedPrivateKey(const ServerCredentials &credentials, QString &decryptedKey,
                                             const libssh::Client::PassphraseProvider &passphraseProvider)
{
    return m_client.getDecryptedPrivateKey(credentials, decryptedKey, passphraseProvider);
}

} // namespace corvel
