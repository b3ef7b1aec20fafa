#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include "platform/childprocess/childconfinement.h"
#include "tests/support/process/testprocess.h"

namespace ky::test {

// The helper user the service's children run as, made the way the
// installation makes it (scripts/start.sh) when the machine has none yet. It
// stays, as the installed product's does: tests running side by side share
// it. Empty once it exists, or when this is no root's run (a service that is
// not root runs its children as itself); else why not.
inline QString ensureHelperUser()
{
    if (::geteuid() != 0 || ::getpwnam(corvel::kHelperUserName))
        return {};
    execute(QStringLiteral("useradd"), { "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                                         "/usr/sbin/nologin", "--user-group", QLatin1String(corvel::kHelperUserName) });
    // A test running beside this one may have made it first.
    if (!::getpwnam(corvel::kHelperUserName))
        return QStringLiteral("useradd could not make the user %1").arg(QLatin1String(corvel::kHelperUserName));
    return {};
}

// A folder of the test's own that the helper user can enter, wherever the
// checkout and its build tree lie (a build under root's home, mode 0700, is
// out of that user's reach): the programs a test runs as that user are
// copied in. It goes with the object.
class HelperUserFolder
{
public:
    HelperUserFolder() : m_folder(QStringLiteral("/var/tmp/ky-helper-user-XXXXXX"))
    {
        m_valid = m_folder.isValid()
            && QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                          | QFile::ExeOther);
    }

    // The copy's path, executable by everyone and writable by root alone;
    // empty when it cannot be made.
    QString copy(const QString &program, const QString &name) const
    {
        const QString path = m_folder.filePath(name);
        if (!m_valid || !QFile::copy(program, path)
            || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
            return {};
        return path;
    }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

} // namespace ky::test
