#include <QFile>
#include <QTest>

#include "tests/service/host/serviceinstallation.h"

// The proxy-core library is loaded with the service: the runtime check
// passes only with the library beside the program.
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

    void serviceDoesNotStartWithoutTheCoreLibrary()
    {
        ServiceInstallation installation;
        QVERIFY(installation.create());
        QVERIFY(QFile::remove(installation.coreLibraryPath()));
        QVERIFY(installation.runService({ QStringLiteral("--ky-runtime-check") }) != 0);
        QVERIFY(!QFile::exists(installation.socketPath()));
        QVERIFY(!QFile::exists(installation.filterTablePath()));
    }
};

QTEST_GUILESS_MAIN(TestServiceRuntime)
#include "tst_serviceruntime.moc"
