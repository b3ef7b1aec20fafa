#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "service/privileged/ipcserverprocess.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/helperuser.h"

namespace corvel::processtest {

// A service layout of its own: the recording stand-in under each permitted
// program's file name, and a folder where the stand-ins leave their records
// (set for children through the environment). A child that runs as the
// helper user reaches its program and leaves its records too.
class ProgramLayout
{
public:
    ProgramLayout()
    {
        root.setAutoRemove(true);
        const QDir base(root.path());
        base.mkpath(QStringLiteral("app/wireguard"));
        base.mkpath(QStringLiteral("records"));
        base.mkpath(QStringLiteral("files"));
        programs = { base.filePath(QStringLiteral("app")) };
        for (int id = 1; id <= 3; ++id)
            installed = installed && QFile::copy(ky::test::buildPath("KY_STANDIN_PROGRAM"), programs.executable(id));
        const QFile::Permissions traverse = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                          | QFile::ExeOther;
        installed = installed && QFile::setPermissions(root.path(), traverse)
            && ::chmod(recordDir().toLocal8Bit().constData(), 01777) == 0;
        helperUserError = ky::test::ensureHelperUser();
        qputenv("KY_STANDIN_RECORD_DIR", recordDir().toUtf8());
    }

    bool isReady() const { return root.isValid() && installed; }
    // Empty when the helper user that tun2socks runs as exists.
    QString helperUserError;
    QString recordDir() const { return QDir(root.path()).filePath(QStringLiteral("records")); }
    QString filePath(const QString &name) const { return QDir(root.path()).filePath(QStringLiteral("files/") + name); }

    QString writeFile(const QString &name, const QByteArray &contents) const
    {
        const QString path = filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return {};
        return path;
    }

    // What a stand-in recorded, empty when it did not run.
    QByteArray record(const QString &program, const QString &kind) const
    {
        QFile file(QDir(recordDir()).filePath(program + QLatin1Char('.') + kind));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool hasRecord(const QString &program, const QString &kind) const
    {
        return QFile::exists(QDir(recordDir()).filePath(program + QLatin1Char('.') + kind));
    }
    void clearRecords() const
    {
        QDir records(recordDir());
        for (const QString &name : records.entryList(QDir::Files))
            records.remove(name);
    }

    // The owned adapter's link, empty when none is ready.
    PrivilegedProcessEnvironment environment(const QString &ownedLink) const
    {
        PrivilegedProcessEnvironment environment;
        environment.readyOwnedAdapterLink = [ownedLink] { return ownedLink; };
        environment.programs = programs;
        environment.applicationFolder = programs.applicationFolder;
        return environment;
    }

    PermittedPrograms programs;

private:
    QTemporaryDir root;
    bool installed = true;
};

} // namespace corvel::processtest
