/*
 * Runs PowerShell as a child process with a time limit, or only records the request and returns a
 * preset answer. In the recording runner one mutex guards both the list of runs and the answer.
 */
#include "platform/remoteaccess/powershellrunner.h"

#include <QProcess>

#include "platform/system/systemdirectory.h"

namespace corvel::platform {

QString PowerShellRunner::programPath()
{
    return SystemDirectory::program(QStringLiteral("WindowsPowerShell/v1.0/powershell"));
}

bool ProcessPowerShellRunner::run(const QString &nativeArguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(programPath());
#ifdef Q_OS_WIN
    process.setNativeArguments(nativeArguments);
#else
    process.setArguments({ nativeArguments });
#endif
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // Starting and finishing are each given the full timeoutMs, so with 5000 a call can last about
    // 11 seconds, counting the wait after kill().
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (process.waitForFinished(timeoutMs))
        return true;
    process.kill();
    // Gives the killed process time to end before QProcess is destroyed.
    process.waitForFinished(1000);
    return false;
}

void RecordingPowerShellRunner::setResult(bool finished)
{
    QMutexLocker locker(&m_mutex);
    m_result = finished;
}

QList<RecordingPowerShellRunner::Run> RecordingPowerShellRunner::runs() const
{
    QMutexLocker locker(&m_mutex);
    return m_runs;
}

bool RecordingPowerShellRunner::run(const QString &nativeArguments, int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    m_runs.append({ programPath(), nativeArguments, timeoutMs });
    return m_result;
}

} // namespace corvel::platform
