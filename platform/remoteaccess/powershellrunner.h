#pragma once

#include <QList>
#include <QMutex>
#include <QString>

namespace corvel::platform {

// Runs the system's PowerShell with one argument text that reaches it
// exactly as given, never split into arguments by us.
class PowerShellRunner
{
public:
    virtual ~PowerShellRunner() = default;

    // True when PowerShell ran and finished within the wait; its output and
    // exit code are not looked at.
    virtual bool run(const QString &nativeArguments, int timeoutMs) = 0;

    // PowerShell's absolute path in the system's program folder.
    static QString programPath();
};

// Starts the program at programPath(). Where the system has no native
// command line, the text is handed over as one argument.
class ProcessPowerShellRunner : public PowerShellRunner
{
public:
    bool run(const QString &nativeArguments, int timeoutMs) override;
};

// Keeps every run's text and wait, and answers as told.
class RecordingPowerShellRunner : public PowerShellRunner
{
public:
    struct Run
    {
        QString program;
        QString nativeArguments;
        int timeoutMs = 0;
    };

    void setResult(bool finished);
    QList<Run> runs() const;

    bool run(const QString &nativeArguments, int timeoutMs) override;

private:
    mutable QMutex m_mutex;
    QList<Run> m_runs;
    bool m_result = true;
};

} // namespace corvel::platform
