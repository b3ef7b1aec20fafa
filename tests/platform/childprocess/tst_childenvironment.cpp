/*
 * Plays the service itself and starts /usr/bin/env as its child, once through QProcess and once by
 * fork and execve, then judges the lines each child printed. initTestCase plants two variables a
 * child must not see and one it must, before either child starts. Both helpers return their output
 * as the same kind of list, so one data-driven test holds them to the same checks.
 */
#include <QProcess>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/childprocess/childenvironment.h"

using namespace corvel;

// What a child of the service finds in its environment: everything the
// service was given, but systemd's socket for the service and the service's
// choice of Qt's event dispatcher. Judged by what /usr/bin/env prints, for a
// QProcess child and for an exec of one's own alike.
class TestChildEnvironment : public QObject
{
    Q_OBJECT

    static QStringList printedByQProcessChild()
    {
        QProcess env;
        giveChildEnvironment(env);
        env.start(QStringLiteral("/usr/bin/env"), {});
        if (!env.waitForFinished(20000))
            return {};
        return QString::fromLocal8Bit(env.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    static QStringList printedByExecChild()
    {
        // Owns the strings envp points into, so it must stay alive and unchanged until execve has
        // run.
        std::vector<std::string> entries = childEnvironmentEntries();
        std::vector<char *> envp;
        for (std::string &entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char program[] = "/usr/bin/env";
        char *argv[] = { program, nullptr };
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return {};
        // The vectors are built before the fork, which leaves the child only dup2, execve and
        // _exit to call.
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // With the parent's write end closed, read returns 0 once the child exits; left open, it
        // would keep the loop waiting forever.
        QByteArray output;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, got);
        ::close(pipeFds[0]);
        // Reaped only after the output is drained, since a child blocked on a full pipe would
        // never exit.
        int status = 0;
        ::waitpid(child, &status, 0);
        return QString::fromLocal8Bit(output).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        qputenv("NOTIFY_SOCKET", "/run/systemd/notify");
        qputenv("QT_NO_GLIB", "1");
        qputenv("KY_CHILD_ENVIRONMENT_MARK", "kept");
    }

    void childrenGetTheServicesEnvironmentButItsOwn_data()
    {
        QTest::addColumn<bool>("ownExec");
        QTest::newRow("a QProcess child") << false;
        QTest::newRow("an exec of one's own") << true;
    }

    void childrenGetTheServicesEnvironmentButItsOwn()
    {
        QFETCH(bool, ownExec);
        const QStringList printed = ownExec ? printedByExecChild() : printedByQProcessChild();
        // A helper that failed returns an empty list, which stops here instead of passing the
        // absence checks below.
        QVERIFY2(printed.contains(QStringLiteral("KY_CHILD_ENVIRONMENT_MARK=kept")), qPrintable(printed.join(u' ')));
        QVERIFY(printed.contains(QStringLiteral("PATH=") + qEnvironmentVariable("PATH")));
        for (const QString &line : printed) {
            QVERIFY2(!line.startsWith(QLatin1String("NOTIFY_SOCKET=")), qPrintable(line));
            QVERIFY2(!line.startsWith(QLatin1String("QT_NO_GLIB=")), qPrintable(line));
        }
        // The service keeps both for itself.
        QVERIFY(qEnvironmentVariableIsSet("NOTIFY_SOCKET"));
        QVERIFY(qEnvironmentVariableIsSet("QT_NO_GLIB"));
    }
};

QTEST_GUILESS_MAIN(TestChildEnvironment)
#include "tst_childenvironment.moc"
