/*
 * Checks LinuxPeerIdentity against facts the test can learn by other means: its own process and
 * user numbers, children it starts, and files it makes in a temporary folder. Socket queries go
 * through a socketpair held by this process alone, process queries through this process or a child
 * in a known state, and file queries through several names for one file. The tests share no state,
 * and a query that cannot be answered is expected to test as false.
 */
#include <QTest>

#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/linuxpeeridentity.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

class TestLinuxPeerIdentity : public QObject
{
    Q_OBJECT
private slots:
    void socketPeerIsThisProcess()
    {
        // This process holds both ends, so the peer seen from pair[0] must carry its own process
        // and user numbers.
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const LinuxPeerIdentity identity;
        QCOMPARE(identity.clientProcessId(pair[0]), qint64(getpid()));
        QCOMPARE(identity.clientUserId(pair[0]), quint32(getuid()));
        QVERIFY(identity.clientIsLocal(pair[0]));
        close(pair[0]);
        close(pair[1]);
    }

    // What the peer sent and this side has not read yet, byte for byte.
    void bytesWaiting()
    {
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const LinuxPeerIdentity identity;
        QCOMPARE(identity.clientBytesWaiting(pair[0]), qint64(0));
        QCOMPARE(write(pair[1], "hello", 5), ssize_t(5));
        QCOMPARE(identity.clientBytesWaiting(pair[0]), qint64(5));
        char two[2];
        // Reading two of the five bytes must leave 3: the count is of what is still unread, not of
        // what was ever sent.
        QCOMPARE(read(pair[0], two, sizeof two), ssize_t(2));
        QCOMPARE(identity.clientBytesWaiting(pair[0]), qint64(3));
        close(pair[0]);
        close(pair[1]);
        QVERIFY(!identity.clientBytesWaiting(-1));
        // Nothing opens a descriptor after the close, so the old number still refers to nothing
        // here.
        QVERIFY(!identity.clientBytesWaiting(pair[0]));
    }

    void notASocket_data()
    {
        QTest::addColumn<qintptr>("descriptor");
        QTest::newRow("invalid") << qintptr(-1);
        // This row needs 999 to be a number the test process has not opened.
        QTest::newRow("closed") << qintptr(999);
        // The runner must not hand the test a socket as its standard input, or this row loses its
        // meaning.
        QTest::newRow("standard input") << qintptr(STDIN_FILENO);
    }
    void notASocket()
    {
        QFETCH(qintptr, descriptor);
        const LinuxPeerIdentity identity;
        QVERIFY(!identity.clientProcessId(descriptor));
        QVERIFY(!identity.clientUserId(descriptor));
    }

    void thisProcess()
    {
        const LinuxPeerIdentity identity;
        QVERIFY(identity.processIsAlive(getpid()));
        QVERIFY(identity.processSharesOurNamespaces(getpid()));
        QCOMPARE(identity.processImagePath(getpid()), QCoreApplication::applicationFilePath());
        QVERIFY(identity.processImageIdentity(getpid()));
        // The same file reached by process number and by path must give equal identities, so that
        // the two can be compared with each other.
        QCOMPARE(identity.processImageIdentity(getpid()), identity.fileIdentity(QCoreApplication::applicationFilePath()));
    }

    // A child of this process shares its namespaces; one in a user, or a
    // user and PID, namespace of its own does not.
    void namespacesOfAChild_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("shares");
        QTest::newRow("plain child") << QStringList { "sleep", "30" } << true;
        // -U makes a new user namespace and -r maps the caller to root in it. Without a fork
        // option unshare executes sleep in place, so the child keeps its process number.
        QTest::newRow("own user namespace") << QStringList { "unshare", "-Ur", "sleep", "30" } << false;
    }
    void namespacesOfAChild()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, shares);
        ky::test::TestProcess child;
        child.start(command.first(), command.mid(1));
        QVERIFY(child.waitForStarted());
        const LinuxPeerIdentity identity;
        // unshare becomes sleep once the namespace is made.
        QTRY_VERIFY(identity.processImagePath(child.processId()).endsWith(QLatin1String("/sleep"))
                    || child.state() != QProcess::Running);
        // The wait also ends when the child is gone, as when the system refuses user namespaces.
        // That says nothing about the class, so it is reported as an unavailable fixture.
        if (child.state() != QProcess::Running)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("%1 did not run").arg(command.join(u' ')));
        // Only now is the answer settled: before sleep runs, the child may still be in our
        // namespaces.
        QCOMPARE(identity.processSharesOurNamespaces(child.processId()), shares);
        child.kill();
        child.waitForFinished();
    }

    void exitedAndUnknownProcesses()
    {
        ky::test::TestProcess child;
        child.start(QStringLiteral("/bin/true"));
        QVERIFY(child.waitForFinished());
        const LinuxPeerIdentity identity;
        // For kill(), 0 means the caller's own process group and -5 means group 5, so neither may
        // pass for one live process.
        for (qint64 processId : { child.processId(), qint64(0), qint64(-5) }) {
            QVERIFY(!identity.processIsAlive(processId));
            QVERIFY(identity.processImagePath(processId).isEmpty());
        }
        QVERIFY(!identity.processSharesOurNamespaces(0));
        QVERIFY(!identity.processImageIdentity(child.processId()));
    }

    // A child that has exited but is not reaped yet still has its /proc entry.
    void unreapedChildIsNotAlive()
    {
        // A bare fork leaves the reaping to this test, whereas QProcess would reap the child by
        // itself.
        const pid_t child = fork();
        // _exit skips the exit handlers and buffered output the child inherited from the test.
        if (child == 0)
            _exit(0);
        QVERIFY(child > 0);
        const LinuxPeerIdentity identity;
        QTRY_VERIFY(!identity.processIsAlive(child));
        int status = 0;
        // Getting the child's number back proves that it was still unreaped during the check
        // above, and clears its entry.
        QCOMPARE(waitpid(child, &status, 0), child);
    }

    void fileIdentityFollowsTheFileNotThePath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString original = dir.filePath("original");
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        // The copy has the same bytes but is a file of its own, while the hard link below is a
        // second name for the original.
        QVERIFY(QFile::copy(original, dir.filePath("copy")));
        QCOMPARE(::link(QFile::encodeName(original).constData(), QFile::encodeName(dir.filePath("hardlink")).constData()), 0);

        const LinuxPeerIdentity identity;
        const std::optional<FileIdentity> originalIdentity = identity.fileIdentity(original);
        QVERIFY(originalIdentity);
        QCOMPARE(identity.fileIdentity(dir.filePath("hardlink")), originalIdentity);
        QCOMPARE(identity.fileIdentity(dir.path() + "/./original"), originalIdentity);
        QVERIFY(identity.fileIdentity(dir.filePath("copy")) != originalIdentity);
        QVERIFY(!identity.fileIdentity(dir.filePath("missing")));
        QVERIFY(!identity.fileIdentity(QString()));
    }
};

QTEST_GUILESS_MAIN(TestLinuxPeerIdentity)
#include "tst_linuxpeeridentity.moc"
