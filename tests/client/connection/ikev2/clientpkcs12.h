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

// A client's PKCS#12 as a server hands it out: a fresh key with its
// certificate, issued by a CA of its own (which the file does not carry),
// sealed with the password. Empty when openssl failed.
inline QByteArray makeClientPkcs12(const QString &folder, const QString &password)
{
    const QDir dir(folder);
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    const bool made =
        runOpenSsl(QStringList { "req", "-x509" } + ec
                   + QStringList { "-keyout", path("ca.key"), "-out", path("ca.crt"), "-subj", "/CN=ikev2-ca", "-days", "2" })
            == 0
        && runOpenSsl(QStringList { "req" } + ec
                      + QStringList { "-keyout", path("client.key"), "-out", path("client.csr"), "-subj", "/CN=ikev2-client" })
            == 0
        && runOpenSsl({ "x509", "-req", "-in", path("client.csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
                        "-CAcreateserial", "-out", path("client.crt"), "-days", "2" })
            == 0
        && runOpenSsl({ "pkcs12", "-export", "-inkey", path("client.key"), "-in", path("client.crt"), "-out",
                        path("client.p12"), "-passout", "env:KY_TEST_PASS" },
                      password)
            == 0;
    QFile file(path("client.p12"));
    return made && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
