#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "tests/support/process/testprocess.h"

// Runs openssl with the password in the environment ("env:KY_TEST_PASS");
// its exit code, -1 when it did not finish normally.
inline int runOpenSsl(const QStringList &arguments, const QString &password = QString())
{
    ky::test::TestProcess openssl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KY_TEST_PASS"), password);
    openssl.setProcessEnvironment(environment);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit)
        return -1;
    return openssl.exitCode();
}
