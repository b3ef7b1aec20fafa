#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace corvel {

// Runs one child process to its end on the application's thread, keeps a
// bounded amount of its standard output and reports one Result. While any run
// is active the application's quit is held back, so a closing program never
// orphans a child; the quit is issued again when the last run ends.
//
// Create it with new and call begin right away; it deletes itself after
// reporting. A child that outlives the time limit is asked to end and, when it
// has not ended after a grace, killed: a hung child must never hold the quit
// of the program for ever. The result comes once the child has really ended.
class KyOwnedUpdatePreflight : public QObject
{
    Q_OBJECT

public:
    // Bytes kept of standard output, and the budget of both channels together.
    static constexpr qint64 kOutputLimit = 32768;
    // How long a child past its limit may take to end once asked.
    static constexpr int kDefaultGraceMs = 2000;

    struct Result
    {
        QByteArray output;
        bool passed = false;
        bool started = false;
        bool normalExit = false;
        bool timedOut = false;
        bool outputTooLarge = false;
        bool processError = false;
        int exitCode = -1;
        // Counted up to kOutputLimit + 1.
        qint64 outputBytes = 0;
    };

    using Callback = std::function<void(const Result &)>;
    // Whatever the caller wants kept alive for the whole run.
    using Token = std::shared_ptr<void>;
    // Starts the prepared process (program, arguments and working folder are
    // set); the default starts it as it is.
    using Start = std::function<void(QProcess &process)>;

    // The process-wide filter that holds back the application's quit while
    // runs are active.
    class QuitGuard : public QObject
    {
    public:
        explicit QuitGuard(QObject *application);
        bool eventFilter(QObject *watched, QEvent *event) override;

        int activeRuns = 0;
        bool quitHeld = false;
        bool quitReposted = false;
    };

    // No callback is made once `owner` is gone.
    KyOwnedUpdatePreflight(QObject *owner, Token token, Callback callback, int timeLimitMs,
                           int graceMs = kDefaultGraceMs);

    // Starts the program in its own folder; when it cannot, the run finishes
    // at once, so the callback may come before this returns. `start` may run
    // another image in its place, such as the file a caller holds open.
    void begin(const QString &program, const QStringList &arguments, const Start &start = {});

    // The guard of this process, null until a run needed one.
    static QuitGuard *quitGuard();

private:
    enum Channel { StandardOutput = 0, StandardError = 1 };

    static QuitGuard *takeQuitGuard();
    void connectProcess();
    void readChannel(Channel channel, bool final);
    void endLateChild();
    void finish(int exitCode, bool normalExit);

    QPointer<QObject> owner;
    QProcess *process = nullptr;
    QPointer<QuitGuard> guard;
    bool counted = false;
    Token token;
    Callback callback;
    QElapsedTimer timer;
    Result result;
    int timeLimitMs = 0;
    int graceMs = kDefaultGraceMs;
    bool finished = false;
    bool readingStdout = false;
    bool readingStderr = false;
};

} // namespace corvel
