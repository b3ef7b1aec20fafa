#include <QFile>
#include <QTest>

#include "tests/service/host/serviceinstallation.h"

// The runtime check loads the proxy-core library beside the program: it
// passes only with the library there, and starts nothing of the service.
class TestServiceRuntime : public QObject
{
    Q_OBJECT

private slots:
    void runtimeCheckPassesWithTheCoreLibraryBeside()
    {
        ServiceInstallation installation;
        QVERIFY(installation.create());
        QCOMPARE(installation.runService({ QStringLiteral("--ky-runtime-check") }), 0);
    }

    void runtimeCheckFailsWithoutTheCoreLibrary()
    {
        ServiceInstallation installation;
        QVERIFY(installation.create());
        QVERIFY(QFile::remove(installation.coreLibraryPath()));
        QCOMPARE(installation.runService({ QStringLiteral("--ky-runtime-check") }), 69);
        QVERIFY(!QFile::exists(installation.socketPath()));
        QVERIFY(!QFile::exists(installation.filterTablePath()));
    }
};

QTEST_GUILESS_MAIN(TestServiceRuntime)
#include "tst_serviceruntime.moc"
