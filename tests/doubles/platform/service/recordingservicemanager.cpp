/*
 * Plays the service manager from memory: setters script the answers, operations log themselves and
 * change a few flags, and getters return copies of the log. Each method defined here locks the one
 * mutex, so a test can script and inspect from its own thread while another thread sits in
 * runDispatcher. That call runs the service main, then hands over the controls queued by
 * postControl until reportStatus sees a Stopped state. Answers, service arguments and flags have
 * to be set before the call that is to use them.
 */
#include "tests/doubles/platform/service/recordingservicemanager.h"

namespace corvel {

// Does not set anyCall, so asking for a refusal leaves touched() as it was.
QString RecordingServiceManager::refusalOf(const ServiceInstallation &) const
{
    QMutexLocker lock(&mutex);
    return refusal;
}

namespace {

// Turns a scripted outcome into a Status: a default-constructed one for success, otherwise a
// refusal naming the call and carrying kRefusal.
platform::Status answer(const char *call, bool done)
{
    if (done)
        return {};
    return platform::Failure::refused(call, RecordingServiceManager::kRefusal);
}

} // namespace

platform::Status RecordingServiceManager::install(const ServiceInstallation &installation)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    // Logged before the outcome is decided, so a refused install also shows up in installations().
    installs.append(installation);
    if (succeed) {
        installed = true;
        // A fresh install replaces an outdated registration, so isInstalledAs() answers true
        // afterwards.
        outdated = false;
    }
    return answer("install", succeed);
}

platform::Status RecordingServiceManager::uninstall(const QString &)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    if (succeed) {
        // Sticky: once a removal has succeeded while running was set, later removals cannot clear
        // it. The running flag itself stays as it is, since only a stop control or setRunning
        // changes it.
        removedRunning = removedRunning || running;
        installed = false;
    }
    return answer("uninstall", succeed);
}

// The installation passed in is not compared with the logged ones; the answer rests on the two
// flags alone.
bool RecordingServiceManager::isInstalledAs(const ServiceInstallation &)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    return installed && !outdated;
}

bool RecordingServiceManager::isInstalled(const QString &)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    return installed;
}

bool RecordingServiceManager::isRunning(const QString &)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    return running;
}

// Counts the attempt and keeps its arguments even when refused; a later start overwrites the
// arguments. Success needs an installed service and does not set running, so a test that wants
// isRunning() to turn true calls setRunning itself.
platform::Status RecordingServiceManager::start(const QString &, const QStringList &arguments)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    ++starts;
    startArguments = arguments;
    return answer("start", succeed && installed);
}

platform::Status RecordingServiceManager::control(const QString &, quint32 code)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    controls.append(code);
    // Only Stop touches the running flag. With succeed true and stopSucceeds false, a Stop is
    // logged and refused and the service keeps running, while any other code is still accepted.
    if (code != ServiceControlCode::Stop)
        return answer("control", succeed);
    if (succeed && stopSucceeds)
        running = false;
    return answer("control", succeed && stopSucceeds);
}

platform::Result<bool> RecordingServiceManager::runDispatcher(const QString &,
                                                              const std::function<void(const QStringList &)> &serviceMain)
{
    QStringList arguments;
    {
        QMutexLocker lock(&mutex);
        anyCall = true;
        // A failure or a plain false goes straight back to the caller, and the service main never
        // runs.
        if (!dispatcherAnswer || !*dispatcherAnswer)
            return dispatcherAnswer;
        arguments = serviceArguments;
    }
    // Runs on the caller's thread with the mutex released, because the service main may call
    // registerControlHandler or reportStatus, which take the same non-recursive mutex.
    serviceMain(arguments);
    QMutexLocker lock(&mutex);
    // Tested before the queue, so controls still pending once the service has stopped are not
    // delivered. Nothing resets the flag: a later dispatch on the same object runs its service
    // main and then returns without delivering.
    while (!stopped) {
        if (pendingControls.empty()) {
            // Releases the mutex while asleep. The loop then checks both conditions again, which
            // covers spurious wakeups and the wakeup sent by a Stopped report.
            controlPosted.wait(&mutex);
            continue;
        }
        const quint32 code = pendingControls.front();
        pendingControls.pop_front();
        // Copied under the lock, so registering another handler during delivery cannot change the
        // one being called. Without a handler the control is taken off the queue and dropped.
        const std::function<void(quint32)> deliver = handler;
        // The handler may report a status, which would deadlock if the mutex were still held.
        lock.unlock();
        if (deliver)
            deliver(code);
        lock.relock();
    }
    return true;
}

