#include <QTest>

#include "platform/system/linuxprocesslist.h"
#include "platform/system/logicaldrives.h"

using namespace corvel;

class TestLinuxProcessList : public QObject
{
    Q_OBJECT
private slots:
    void containsThisProcess()
    {
        const ProcessSnapshot snapshot = LinuxProcessList().snapshot();
        QCOMPARE(snapshot.failure, ProcessSnapshot::Failure::None);
        QVERIFY(snapshot.executableNames.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        // Names only, never paths.
        for (const QString &name : snapshot.executableNames)
            QVERIFY2(!name.contains('/'), qPrintable(name));
    }

    void systemDriveOnly()
    {
        const DriveMask drives = LogicalDrives::system().usedDrives();
        QCOMPARE(drives.mask, 1u << 2);
    }
};

QTEST_GUILESS_MAIN(TestLinuxProcessList)
#include "tst_linuxprocesslist.moc"
