#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "tests/service/host/serviceinstallation.h"

// Puts the owned adapter tool's test build beside the service with what it
// needs: a state folder for its owner record and a lock folder of the
// run's own. The installation must lie under "Program Files", where the
// tool accepts to run from. Empty on success, else why not.
inline QString installOwnedTapTestBuild(ServiceInstallation &installation, const QString &testBuild)
{
    const QString locks = installation.root.filePath(QStringLiteral("locks"));
    if (!QDir().mkpath(installation.root.filePath(QStringLiteral("state"))) || !QDir().mkpath(locks)
        || !QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot make the tool's state and lock folders");
    if (!installation.addProgram(testBuild, QStringLiteral("ky-owned-tap")))
        return QStringLiteral("cannot install the tool's test build");
    installation.extraEnvironment.insert("KY_OWNED_TAP_TEST_PROGRAM_FILES",
                                         installation.root.filePath(QStringLiteral("Program Files")));
    installation.extraEnvironment.insert("KY_OWNED_TAP_TEST_STATE", installation.root.filePath("state"));
    installation.extraEnvironment.insert("KY_OWNED_TAP_TEST_LOCKS", locks);
    return {};
}

// A fresh test installation for OpenVPN over the owned adapter: under
// "Program Files", with OpenVPN's wrapper and the tool's test build beside
// the service. Empty on success, else why not.
inline QString createOpenVpnInstallation(ServiceInstallation &installation, const QString &wrapper,
                                         const QString &testBuild)
{
    installation.installFolder = QStringLiteral("Program Files/KestrelYard");
    if (!installation.create() || !installation.addProgram(wrapper, QStringLiteral("openvpn")))
        return QStringLiteral("cannot fill the test installation folder");
    return installOwnedTapTestBuild(installation, testBuild);
}