platform::Status RecordingServiceManager::registerControlHandler(const QString &,
                                                                  const std::function<void(quint32)> &newHandler)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    handler = newHandler;
    return {};
}

void RecordingServiceManager::reportStatus(const ServiceStatusReport &status)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    reports.append(status);
    if (status.state == ServiceState::Stopped) {
        stopped = true;
        // Needed when Stopped is reported from a thread other than the dispatcher's, which may be
        // asleep waiting for a control.
        controlPosted.wakeAll();
    }
}

void RecordingServiceManager::reportErrorEvent(const QString &, const QString &message)
{
    QMutexLocker lock(&mutex);
    anyCall = true;
    events.append(message);
}

void RecordingServiceManager::setDispatcherAnswer(const platform::Result<bool> &answer)
{
    QMutexLocker lock(&mutex);
    dispatcherAnswer = answer;
}

void RecordingServiceManager::setInstalled(bool value)
{
    QMutexLocker lock(&mutex);
    installed = value;
}

void RecordingServiceManager::setRegistrationOutdated(bool value)
{
    QMutexLocker lock(&mutex);
    outdated = value;
}

void RecordingServiceManager::setRefusal(const QString &value)
{
    QMutexLocker lock(&mutex);
    refusal = value;
}

void RecordingServiceManager::setStopSucceeds(bool value)
{
    QMutexLocker lock(&mutex);
    stopSucceeds = value;
}

void RecordingServiceManager::setRunning(bool value)
{
    QMutexLocker lock(&mutex);
    running = value;
}

void RecordingServiceManager::setOperationsSucceed(bool value)
{
    QMutexLocker lock(&mutex);
    succeed = value;
}

void RecordingServiceManager::setServiceArguments(const QStringList &arguments)
{
    QMutexLocker lock(&mutex);
    serviceArguments = arguments;
}

// Feeds the dispatcher's queue and is separate from control(), so sentControls() does not list
// these codes. A control posted before the dispatcher runs waits in the queue until the service
// main has returned.
void RecordingServiceManager::postControl(quint32 code)
{
    QMutexLocker lock(&mutex);
    pendingControls.push_back(code);
    controlPosted.wakeAll();
}

QList<ServiceStatusReport> RecordingServiceManager::statusReports() const
{
    QMutexLocker lock(&mutex);
    return reports;
}

QList<ServiceInstallation> RecordingServiceManager::installations() const
{
    QMutexLocker lock(&mutex);
    return installs;
}

QList<quint32> RecordingServiceManager::sentControls() const
{
    QMutexLocker lock(&mutex);
    return controls;
}

QStringList RecordingServiceManager::startedWith() const
{
    QMutexLocker lock(&mutex);
    return startArguments;
}

QStringList RecordingServiceManager::errorEvents() const
{
    QMutexLocker lock(&mutex);
    return events;
}

int RecordingServiceManager::startCalls() const
{
    QMutexLocker lock(&mutex);
    return starts;
}

bool RecordingServiceManager::touched() const
{
    QMutexLocker lock(&mutex);
    return anyCall;
}

bool RecordingServiceManager::removedWhileRunning() const
{
    QMutexLocker lock(&mutex);
    return removedRunning;
}

} // namespace corvel
