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
        QCOMPARE(InstallationLayout::machineDataFolder(), "/var/lib/kestrelyard");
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
