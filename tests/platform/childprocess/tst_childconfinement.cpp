#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include "platform/childprocess/childconfinement.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/helperuser.h"
#include "tests/support/process/processrights.h"
#include "tests/support/process/testprocess.h"

using corvel::capabilityOf;

// A child confined for the helper user, seen from inside after its exec:
// the user's ids, exactly the capabilities it was given in every set, no new
// privileges; one that dies with its parent although the change of user
// cleared its parent-death signal; and a machine without the helper user
// gets a refusal that says so, never a child that stays root.
class TestChildConfinement : public QObject
{
    Q_OBJECT

    QString unavailable;

    static QByteArray probe(const QStringList &arguments, int *exitCode)
    {
        ky::test::TestProcess process;
        process.start(ky::test::buildPath("KY_CONFINEMENT_PROBE"), arguments);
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

    // A step the child may not take is named with its errno: root without
    // the right to change its bounding set cannot drop a capability from it.
    void aStepThatFailsIsNamed()
    {
        ky::test::TestProcess process;
        process.start(QStringLiteral("setpriv"),
                      { QStringLiteral("--bounding-set=-setpcap"), QStringLiteral("--inh-caps=-setpcap"),
                        ky::test::buildPath("KY_CONFINEMENT_PROBE"), QStringLiteral("apply"), QStringLiteral("0") });
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 3);
        QCOMPARE(process.readAllStandardOutput(),
                 QByteArray("refused: apply: PR_CAPBSET_DROP failed with EPERM: Operation not permitted\n"));
    }

    // The service killed (as CTest kills a test at its limit) takes its
    // helper-user children along.
    void theChildDiesWithItsKilledParent_data()
    {
        QTest::addColumn<quint64>("capabilities");
        QTest::newRow("tun2socks's") << quint64(capabilityOf(CAP_NET_ADMIN));
        QTest::newRow("none") << quint64(0);
    }
    void theChildDiesWithItsKilledParent()
    {
        QFETCH(quint64, capabilities);
        ky::test::TestProcess parent;
        parent.start(ky::test::buildPath("KY_CONFINEMENT_PROBE"), { "parent", QString::number(capabilities, 16) });
        QVERIFY(parent.waitForStarted(20000));
        QVERIFY(QTest::qWaitFor([&] { return parent.canReadLine() || parent.state() == QProcess::NotRunning; }, 20000));
        bool isNumber = false;
        const pid_t child = pid_t(parent.readLine().trimmed().toInt(&isNumber));
        QVERIFY2(isNumber && child > 0, parent.readAllStandardOutput().constData());
        // Opened while the child is the probe's and unreaped: the number stays its.
        const int handle = int(::syscall(SYS_pidfd_open, child, 0));
        QVERIFY(handle >= 0);
        const auto endChild = qScopeGuard([&] {
            ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
            ::close(handle);
        });
        // Killed only once the child runs the program as the helper user,
        // past the change that cleared its death signal.
        const passwd *helper = ::getpwnam(corvel::kHelperUserName);
        QVERIFY(helper);
        QVERIFY(QTest::qWaitFor([&] {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(child));
            const ky::test::ProcessRights rights = ky::test::ProcessRights::ofProcess(child);
            return comm.open(QIODevice::ReadOnly) && comm.readAll() == "sleep\n" && rights.valid
                && rights.uids.value(0) == helper->pw_uid;
        }, 20000));

        ::kill(pid_t(parent.processId()), SIGKILL);
        QVERIFY(parent.waitForFinished(20000));
        pollfd ended { handle, POLLIN, 0 };
        QVERIFY2(::poll(&ended, 1, 20000) == 1, "the helper user's child outlived its killed parent");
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
