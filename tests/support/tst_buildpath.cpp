#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include "tests/support/buildpath.h"

// The program's generated table names the program itself (CMakeLists.txt);
// this one stands for the table a linked library brings.
namespace {

const ky::test::BuildPathEntry kLibraryPaths[] = {
    { "KY_LIBRARY_FILE", "/build/library-file" },
};
const ky::test::BuildPathRegistration kLibraryRegistration(kLibraryPaths);

// Asked of a second run of this program, which only looks the name up.
const char kAskedName[] = "KY_BUILD_PATH_ASKED";

} // namespace

class TestBuildPath : public QObject
{
    Q_OBJECT

private slots:
    void everyRegisteredTableIsSearched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");

        QTest::newRow("the program's generated table")
            << QStringLiteral("KY_BUILD_PATH_TEST") << QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QTest::newRow("a library's table") << QStringLiteral("KY_LIBRARY_FILE") << QStringLiteral("/build/library-file");
    }

    void everyRegisteredTableIsSearched()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);

        QVERIFY(ky::test::hasBuildPath(name.toUtf8().constData()));
        const QString found = ky::test::buildPath(name.toUtf8().constData());
        // The program's own path may be spelt through a link; the library's file does not exist.
        QCOMPARE(QFileInfo::exists(found) ? QFileInfo(found).canonicalFilePath() : found, path);
    }

    void anUnknownNameStopsTheProgramNamingIt()
    {
        QVERIFY(!ky::test::hasBuildPath("KY_NEVER_GIVEN"));

        QProcess asked;
        asked.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kAskedName), QStringLiteral("KY_NEVER_GIVEN"));
        asked.setProcessEnvironment(environment);
        asked.start(QCoreApplication::applicationFilePath(), {});
        // A hang guard only.
        QVERIFY(asked.waitForFinished(60000));
        QCOMPARE(asked.exitStatus(), QProcess::CrashExit);
        QVERIFY2(asked.readAll().contains("No build path KY_NEVER_GIVEN"), "the failure names the name");
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kAskedName)) {
        // Its expected abort leaves no core file behind.
        const rlimit noCore{ 0, 0 };
        setrlimit(RLIMIT_CORE, &noCore);
        const QByteArray name = qgetenv(kAskedName);
        ky::test::buildPath(name.constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestBuildPath test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buildpath.moc"
