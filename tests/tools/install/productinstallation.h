#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sandbox/ownnamespaces.h"
#include "tests/support/sandbox/privatefolders.h"

// The product as "cmake --install --component product" lays it out in its
// program folder, for a test that runs it inside a root of the run's own
// (runInOwnNamespaces with fresh /opt, /run and /var). The test defines
// KY_CMAKE_COMMAND, KY_PROGRAM_FOLDER and KY_DESKTOP_DATA_DIR, and is given the
// build paths KY_BUILD_TREE and, through ky_test_runs_service, KY_CLIENT_DRIVER.
namespace productinstallation {

inline const QString kProgramFolder = QStringLiteral(KY_PROGRAM_FOLDER);
inline const QString kRuntimeFolder = QStringLiteral("/run/kestrelyard");
// Where the install lays the desktop entry and its icon: the run's own too.
inline const QString kDesktopEntryFolder = QStringLiteral(KY_DESKTOP_DATA_DIR "/applications");
inline const QString kIconFolder = QStringLiteral(KY_DESKTOP_DATA_DIR "/icons/hicolor/scalable/apps");

// Runs a program to its end; its standard output, or why it failed.
inline bool runProgram(const QString &program, const QStringList &arguments, QString *output,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    ky::test::TestProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(300000);
    *output = QString::fromUtf8(process.readAll());
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The fresh /var as Debian lays it out for the programs the rig runs:
// `ip netns` keeps its namespaces under /var/run/netns.
inline QString layOutVar()
{
    if (!QFile::link(QStringLiteral("/run"), QStringLiteral("/var/run"))
        || !QFile::link(QStringLiteral("/run/lock"), QStringLiteral("/var/lock"))
        || !QDir().mkpath(QStringLiteral("/run/lock")) || !QDir().mkpath(QStringLiteral("/var/tmp"))
        || ::chmod("/var/tmp", 01777) != 0)
        return QStringLiteral("cannot lay out the run's own /var");
    return {};
}

// Installs the product into the program folder, with the client driver in
// the client program's place: the service serves only the client beside it.
// Empty on success, else why not.
inline QString installProduct()
{
    QString output;
    if (!runProgram(QStringLiteral(KY_CMAKE_COMMAND),
                    { "--install", ky::test::buildPath("KY_BUILD_TREE"), "--component", "product" }, &output))
        return QStringLiteral("cmake --install failed: ") + output;
    const QString client = kProgramFolder + QStringLiteral("/KestrelYard");
    if (!QFile::exists(client) || !QFile::remove(client) || !QFile::copy(ky::test::buildPath("KY_CLIENT_DRIVER"), client))
        return QStringLiteral("cannot put the client driver in the client's place");
    return {};
}

// Runs the test class in the run's own root: pid and mount namespaces with
// the program folder's parent, the run-time and the machine's data folders
// and the folders of the desktop entry and its icon fresh, the network namespaces' files with them; the source and build trees
// "cmake --install" reads from stay, wherever they lie. Where that cannot be,
// the class is built with the reason (not empty) and must touch none of them.
template <typename Test>
int runInProductRoot(const std::string &name, int argc, char **argv)
{
    const auto runTests = [&argc, argv](const QString &unavailable) {
        QCoreApplication app(argc, argv);
        Test test(unavailable);
        return QTest::qExec(&test, argc, argv);
    };
    if (::geteuid() != 0)
        return runTests(QStringLiteral("mount, pid and network namespaces need root"));
    if (QFileInfo(kProgramFolder).path() == QLatin1String("/"))
        return runTests(QStringLiteral("the program folder lies in /, which the run cannot lay anew"));
    const OwnNamespaces own { name,
                              { QFileInfo(kProgramFolder).path().toStdString(), "/run", "/var", "/etc/netns",
                                kDesktopEntryFolder.toStdString(), kIconFolder.toStdString() },
                              testRunFolders() };
    return runInOwnNamespaces(own, [&runTests](const std::string &refused) {
        return runTests(QString::fromStdString(refused));
    });
}

} // namespace productinstallation
