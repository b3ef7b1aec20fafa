/*
 * Points the system folder at a temporary one, puts a shell script where
 * PowerShellRunner::programPath() then leads, and checks how ProcessPowerShellRunner starts it,
 * passes its text and ends it. initTestCase has to set the folder before anything asks for the
 * path. Slots that need the program write their own script, so none relies on what another left
 * behind.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/remoteaccess/powershellrunner.h"
#include "platform/system/systemdirectory.h"

using namespace corvel;
using namespace corvel::platform;

// The runner starts the program at PowerShell's place in the system folder
// (here a shell script standing in for it) and hands the text over whole.
class TestPowerShellRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_system;

    void writeStandIn(const QByteArray &body)
    {
        const QString path = PowerShellRunner::programPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Truncating lets a later slot replace the script of an earlier one.
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_system.isValid());
        SystemDirectory::setPath(m_system.path());
    }
    void cleanupTestCase() { SystemDirectory::setPath(QString()); }

    void pathIsAbsoluteInTheSystemFolder()
    {
        QCOMPARE(PowerShellRunner::programPath(), m_system.path() + "/WindowsPowerShell/v1.0/powershell");
    }
    void textArrivesUnsplit()
    {
        // The script writes the number of its arguments and then the first one. A leading 1 in the
        // file shows that spaces and quotes, even the unpaired one at the end, did not split the
        // text.
        writeStandIn("printf '%s\\n%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/seen\"");
        const QString text = QStringLiteral("-command \"Set-Thing\" -Name 'a b' -Force\"");
        ProcessPowerShellRunner runner;
        QVERIFY(runner.run(text, 10000));
        QFile seen(QFileInfo(PowerShellRunner::programPath()).absolutePath() + "/seen");
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(seen.readAll(), "1\n" + text.toUtf8());
    }
    void missingProgramIsNoRun()
    {
        // remove() also fails when there is no file, as when this slot runs alone; the second test
        // accepts that case.
        QVERIFY(QFile::remove(PowerShellRunner::programPath()) || !QFile::exists(PowerShellRunner::programPath()));
        ProcessPowerShellRunner runner;
        QVERIFY(!runner.run(QStringLiteral("-command x"), 2000));
    }
    void overlongRunIsEndedAfterTheWait()
    {
        // With exec the sleep takes the place of the shell, so the process that the runner started
        // is the sleeping one itself and leaves no child behind.
        writeStandIn("exec sleep 60");
        ProcessPowerShellRunner runner;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!runner.run(QStringLiteral("-command x"), 200));
        // The bound lies far above the 200 ms wait, for slow machines, yet below the 60 seconds of
        // the sleep, so passing shows that the run was cut short.
        QVERIFY(elapsed.elapsed() < 30000);
    }
};

QTEST_GUILESS_MAIN(TestPowerShellRunner)
#include "tst_powershellrunner.moc"
