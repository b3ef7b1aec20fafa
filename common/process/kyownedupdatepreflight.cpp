/*
 * Drives a child process through signals and timers on the event loop and condenses its end into
 * one verdict. begin claims the shared quit guard, arms the deadline and starts the child; from
 * there each way out leads to finish, which acts only once. The guard is shared by the runs of the
 * process: its count of active runs decides whether a quit is swallowed, and the last run to
 * finish posts the quit again. All of this has to happen on the application's thread, and begin is
 * meant to be called once per object.
 */
#include "common/process/kyownedupdatepreflight.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace corvel {

namespace {

// Twice kOutputLimit, so a single read can go over the budget; readChannel cuts what it keeps.
constexpr qint64 kReadChunk = 65536;

QPointer<KyOwnedUpdatePreflight::QuitGuard> &guardPointer()
{
    // The application owns the guard as its parent; the QPointer turns null when the guard is
    // deleted with it.
    static QPointer<KyOwnedUpdatePreflight::QuitGuard> guard;
    return guard;
}

} // namespace

KyOwnedUpdatePreflight::QuitGuard::QuitGuard(QObject *application) : QObject(application)
{
}

bool KyOwnedUpdatePreflight::QuitGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the check of
    // the watched object.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && activeRuns >= 1) {
        // The flag stays set from here on: begin refuses new runs and finish fails the running
        // ones, so the count can only fall to zero.
        quitHeld = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

KyOwnedUpdatePreflight::KyOwnedUpdatePreflight(QObject *owner, Token token, Callback callback, int timeLimitMs,
                                               int graceMs)
    : owner(owner)
    , process(new QProcess(this))
    , token(std::move(token))
    , callback(std::move(callback))
    , timeLimitMs(timeLimitMs)
    , graceMs(qMax(0, graceMs))
{
    // The callback may refer to the owner, so it is dropped with it, while the run itself goes on
    // to the child's end. The parameter of the same name hides the member, hence this->callback.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { this->callback = nullptr; });
}

KyOwnedUpdatePreflight::QuitGuard *KyOwnedUpdatePreflight::quitGuard()
{
    return guardPointer();
}

KyOwnedUpdatePreflight::QuitGuard *KyOwnedUpdatePreflight::takeQuitGuard()
{
    QCoreApplication *application = QCoreApplication::instance();
    // The guard's counters are plain fields without a lock, and an event filter must live in the
    // thread of the object it watches.
    if (!application || QCoreApplication::closingDown() || QThread::currentThread() != application->thread())
        return nullptr;
    if (!guardPointer()) {
        auto *guard = new QuitGuard(application);
        application->installEventFilter(guard);
        guardPointer() = guard;
    }
    return guardPointer();
}

void KyOwnedUpdatePreflight::begin(const QString &program, const QStringList &arguments, const Start &start)
{
    const bool canBegin = owner && token && !program.isEmpty() && timeLimitMs > 0;
    if (canBegin)
        guard = takeQuitGuard();
    // A refused run was never counted, so finish reports it without touching the guard's count.
    if (!canBegin || !guard || guard->quitHeld) {
        result.processError = true;
        finish(-1, false);
        return;
    }

    ++guard->activeRuns;
    counted = true;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Connected before the start, because a failure to start can be signalled from within the
    // start call.
    connectProcess();
    timer.start();
    QTimer::singleShot(timeLimitMs, this, &KyOwnedUpdatePreflight::endLateChild);
    if (start)
        start(*process);
    else
        process->start(QIODevice::ReadWrite);
}

void KyOwnedUpdatePreflight::endLateChild()
{
    if (finished)
        return;
    result.timedOut = true;
    // Asked first, so a child can tidy up; the verdict is failed either way,
    // and the report waits for the child's real end.
    process->terminate();
    // With a grace of 0 the kill comes on the next turn of the event loop. If the run has been
    // deleted by then, the timer does not fire.
    QTimer::singleShot(graceMs, this, [this] {
        if (!finished)
            process->kill();
    });
}

void KyOwnedUpdatePreflight::connectProcess()
{
    connect(process, &QProcess::started, this, [this] { result.started = true; });
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { readChannel(StandardOutput, false); });
    connect(process, &QProcess::readyReadStandardError, this, [this] { readChannel(StandardError, false); });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        result.processError = true;
        // Other errors are followed by finished. A child that failed to start
        // may still carry the id of the fork that could not run it, and no
        // finished follows either.
        if (error == QProcess::FailedToStart && process->state() == QProcess::NotRunning)
            finish(-1, false);
    });
    connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // One last read per channel is enough: whatever a chunk of 65536 bytes leaves behind is
        // past the budget, and the run has failed already.
        readChannel(StandardOutput, true);
        readChannel(StandardError, true);
        // A busy event loop may deliver the child's end before the overdue deadline timer, so the
        // clock is asked as well.
        if (timer.elapsed() >= timeLimitMs)
            result.timedOut = true;
        finish(exitCode, status == QProcess::NormalExit);
    });
}

void KyOwnedUpdatePreflight::readChannel(Channel channel, bool final)
{
    bool &reading = channel == StandardOutput ? readingStdout : readingStderr;
    if (finished || reading)
        return;
    reading = true;

    process->setReadChannel(channel == StandardOutput ? QProcess::StandardOutput : QProcess::StandardError);
    // Checked before reading: with 30000 bytes counted, 3000 waiting exceed the 2768 left and fail
    // the run.
    if (process->bytesAvailable() > kOutputLimit - result.outputBytes)
        result.outputTooLarge = true;
    const QByteArray bytes = process->read(kReadChunk);
    const qint64 sum = result.outputBytes + bytes.size();
    // Stored only up to one past the limit: 30000 and 5000 more make 35000, kept as 32769.
    result.outputBytes = qMin(sum, kOutputLimit + 1);
    if (sum > kOutputLimit)
        result.outputTooLarge = true;
    // Standard error only counts towards the budget.
    if (channel == StandardOutput) {
        const qint64 room = kOutputLimit - result.output.size();
        if (room > 0)
            result.output.append(bytes.left(room));
    }
    const bool more = process->bytesAvailable() > 0;
    process->setReadChannel(QProcess::StandardOutput);
    reading = false;

    // A deferred read rather than a loop keeps each turn of the event loop short.
    if (more && !final)
        QTimer::singleShot(0, this, [this, channel] { readChannel(channel, false); });
}

void KyOwnedUpdatePreflight::finish(int exitCode, bool normalExit)
{
    if (finished)
        return;
    // Set before the report, so that a signal arriving while the callback runs cannot finish the
    // run twice.
    finished = true;
    result.exitCode = exitCode;
    result.normalExit = normalExit;
    const bool quitHeld = guard && guard->quitHeld;
    result.passed = result.started && normalExit && exitCode == 0 && !result.timedOut && !result.outputTooLarge
                    && !result.processError && !quitHeld;

    const Callback report = std::exchange(callback, nullptr);
    if (owner && report)
        report(result);
    // Released only after the report, so what it keeps alive outlasts the callback.
    token.reset();

    if (counted) {
        counted = false;
        if (guard) {
            if (guard->activeRuns > 0)
                --guard->activeRuns;
            // With the count at zero the guard lets the new quit through; quitReposted keeps it to
            // one.
            if (guard->activeRuns == 0 && guard->quitHeld && !guard->quitReposted) {
                guard->quitReposted = true;
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            }
        }
    }
    // finish may be running inside a signal of the process, a child of this object, so neither may
    // be deleted on the spot.
    deleteLater();
}

} // namespace corvel
