#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/fixtureunavailable.h"
#include "tests/support/sourcepath.h"

// The lab's launcher (lab/enter.sh, what ky_add_lab_test runs a test
// through): a lab program that leaves processes behind it (a container in a
// pid namespace of its own under dumb-init, a daemon in a session of its own)
// takes all of them along, whether it ends on its own or is killed as CTest
// kills a test at its time limit. The test is its descendants' subreaper: a
// survivor would become its child.
class TestLabEnter : public QObject
{
    Q_OBJECT

    static constexpr int kHangGuardMs = 30000;

    // Like the lab's docker and sshd: what the test program leaves running.
    static constexpr char kLabProgram[] =
            "unshare --pid --fork --mount --propagation private sh -c 'echo container; exec dumb-init tail -f /dev/null' "
            "</dev/null &\n"
            "setsid sh -c 'echo daemon; exec sleep 1000' </dev/null &\n"
            "read -r line\n";

    // The children of this process that still run, after reaping the ended ones.
    static QList<pid_t> runningChildren()
    {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        QList<pid_t> children;
        const QByteArray self = QByteArray::number(::getpid());
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile status(QStringLiteral("/proc/%1/status").arg(entry));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("PPid:") && line.mid(5).trimmed() == self)
                    children << pid_t(entry.toInt());
            }
        }
        return children;
    }

    // A line the program wrote; empty at its end of output.
    static QByteArray readLine(int output)
    {
        QByteArray line;
        char byte = 0;
        pollfd readable { output, POLLIN, 0 };
        while (::poll(&readable, 1, kHangGuardMs) == 1 && ::read(output, &byte, 1) == 1 && byte != '\n')
            line += byte;
        return line;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE("the lab's namespaces need root");
        if (QProcess::execute(QStringLiteral("unshare"), { "--pid", "--fork", "--mount-proc", "true" }) != 0)
            KY_FIXTURE_UNAVAILABLE("no pid namespace can be made here");
        if (QStandardPaths::findExecutable(QStringLiteral("dumb-init")).isEmpty())
            KY_FIXTURE_UNAVAILABLE("dumb-init is missing (scripts/deps.sh test)");
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    }

    void nothingOutlivesTheLabProgram_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed at the time limit") << true;
        QTest::newRow("ended on its own") << false;
    }
    void nothingOutlivesTheLabProgram()
    {
        QFETCH(bool, killed);
        QCOMPARE(runningChildren(), QList<pid_t>());
        int input[2];
        int output[2];
        QVERIFY(::pipe2(input, O_CLOEXEC) == 0 && ::pipe2(output, O_CLOEXEC) == 0);
        const QByteArray launcher =
                QFile::encodeName(sourceFilePath(QStringLiteral("tests/client/servers/support/lab/enter.sh")));
        const pid_t test = ::getpid();
        // Started as CTest starts it, without a death signal of its own.
        const pid_t program = ::fork();
        if (program == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            if (::getppid() != test)
                ::_exit(127);
            ::execlp("sh", "sh", launcher.constData(), "sh", "-c", kLabProgram, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        QVERIFY(program > 0);
        ::close(input[0]);
        ::close(output[1]);
        const auto endAll = qScopeGuard([&] {
            ::close(input[1]);
            ::close(output[0]);
            for (pid_t left : runningChildren()) {
                ::kill(left, SIGKILL);
                ::waitpid(left, nullptr, 0);
            }
        });

        QSet<QByteArray> started;
        for (int line = 0; line < 2; ++line)
            started << readLine(output[0]);
        QCOMPARE(started, (QSet<QByteArray> { "container", "daemon" }));

        if (killed)
            QCOMPARE(::kill(program, SIGKILL), 0);
        else
            QCOMPARE(::write(input[1], "end\n", 4), ssize_t(4));
        int status = 0;
        QCOMPARE(::waitpid(program, &status, 0), program);
        if (killed)
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        else
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Nobody holds the output (CTest's pipe) any more...
        pollfd ended { output[0], 0, 0 };
        QVERIFY2(::poll(&ended, 1, kHangGuardMs) == 1 && (ended.revents & POLLHUP), "a lab process outlived its program");
        // ...and nothing of it runs on.
        QTRY_COMPARE_WITH_TIMEOUT(runningChildren(), QList<pid_t>(), kHangGuardMs);
    }
};

QTEST_GUILESS_MAIN(TestLabEnter)
#include "tst_labenter.moc"
