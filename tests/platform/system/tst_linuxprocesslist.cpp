/*
 * Takes one snapshot of the running processes and expects this test's own executable name in it.
 */
#include <QTest>

#include "platform/system/linuxprocesslist.h"

using namespace corvel;

class TestLinuxProcessList : public QObject
{
    Q_OBJECT
private slots:
    void containsThisProcess()
    {
        const platform::Result<QStringList> snapshot = LinuxProcessList().snapshot();
        // The failure is read only if there is one; a good snapshot gives an empty message.
        QVERIFY2(snapshot, snapshot ? "" : snapshot.failure().text().c_str());
        QVERIFY(snapshot->contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        // Names only, never paths.
        for (const QString &name : *snapshot)
            QVERIFY2(!name.contains('/'), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestLinuxProcessList)
#include "tst_linuxprocesslist.moc"
