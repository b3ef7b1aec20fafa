#include <QTest>

#include "platform/system/linuxprocesslist.h"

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
};

QTEST_GUILESS_MAIN(TestLinuxProcessList)
#include "tst_linuxprocesslist.moc"
