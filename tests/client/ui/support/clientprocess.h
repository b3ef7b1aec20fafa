#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

// A private home for client processes: HOME, runtime folder (0700) and
// TMPDIR of their own, inside the test command's D-Bus session. Every
// client started here is stopped by its pid when the home goes.
class ClientHome
{
public:
    // Only a bound against a hang: every wait ends on what it waits for.
    static constexpr int kWaitMs = 30000;

    ClientHome()
    {
        for (const QString &folder : { home(), runtime(), tmp() })
            QDir().mkpath(folder);
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return root.isValid(); }
    QString path(const QString &name) const { return root.filePath(name); }
    QString home() const { return path(QStringLiteral("home")); }
    QString runtime() const { return path(QStringLiteral("runtime")); }
    QString tmp() const { return path(QStringLiteral("tmp")); }
    QString instanceSocket() const { return runtime() + QStringLiteral("/KestrelYardInstance"); }
    QString settingsFile() const { return home() + QStringLiteral("/.config/Orvanta Inc./Kestrel Yard.conf"); }
    QString dataFolder() const { return home() + QStringLiteral("/.local/share/Orvanta Inc./Kestrel Yard"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("TMPDIR"), tmp());
        return env;
    }

    QVariant storedValue(const QString &key) const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(key);
    }

    QTemporaryDir root;
};

// One run of a client program. Standard error is read as it comes: the
// observed client writes there what it logs, "observed<TAB>[LEVEL]<TAB>text".
class ClientRun
{
public:
    explicit ClientRun(const ClientHome &home, const QString &program = ky::test::buildPath("KY_OBSERVED_CLIENT"))
        : m_home(home), m_program(program)
    {
        m_process.setProcessEnvironment(home.environment());
        m_process.setWorkingDirectory(home.home());
    }

    ~ClientRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(ClientHome::kWaitMs);
        }
    }

    void setEnvironment(const QProcessEnvironment &environment) { m_process.setProcessEnvironment(environment); }

    void start(const QStringList &arguments)
    {
        m_elapsed.start();
        m_process.start(m_program, arguments);
    }

    // Through a shell, for arguments QProcess cannot carry (bytes that are no UTF-8).
    void startInShell(const QString &script)
    {
        m_elapsed.start();
        m_process.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, m_program });
    }

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Waits until the client logs a text beginning so; false when it ends first.
    bool waitForObserved(const QString &text)
    {
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        while (!deadline.hasExpired()) {
            collect();
            if (observedIndex(text) >= 0)
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    bool waitForStart() { return waitForObserved(QStringLiteral("Started Kestrel Yard version 5.0.2.323")); }

    // Waits until the client logs a text the expression matches; the
    // match, or no match when it ends first or the wait runs out.
    // Lines before `from` are not looked at.
    QRegularExpressionMatch waitForObservedMatch(const QRegularExpression &expression, qsizetype from = 0,
                                                 int waitMs = ClientHome::kWaitMs)
    {
        QDeadlineTimer deadline(waitMs);
        qsizetype checked = from;
        while (!deadline.hasExpired()) {
            collect();
            for (; checked < m_observed.size(); ++checked) {
                QRegularExpressionMatch match = expression.match(m_observed.at(checked).section(u'\t', 2));
                if (match.hasMatch())
                    return match;
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(100);
        }
        return {};
    }

    // Where a text was logged first among the observed lines; -1 when never.
    int observedIndex(const QString &text) const
    {
        for (int i = 0; i < m_observed.size(); ++i) {
            if (m_observed.at(i).section(u'\t', 2).startsWith(text))
                return i;
        }
        return -1;
    }
    bool observed(const QString &text) const { return observedIndex(text) >= 0; }
    int observedLevelCount(const QString &levelTag) const
    {
        return int(std::count_if(m_observed.cbegin(), m_observed.cend(), [&](const QString &line) {
            return line.section(u'\t', 1, 1) == levelTag;
        }));
    }

    // Writes to the program's standard input.
    bool writeInput(const QByteArray &bytes)
    {
        return m_process.write(bytes) == bytes.size() && m_process.waitForBytesWritten(ClientHome::kWaitMs);
    }

    // Ends the program's standard input.
    void closeInput() { m_process.closeWriteChannel(); }

    // Waits until the program's standard output holds the text after its
    // first `from` bytes; false when it ends first or the wait runs out.
    bool waitForOutput(const QString &text, int waitMs, qsizetype from = 0)
    {
        QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            collect();
            if (m_stdout.indexOf(text.toUtf8(), from) >= 0)
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    qsizetype outputSize()
    {
        collect();
        return m_stdout.size();
    }

    // The exit code once the process ends by itself; -1000 on a hang.
    int waitForExit(int waitMs = ClientHome::kWaitMs)
    {
        if (!m_process.waitForFinished(waitMs))
            return -1000;
        collect();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2000;
    }
    qint64 elapsedMs() const { return m_elapsed.elapsed(); }

    // Asks the client to end, as the session does, and returns its exit code.
    int terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return waitForExit();
    }
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(ClientHome::kWaitMs);
    }

    QString standardOutput() const { return QString::fromUtf8(m_stdout); }
    // Standard error without the observed lines.
    QString standardError() const { return m_stderr.join(u'\n'); }
    QStringList observedLines() const { return m_observed; }
    // How the run stands, for failure messages: still running, or how it ended.
    QString endDescription()
    {
        collect();
        if (m_process.state() != QProcess::NotRunning)
            return QStringLiteral("the client still runs");
        const bool normal = m_process.exitStatus() == QProcess::NormalExit;
        return QStringLiteral("the client ended: %1 %2\n%3")
            .arg(normal ? QStringLiteral("exit code") : QStringLiteral("crashed, signal"))
            .arg(m_process.exitCode())
            .arg(standardError());
    }
    qsizetype observedCount() const { return m_observed.size(); }

private:
    void collect()
    {
        m_stdout += m_process.readAllStandardOutput();
        m_stderrBuffer += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_stderrBuffer.indexOf('\n')) >= 0 || (m_process.state() == QProcess::NotRunning
                                                             && (end = m_stderrBuffer.size()) > 0)) {
            const QString line = QString::fromUtf8(m_stderrBuffer.left(end));
            m_stderrBuffer.remove(0, end + 1);
            if (line.startsWith(QLatin1String("observed\t")))
                m_observed << line;
            else
                m_stderr << line;
        }
    }

    const ClientHome &m_home;
    const QString m_program;
    ky::test::TestProcess m_process;
    QElapsedTimer m_elapsed;
    QByteArray m_stdout;
    QByteArray m_stderrBuffer;
    QStringList m_observed;
    QStringList m_stderr;
};
