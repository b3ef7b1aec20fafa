/*
 * Loads shared libraries through loadKyCoreModule and checks either the table of function pointers
 * or the failure that comes back. The libraries are looked up by key through buildPath, while the
 * path with no file behind it is made up in a temporary folder. Each test settles whether the load
 * succeeded before it looks at the exports or at the failure.
 */
#include <QTemporaryDir>
#include <QTest>

#include "platform/kycore/kycoremodule.h"
#include "tests/support/buildpath.h"

using corvel::KyCoreExports;
using corvel::loadKyCoreModule;

class TestKyCoreModule : public QObject
{
    Q_OBJECT

private slots:
    void everyExportOfTheLibraryIsFound_data()
    {
        QTest::addColumn<QString>("path");
        // Whether the library has the later export that says what it reports.
        QTest::addColumn<bool>("saysItsReports");
        QTest::newRow("the product's library") << ky::test::buildPath("KY_CORE_LIBRARY") << true;
        QTest::newRow("the stand-in") << ky::test::buildPath("KY_CORE_STANDIN_LIBRARY") << false;
    }

    void everyExportOfTheLibraryIsFound()
    {
        QFETCH(QString, path);
        QFETCH(bool, saysItsReports);
        const corvel::platform::Result<KyCoreExports> loaded = loadKyCoreModule(path.toStdString());
        // The message is chosen by ok() as well, so failure() is asked only of a load that failed.
        QVERIFY2(loaded.ok(), loaded.ok() ? "" : loaded.failure().text().c_str());
        QVERIFY(loaded->configure && loaded->start && loaded->stop && loaded->setSocketCallback
                && loaded->setLogHandler && loaded->release);
        QVERIFY(loaded->setPhaseHandler);
        QCOMPARE(loaded->reports != nullptr, saysItsReports);
    }

    void theSameFileLoadedAgainAnswersTheSameExports()
    {
        const auto first = loadKyCoreModule(ky::test::buildPath("KY_CORE_STANDIN_LIBRARY").toStdString());
        const auto second = loadKyCoreModule(ky::test::buildPath("KY_CORE_STANDIN_LIBRARY").toStdString());
        QVERIFY(first.ok() && second.ok());
        // The dynamic loader keeps one copy of a library that is still open, so both loads have to
        // give equal addresses.
        QCOMPARE(reinterpret_cast<void *>(first->configure), reinterpret_cast<void *>(second->configure));
        QCOMPARE(reinterpret_cast<void *>(first->release), reinterpret_cast<void *>(second->release));
    }

    void aMissingFileFailsInTheLoadersWords()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string path = (folder.path() + QStringLiteral("/libKYCore.so")).toStdString();
        const auto loaded = loadKyCoreModule(path);
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.failure().call(), std::string("dlopen"));
        QVERIFY2(loaded.failure().peerText().find(path) != std::string::npos, loaded.failure().text().c_str());
    }

    void aLibraryWithoutAnExportFailsNamingIt()
    {
        const auto loaded = loadKyCoreModule(ky::test::buildPath("KY_PARTIAL_CORE_LIBRARY").toStdString());
        QVERIFY(!loaded.ok());
        // The failed call carries the symbol's name, which tells a maintainer which export is
        // absent.
        QCOMPARE(loaded.failure().call(), std::string("dlsym corvel_xray_start"));
        QVERIFY(!loaded.failure().peerText().empty());
    }
};

QTEST_GUILESS_MAIN(TestKyCoreModule)
#include "tst_kycoremodule.moc"
