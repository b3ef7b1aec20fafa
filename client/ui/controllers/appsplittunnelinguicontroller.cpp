/*
 * Carries the window's edits of the application list to the split tunnelling controller and turns
 * its answers into translated messages. The controller holds the list, while the model holds the
 * copy the window shows. That copy is made by `updateModel`, which runs once during construction;
 * the edits here do not call it themselves.
 */
#include "client/ui/controllers/appsplittunnelinguicontroller.h"

#include <algorithm>

#include "client/models/appsplittunnelingmodel.h"
#include "client/ui/controllers/appsplittunnelingcontroller.h"

namespace corvel {

namespace {

// The file name of a program path, with either separator: the paths come
// from a Windows file dialog.
QString fileNamePart(const QString &path)
{
    // `lastIndexOf` gives -1 for a missing separator, so a bare name comes back whole. In
    // `C:\Tools\app.exe` the last backslash is at 8, and the text from 9 on is `app.exe`.
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

} // namespace

AppSplitTunnelingUiController::AppSplitTunnelingUiController(AppSplitTunnelingController *controller,
                                                             AppSplitTunnelingModel *model, QObject *parent)
    : QObject(parent), m_controller(controller), m_model(model)
{
    updateModel();
}

void AppSplitTunnelingUiController::addApp(const QString &appPath)
{
    // A closed file dialog answers with no path: there is nothing to add.
    if (appPath.isEmpty())
        return;
    const QString name = fileNamePart(appPath);
    if (m_controller->addApp({ name, QString(), appPath }))
        emit finished(tr("Application added: %1").arg(name));
    else
        emit errorOccurred(tr("The application has already been added"));
}

void AppSplitTunnelingUiController::addApps(const QList<std::pair<QString, QString>> &apps)
{
    for (const auto &[name, package] : apps)
        m_controller->addApp({ name, package, QString() });
    emit finished(tr("The selected applications have been added"));
}

void AppSplitTunnelingUiController::removeApp(int index)
{
    // The index is a row of the model, so it is checked against the model's rows.
    if (index < 0 || index >= m_model->rowCount())
        return;
    // Read before the removal, because the message needs the text of an entry that is about to go.
    const QString shown = m_model->data(m_model->index(index), AppSplitTunnelingModel::AppPathRole).toString();
    m_controller->removeApp(index);
    emit finished(tr("Application removed: %1").arg(fileNamePart(shown)));
}

void AppSplitTunnelingUiController::toggleSplitTunneling(bool enabled)
{
    m_controller->toggleSplitTunneling(enabled);
    emit isSplitTunnelingEnabledChanged();
}

void AppSplitTunnelingUiController::setRouteMode(int routeMode)
{
    // The signal follows even when the controller ignored the number, so a bound control reads
    // back the mode really held.
    m_controller->setRouteMode(routeMode);
    emit routeModeChanged();
}

int AppSplitTunnelingUiController::getRouteMode() const
{
    return m_controller->getRouteMode();
}

bool AppSplitTunnelingUiController::isSplitTunnelingEnabled() const
{
    return m_controller->isSplitTunnelingEnabled();
}

void AppSplitTunnelingUiController::updateModel()
{
    m_model->updateModel(m_controller->getAppsList());
}

} // namespace corvel
