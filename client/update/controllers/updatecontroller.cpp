/*
 * Decides when the updater looks for a new version and passes the user's own requests straight to
 * it. Timer ticks and the application's activation lead to poll(), which starts a check when one
 * is due; the updater answers through its status callback, where onUpdaterStatus() sets the time
 * of the next check and tells the window. The pending flag joins the two halves and keeps a second
 * automatic check from starting before the first has an outcome. Nothing automatic happens until
 * startAutomaticChecks() was called.
 */
#include "client/update/controllers/updatecontroller.h"

#include <QGuiApplication>
#include <QTimer>

#include <memory>

#include "client/update/kyupdater.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

UpdateController::Environment UpdateController::Environment::product()
{
    // Shared because std::function copies its lambda: every copy of the environment must read the
    // same running clock.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return { [clock] { return clock->elapsed(); },
             [] { return qGuiApp ? QGuiApplication::applicationState() : Qt::ApplicationInactive; }, true };
}

UpdateController::UpdateController(SecureAppSettingsRepository *settings, QObject *parent)
    : UpdateController(settings, new KyUpdater(kCurrentVersion), Environment::product(), parent)
{
}

UpdateController::UpdateController(SecureAppSettingsRepository *settings, KyUpdater *updater,
                                   Environment environment, QObject *parent)
    : QObject(parent), m_settings(settings), m_updater(updater), m_environment(std::move(environment))
{
    // The callback captures a bare pointer to the controller, so the updater's life is tied to it
    // as a child.
    m_updater->setParent(this);
    m_updater->statusCallback = [this] { onUpdaterStatus(); };
}

QVariantMap UpdateController::status() const
{
    return m_updater->status();
}

bool UpdateController::launchKyUpdate(const QString &language)
{
    return m_updater->launchInstaller(language);
}

void UpdateController::checkForUpdates()
{
    m_updater->checkForUpdate(true);
}

void UpdateController::startUpdate()
{
    m_updater->startDownload();
}

void UpdateController::installUpdate()
{
}

void UpdateController::startAutomaticChecks()
{
    // A second call would add another timer and another connection.
    if (m_automaticChecksStarted)
        return;
    m_automaticChecksStarted = true;
    if (m_environment.pollTimer) {
        auto *timer = new QTimer(this);
        timer->setInterval(kPollIntervalMs);
        connect(timer, &QTimer::timeout, this, &UpdateController::poll);
        timer->start();
    }
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &UpdateController::onApplicationStateChanged);
    poll();
}

void UpdateController::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Coming to the front polls without waiting for the next tick; the due time still applies.
    if (state == Qt::ApplicationActive)
        poll();
}

bool UpdateController::autoCheckEnabled() const
{
    // Without settings, automatic checks are off.
    return m_settings && m_settings->isAutoUpdateCheckEnabled();
}

void UpdateController::poll()
{
    if (!autoCheckEnabled())
        return;
    const QVariantMap current = m_updater->status();
    const QString state = current.value(QStringLiteral("state")).toString();
    if (m_environment.applicationState() != Qt::ApplicationActive || current.value(QStringLiteral("busy")).toBool()
        || state == QLatin1String("available") || state == QLatin1String("ready") || m_autoCheckPending)
        return;
    const qint64 now = m_environment.now();
    // The very first check doesn't wait for a due time.
    if (m_autoCheckStarted && now < m_nextAutoCheckAt)
        return;
    // Both flags and the provisional time are set before the call, so a status reported from
    // inside it finds them and its own time isn't overwritten. A check at 10000 sets 70000; a
    // "current" at 12000 moves that to 312000.
    m_autoCheckStarted = true;
    m_autoCheckPending = true;
    // Provisional: the outcome sets the real time of the next check.
    m_nextAutoCheckAt = now + kRetryAfterFailureMs;
    m_updater->checkForUpdate(false);
}

void UpdateController::onUpdaterStatus()
{
    // Other states, such as a check still running, leave the flag set and the time alone.
    if (m_autoCheckPending) {
        const QString state = m_updater->status().value(QStringLiteral("state")).toString();
        if (state == QLatin1String("check-error")) {
            m_nextAutoCheckAt = m_environment.now() + kRetryAfterFailureMs;
            m_autoCheckPending = false;
        } else if (state == QLatin1String("current") || state == QLatin1String("available")
                   || state == QLatin1String("not-ready")) {
            m_nextAutoCheckAt = m_environment.now() + kRecheckAfterOutcomeMs;
            m_autoCheckPending = false;
        }
    }
    emit kyStatusChanged();
}

} // namespace corvel
