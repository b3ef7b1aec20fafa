#pragma once

#include <QString>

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

} // namespace ky::test
