#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "tests/support/process/testprocess.h"

// An IKEv2 client's certificate with its CA, as a server hands it out:
// "withca.p12" (password "s3cret") in the folder pki, which every user may
// read, and the same as "client.p12" in the folder secret, which only root
// may enter (none when secret is empty). False when openssl failed.
inline bool makeClientCertificates(const QString &pki, const QString &secret = QString())
{
    if (!QDir().mkpath(pki) || (!secret.isEmpty() && !QDir().mkpath(secret)))
        return false;
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    const QList<QStringList> steps {
        QStringList { "req", "-x509" } + ec + QStringList { "-keyout", "ca.key", "-out", "ca.crt", "-subj", "/CN=Test CA", "-days", "2" },
        QStringList { "req" } + ec + QStringList { "-keyout", "client.key", "-out", "client.csr", "-subj", "/CN=client" },
        { "x509", "-req", "-in", "client.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out", "client.crt", "-days", "2" },
        { "pkcs12", "-export", "-inkey", "client.key", "-in", "client.crt", "-certfile", "ca.crt", "-out", "withca.p12",
          "-passout", "pass:s3cret" },
    };
    for (const QStringList &step : steps) {
        ky::test::TestProcess openssl;
        openssl.setWorkingDirectory(pki);
        openssl.start("openssl", step);
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
    }
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!QFile::setPermissions(pki, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)
        || !QFile::setPermissions(pki + "/withca.p12", readable))
        return false;
    return secret.isEmpty()
        || (QFile::copy(pki + "/withca.p12", secret + "/client.p12")
            && QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}
