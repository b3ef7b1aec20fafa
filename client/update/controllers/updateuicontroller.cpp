/*
 * Stands between the window and the update controller and keeps no update data of its own. Going
 * up, the controller's signals are connected directly to this object's signals; going down,
 * getters and commands are passed on at the time of the call. The controller may be null: getters
 * then return empty, zero or false values and commands do nothing.
 */
#include "client/update/controllers/updateuicontroller.h"

#include <QDate>
#include <QLocale>

#include "client/update/controllers/updatecontroller.h"

namespace corvel {

UpdateUiController::UpdateUiController(UpdateController *updateController, QObject *parent)
    : QObject(parent), m_updateController(updateController)
{
    // Nothing to connect without a controller; the methods below test the pointer themselves.
    if (!updateController)
        return;
    connect(updateController, &UpdateController::updateFound, this, &UpdateUiController::updateFound);
    connect(updateController, &UpdateController::updateNotFound, this, &UpdateUiController::updateNotFound);
    connect(updateController, &UpdateController::updateCheckFailed, this, &UpdateUiController::updateCheckFailed);
    connect(updateController, &UpdateController::updateStateChanged, this, &UpdateUiController::updateStateChanged);
    // The one signal that gets a different name on its way to the window.
    connect(updateController, &UpdateController::updateCheckRunningChanged, this,
            &UpdateUiController::isCheckRunningChanged);
    connect(updateController, &UpdateController::kyStatusChanged, this, &UpdateUiController::kyStatusChanged);
}

// Read afresh on each call, like the other getters, so there is no copy here to keep in step with
// the controller.
QString UpdateUiController::version() const
{
    return m_updateController ? m_updateController->version() : QString();
}

QString UpdateUiController::releaseInfoText() const
{
    if (!m_updateController)
        return {};
    // An empty or malformed date is invalid and leaves the version alone as the text. With version
    // "1.2.3" and date "2024-03-05" an English locale gives "1.2.3 · 5 Mar".
    const QDate date = QDate::fromString(m_updateController->releaseDate(), Qt::ISODate);
    if (!date.isValid())
        return m_updateController->version();
    // Both values go into one arg() call, which replaces them in a single pass, so a "%2" inside
    // the version would stay as it is. The month's name follows the default locale; the order of
    // day and month is fixed.
    return QStringLiteral("%1 · %2").arg(m_updateController->version(),
                                          QLocale().toString(date, QStringLiteral("d MMM")));
}

QString UpdateUiController::description() const
{
    return m_updateController ? m_updateController->description() : QString();
}

QStringList UpdateUiController::tags() const
{
    return m_updateController ? m_updateController->tags() : QStringList();
}

QStringList UpdateUiController::newFeatures() const
{
    return m_updateController ? m_updateController->newFeatures() : QStringList();
}

QStringList UpdateUiController::improvements() const
{
    return m_updateController ? m_updateController->improvements() : QStringList();
}

QStringList UpdateUiController::bugFixes() const
{
    return m_updateController ? m_updateController->bugFixes() : QStringList();
}

int UpdateUiController::updateState() const
{
    // The fallback 0 is the value of UpdateState::Idle.
    return m_updateController ? m_updateController->updateState() : 0;
}

bool UpdateUiController::isCheckRunning() const
{
    return m_updateController && m_updateController->isCheckRunning();
}

QVariantMap UpdateUiController::kyStatus() const
{
    return m_updateController ? m_updateController->status() : QVariantMap();
}

bool UpdateUiController::launchKyUpdate(const QString &language)
{
    // False without a controller, so a caller that quits on true stays running.
    return m_updateController && m_updateController->launchKyUpdate(language);
}

void UpdateUiController::checkForUpdates()
{
    if (m_updateController)
        m_updateController->checkForUpdates();
}

void UpdateUiController::update()
{
    if (m_updateController)
        m_updateController->startUpdate();
}

void UpdateUiController::install()
{
    if (m_updateController)
        m_updateController->installUpdate();
}

void UpdateUiController::retry()
{
    // Starts the download again; it doesn't look for a new version first.
    update();
}

} // namespace corvel
