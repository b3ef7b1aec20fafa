#include "client/servers/controllers/installcontroller.h"

#include <QFutureWatcher>
#include <QProcess>

#include "client/remotehost/ssh/sshsession.h"
#include "common/settings/secureserversrepository.h"
#include "common/utils/utils.h"

namespace corvel {

InstallController::InstallController(SecureServersRepository *serversRepository,
                                     SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
{
}

InstallController::~InstallController()
{
    // A validation still running uses this object and its repositories.
    for (QFutureWatcher<ErrorCode> *validation : findChildren<QFutureWatcher<ErrorCode> *>())
        validation->waitForFinished();
    for (const std::shared_ptr<QProcess> &mount : std::as_const(m_mountProcesses)) {
        // The mount program unmounts on Ctrl-C; the kill ends it if it did not.
        Utils::sendConsoleCtrlEvent(mount->processId(), ConsoleEvent::CtrlC);
        mount->kill();
        mount->waitForFinished(int(m_mountStopWait.count()));
    }
    m_mountProcesses.clear();
}

ErrorCode InstallController::checkSshConnection(ServerCredentials &credentials, QString &output,
                                                 const std::function<QString()> &passphraseCallback)
{
    output.clear();
    SshSession session;
    if (isPrivateKey(credentials.secretData)) {
        if (!passphraseCallback)
            return ErrorCode::SshPrivateKeyError;
        QString decryptedKey;
        const ErrorCode error = session.getDecryptedPrivateKey(credentials, decryptedKey, passphraseCallback);
        if (error != ErrorCode::NoError)
            return error;
        // Later operations with these credentials must not ask again.
        credentials.secretData = decryptedKey;
    }
    ErrorCode error = ErrorCode::NoError;
    output = session.checkSshConnection(credentials, error);
    return error;
}

bool InstallController::isPrivateKey(const QString &secretData)
{
    return secretData.contains(QLatin1String("BEGIN")) && secretData.contains(QLatin1String("PRIVATE KEY"));
}

ErrorCode InstallController::mountSftpDrive(const ServerCredentials &, const QString &, const QString &,
                                            const QString &)
{
    // No drive mount program ships with this build: saying it worked would
    // leave the user looking for a drive that never comes.
    return ErrorCode::NotSupportedOnThisPlatform;
}

void InstallController::setTProxyInstallOptions(const QString &hostName, const QString &acmeEmail)
{
    m_tproxyHostName = hostName;
    m_tproxyAcmeEmail = acmeEmail;
}

void InstallController::requestCancel()
{
    {
        const std::lock_guard lock(m_cancelMutex);
        m_cancelRequested = true;
    }
    m_cancelWake.notify_all();
}

} // namespace corvel
