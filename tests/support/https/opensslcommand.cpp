/*
 * Runs the openssl found on the PATH to its end and turns the outcome into an empty string or a
 * reason.
 */
#include "tests/support/https/opensslcommand.h"

#include <QProcess>
#include <QStandardPaths>

#include "tests/support/process/testprocess.h"

QString runOpensslCommand(const QStringList &arguments)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("openssl is not installed");
    ky::test::TestProcess process;
    // Merged, so that readAll() below also returns standard error, where openssl explains a
    // failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()).trimmed());
    return {};
}
