#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "platform/installation/installationlayout.h"

using namespace corvel;

class TestInstallationLayout : public QObject
{
    Q_OBJECT
private slots:
    void productFolders()
    {
        QCOMPARE(InstallationLayout::programFolder(), QStringLiteral(KY_EXPECTED_PROGRAM_FOLDER));
    }

    // The test build keeps its machine data beside its sockets in its
    // temporary folder, whatever its HOME (the product's is /var/lib, as
    // tst_installedproduct sees); its earlier place is its own HOME's only.
    void machineData()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray home = qgetenv("HOME");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("HOME", "/root");
        QCOMPARE(InstallationLayout::machineDataFolder(), tmp.path() + "/kestrelyard-data");
        QCOMPARE(InstallationLayout::earlierServiceDataFolders(), QStringList { "/root/.local/share/KestrelYard-service" });
        qunsetenv("HOME");
        QCOMPARE(InstallationLayout::machineDataFolder(), tmp.path() + "/kestrelyard-data");
        QCOMPARE(InstallationLayout::earlierServiceDataFolders(), QStringList());
        qputenv("HOME", home);
    }

    // The test build keeps the sockets where the test says, else in its
    // temporary folder; the names stay the product's.
    void sockets()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qunsetenv("KY_RUNTIME_DIR");
        QCOMPARE(InstallationLayout::serviceSocketPath(), tmp.path() + "/kestrelyard/KestrelYardIpcInterface");
        qputenv("KY_RUNTIME_DIR", "/run/a-test");
        QCOMPARE(InstallationLayout::runtimeFolder(), "/run/a-test");
        QCOMPARE(InstallationLayout::serviceSocketPath(), "/run/a-test/KestrelYardIpcInterface");
        QCOMPARE(InstallationLayout::processSocketPath(7), "/run/a-test/KestrelYardIpcInterface_7");
        qunsetenv("KY_RUNTIME_DIR");
    }

    void servicePathIsBesideTheClient()
    {
        qunsetenv("KY_SERVICE_IMAGE");
        QCOMPARE(InstallationLayout::servicePath(), QCoreApplication::applicationDirPath() + "/KestrelYard-service");
        qputenv("KY_SERVICE_IMAGE", "/tmp/stand-in");
        QCOMPARE(InstallationLayout::servicePath(), "/tmp/stand-in");
        qunsetenv("KY_SERVICE_IMAGE");
    }
};

QTEST_GUILESS_MAIN(TestInstallationLayout)
#include "tst_installationlayout.moc"
