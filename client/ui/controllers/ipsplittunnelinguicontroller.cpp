/*
 * Passes the page's edits on to IpSplitTunnelingController and turns the results into translated
 * messages and change signals. The rows shown come from the model, which updateModel fills with a
 * copy of the controller's list; the constructor runs it once, and the edit methods do not run it
 * themselves.
 */
#include "client/ui/controllers/ipsplittunnelinguicontroller.h"

#include <QtDebug>

#include "client/models/ipsplittunnelingmodel.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/systemcontroller.h"

namespace corvel {

IpSplitTunnelingUiController::IpSplitTunnelingUiController(IpSplitTunnelingController *controller,
                                                           IpSplitTunnelingModel *model, QObject *parent)
    : QObject(parent), m_controller(controller), m_model(model)
{
    updateModel();
}

void IpSplitTunnelingUiController::addSite(const QString &hostname)
{
    // A site listed already is refused in the same way as a text that is no site, so it gets no
    // message either. Success is reported without waiting for the host lookup.
    if (m_controller->addSite(hostname))
        emit finished(tr("New site added: %1").arg(hostname));
}

void IpSplitTunnelingUiController::removeSite(int index)
{
    // The row is turned into a host through the model, because the index counts the rows the page
    // shows. A host the controller no longer lists ends without a message.
    const QString host = m_model->data(m_model->index(index), IpSplitTunnelingModel::UrlRole).toString();
    if (m_controller->removeSite(host))
        emit finished(tr("Site removed: %1").arg(host));
}

void IpSplitTunnelingUiController::removeSites()
{
    m_controller->removeSites();
    emit finished(tr("Site list cleared!"));
}

void IpSplitTunnelingUiController::importSites(const QString &fileName, bool replaceExisting)
{
    QByteArray data;
    if (!SystemController::readFile(fileName, data)) {
        emit errorOccurred(tr("Can't open file: %1").arg(fileName));
        return;
    }
    QString errorMessage;
    if (!m_controller->importSites(data, replaceExisting, errorMessage)) {
        emit errorOccurred(errorMessage);
        return;
    }
    emit finished(tr("Import completed"));
}

void IpSplitTunnelingUiController::exportSites(const QString &fileName)
{
    // A false result covers both a cancelled and a failed save, so it is logged rather than shown
    // as an error.
    if (!SystemController::saveFile(fileName, m_controller->exportSites())) {
        qInfo() << "IpSplitTunnelingUiController::exportSites: save or share was cancelled or failed";
        return;
    }
    emit finished(tr("Export completed"));
}

void IpSplitTunnelingUiController::toggleSplitTunneling(bool enabled)
{
    m_controller->toggleSplitTunneling(enabled);
    emit isSplitTunnelingEnabledChanged();
}

void IpSplitTunnelingUiController::setRouteMode(int routeMode)
{
    // The controller ignores a number that is no mode, but the signal is sent regardless, so
    // bindings read the mode really held.
    m_controller->setRouteMode(routeMode);
    emit routeModeChanged();
}

int IpSplitTunnelingUiController::getRouteMode() const
{
    return m_controller->getRouteMode();
}

bool IpSplitTunnelingUiController::isSplitTunnelingEnabled() const
{
    return m_controller->isSplitTunnelingEnabled();
}

void IpSplitTunnelingUiController::updateModel()
{
    m_model->updateModel(m_controller->getSites());
}

} // namespace corvel
