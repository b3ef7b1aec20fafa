#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "common/logging/logger.h"
#include "service/ipc/servicelogcontrol.h"

using namespace corvel;

// The service's log as a client may empty it. The service runs as root: its
// application data folder would be one under root's home, which no call of
// a client may remove; the cleanup empties the service's own log and leaves
// everything else in its log folder.
class TestServiceLogControl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", "/usr/share:" + m_home.filePath("ProgramData").toLocal8Bit());
        QCoreApplication::setApplicationName("KestrelYard-service");
    }

    void cleanUpEmptiesOnlyTheServicesOwnLog()
    {
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(appData.startsWith(m_home.path()));
        QVERIFY(QDir().mkpath(appData + "/log"));
        QVERIFY(write(appData + "/settings.json", "{}"));
        QVERIFY(write(appData + "/log/Kestrel Yard-private-v1.log", "a line\n"));
        const QString logFolder = Logger::serviceLogDir();
        QVERIFY(logFolder.startsWith(m_home.filePath("ProgramData")));
        LoggerServiceLog log;
        log.open();
        qInfo() << "a line of the service";
        QVERIFY(write(logFolder + "/another-program.log", "{}"));

        // As the service's dispatcher does it.
        log.close();
        log.cleanUp();

        QCOMPARE(QFileInfo(logFolder + "/KestrelYard-service-private-v1.log").size(), 0);
        QVERIFY(QFile::exists(logFolder + "/another-program.log"));
        QVERIFY(QFile::exists(appData + "/settings.json"));
        QCOMPARE(QFileInfo(appData + "/log/Kestrel Yard-private-v1.log").size(), 7);
    }
};

QTEST_GUILESS_MAIN(TestServiceLogControl)
#include "tst_servicelogcontrol.moc"
