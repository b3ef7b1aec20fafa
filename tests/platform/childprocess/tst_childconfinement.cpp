#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/childprocess/childconfinement.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/helperuser.h"
#include "tests/support/process/processrights.h"
#include "tests/support/process/testprocess.h"

using corvel::capabilityOf;

// A child confined for the helper user, seen from inside after its exec:
// the user's ids, exactly the capabilities it was given in every set, no new
// privileges; and a machine without the helper user gets a refusal that
// says so, never a child that stays root.
class TestChildConfinement : public QObject
{
    Q_OBJECT

    QString unavailable;

    static QByteArray probe(const QStringList &arguments, int *exitCode)
    {
        ky::test::TestProcess process;
        process.start(QStringLiteral(KY_CONFINEMENT_PROBE), arguments);
        if (!process.waitForFinished(20000))
            return {};
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return process.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            unavailable = QStringLiteral("only root hands a child to the helper user");
        else
            unavailable = ky::test::ensureHelperUser();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void theChildHasTheHelpersIdsAndOnlyItsCapabilities_data()
    {
        QTest::addColumn<quint64>("capabilities");
        QTest::newRow("the network's administration") << quint64(capabilityOf(CAP_NET_ADMIN));
        QTest::newRow("none") << quint64(0);
        QTest::newRow("two") << quint64(capabilityOf(CAP_NET_ADMIN) | capabilityOf(CAP_NET_BIND_SERVICE));
    }
    void theChildHasTheHelpersIdsAndOnlyItsCapabilities()
    {
        QFETCH(quint64, capabilities);
        int exitCode = -1;
        const QByteArray status = probe({ "apply", QString::number(capabilities, 16) }, &exitCode);
        QCOMPARE(exitCode, 0);
        const ky::test::ProcessRights rights = ky::test::ProcessRights::fromStatus(status);
        QVERIFY(rights.valid);
        const passwd *helper = ::getpwnam(corvel::kHelperUserName);
        QVERIFY(helper);
        QCOMPARE(rights.uids, (QList<qint64> { helper->pw_uid, helper->pw_uid, helper->pw_uid, helper->pw_uid }));
        QVERIFY2(rights.onlyCapabilities(capabilities), status.constData());
        QVERIFY(rights.noNewPrivileges);
        QCOMPARE(rights.groups, QList<qint64>());
    }

    void aMachineWithoutTheHelperUserRefusesSayingSo()
    {
        QTemporaryDir folder;
        QFile machine(QStringLiteral("/etc/passwd"));
        QVERIFY(machine.open(QIODevice::ReadOnly));
        QByteArray without;
        for (const QByteArray &line : machine.readAll().split('\n')) {
            if (!line.startsWith(QByteArray(corvel::kHelperUserName) + ':'))
                without += line + '\n';
        }
        QFile passwd(folder.filePath(QStringLiteral("passwd")));
        QVERIFY(passwd.open(QIODevice::WriteOnly) && passwd.write(without) == without.size());
        passwd.close();

        int exitCode = -1;
        const QByteArray answer = probe({ "without-user", passwd.fileName() }, &exitCode);
        if (exitCode == 2)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("no mount namespace for a passwd file without the user"));
        QCOMPARE(exitCode, 3);
        QVERIFY2(answer.contains("\"kestrelyard-core\"") && answer.contains("does not exist"), answer.constData());
        // With the machine's own file it is found.
        QCOMPARE(probe({ "without-user", QStringLiteral("/etc/passwd") }, &exitCode), QByteArray("accepted\n"));
    }
};

QTEST_GUILESS_MAIN(TestChildConfinement)
#include "tst_childconfinement.moc"
