/*
 * Checks the tool file's digest, starts the tool with one command and reads its JSON answer. Each
 * run goes through opening, hashing, starting, waiting and checking the reply, and the first stage
 * that fails ends it through giveUp(). Waits are cut to the time left before the deadline, and the
 * wait for the tool's end is sliced so that an interruption request is noticed. Nothing is kept
 * between runs except the settings.
 */
#include "service/processes/ownedtaptoolrunner.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <algorithm>

#include "common/ownedadapter/ownedadapterstate.h"
#include "common/utils/utils.h"
#include "platform/childprocess/childenvironment.h"
#include "platform/system/pinnedexecutable.h"

namespace corvel {

namespace {

constexpr qsizetype kMaxReplyBytes = 1024;
// How soon a run notices that the service stops.
constexpr int kWaitSliceMs = 50;

bool isRemoval(const QString &command)
{
    return command == QLatin1String("remove-owned") || command == QLatin1String("remove-owned-lease");
}

QJsonObject giveUp(QString *errorWord, const char *word)
{
    if (errorWord)
        *errorWord = QString::fromLatin1(word);
    return {};
}

int boundedBy(int wait, const QDeadlineTimer &deadline)
{
    // A timer without end reports -1 as its remaining time, which the bounds below would turn into
    // no wait at all.
    if (deadline.isForever())
        return wait;
    // With 3000 ms left, a wait of 5000 becomes 3000; once the deadline has passed it becomes 0.
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(wait)));
}

bool askedToEnd()
{
    return QThread::currentThread()->isInterruptionRequested();
}

enum class End { Ended, TimedOut, Stopped };

// The tool's end within the wait; the wait ends early when the thread it
// runs on is asked to end (the service stops, or its caller goes).
End awaitEnd(QProcess &process, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // The last slice shrinks to what is left, for example 20 ms instead of 50. A wait of 0
        // still checks the process once.
        if (process.waitForFinished(int(qBound(qint64(0), deadline.remainingTime(), qint64(kWaitSliceMs)))))
            return End::Ended;
        // waitForFinished() also returns false for a process that is no longer running; without
        // this check such a tool would be reported as timed out.
        if (process.state() == QProcess::NotRunning)
            return End::Ended;
        // Asked only after the checks for an end, so a tool that has just finished still has its
        // answer read.
        if (askedToEnd())
            return End::Stopped;
        if (deadline.hasExpired())
            return End::TimedOut;
    }
}

} // namespace

OwnedTapToolRunner::OwnedTapToolRunner()
    : OwnedTapToolRunner(Settings { defaultToolPath(), pinnedOwnedTapToolDigest(), OwnedTapWaits(),
                                    testBuildOwnedTapToolDigest() })
{
}

OwnedTapToolRunner::OwnedTapToolRunner(const Settings &settings) : m_settings(settings)
{
}

QString OwnedTapToolRunner::defaultToolPath()
{
    return Utils::executable(QStringLiteral("ky-owned-tap"), true);
}

bool OwnedTapToolRunner::isAcceptedDigest(const QByteArray &digest) const
{
    // The test digest may be empty, and an empty digest would then compare equal to it.
    if (digest.isEmpty())
        return false;
    return digest == m_settings.pinnedDigest || digest == m_settings.testBuildDigest;
}

QJsonObject OwnedTapToolRunner::run(const QString &command, const QString &argument, QString *errorWord,
                                    QDeadlineTimer limit) const
{
    const OwnedTapWaits &waits = m_settings.waits;
    // A removal gets its own total limit, or the caller's if that comes first; other commands have
    // only the caller's. The clock starts here, so opening and hashing the file count too.
    const QDeadlineTimer deadline = isRemoval(command) ? std::min(QDeadlineTimer(waits.removalDeadline), limit) : limit;

    const platform::Result<PinnedExecutable> tool = PinnedExecutable::open(m_settings.toolPath);
    if (!tool)
        return giveUp(errorWord, owned_tap_error::kIdentity);
    // The digest comes from the same opened object that starts the tool below; keep both on it, so
    // that the file checked is the file run.
    const platform::Result<QByteArray> digest = tool->sha256Hex();
    if (!digest || !isAcceptedDigest(*digest))
        return giveUp(errorWord, owned_tap_error::kIdentity);

    QStringList arguments { command };
    if (!argument.isEmpty())
        arguments.append(argument);
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    giveChildEnvironment(process);
    tool->start(process, arguments);

    const int startWait = boundedBy(waits.start, deadline);
    if (!process.waitForStarted(startWait)) {
        process.kill();
        process.waitForFinished(startWait);
        return giveUp(errorWord, owned_tap_error::kStart);
    }
    // If opening, hashing and starting took 7000 of a removal's 95000 ms, 88000 are left and the
    // wait is 88000 instead of 90000.
    const int endWait = boundedBy(isRemoval(command)                    ? waits.removalEnd
                                  : command == QLatin1String("query") ? waits.query
                                                                      : waits.ensure,
                                  deadline);
    if (const End end = awaitEnd(process, endWait); end != End::Ended) {
        // The tool is killed before giving up, so it doesn't go on changing the adapter after the
        // caller was told of the failure.
        process.kill();
        process.waitForFinished(boundedBy(waits.start, deadline));
        return giveUp(errorWord, end == End::Stopped ? owned_tap_error::kStopped : owned_tap_error::kTimeout);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return giveUp(errorWord, owned_tap_error::kFailed);

    const QByteArray reply = process.readAllStandardOutput();
    // A reply of 1024 bytes is accepted and one of 1025 is refused before it is parsed.
    if (reply.size() > kMaxReplyBytes)
        return giveUp(errorWord, owned_tap_error::kReplySize);
    // Broken JSON, an array or no output at all gives an empty object here, and is then refused
    // for its missing schema.
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    if (object.value(QStringLiteral("schema")).toString() != QLatin1String(kOwnedTapSchema))
        return giveUp(errorWord, owned_tap_error::kReplySchema);
    return object;
}

} // namespace corvel
