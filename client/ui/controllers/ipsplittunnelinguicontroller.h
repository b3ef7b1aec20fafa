#pragma once

#include <QObject>
#include <QString>

namespace corvel {

class IpSplitTunnelingController;
class IpSplitTunnelingModel;

// The window's list of the sites whose traffic the tunnel takes or leaves,
// published as "IpSplitTunnelingController". Each edit ends in at most one
// message: `finished` for success, `errorOccurred` for a refusal; a text that
// is no site gets none.
class IpSplitTunnelingUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int routeMode READ getRouteMode WRITE setRouteMode NOTIFY routeModeChanged)
    Q_PROPERTY(bool isSplitTunnelingEnabled READ isSplitTunnelingEnabled NOTIFY isSplitTunnelingEnabledChanged)
public:
    IpSplitTunnelingUiController(IpSplitTunnelingController *controller, IpSplitTunnelingModel *model,
                                 QObject *parent = nullptr);

signals:
    void routeModeChanged();
    void isSplitTunnelingEnabledChanged();
    void errorOccurred(const QString &errorMessage);
    void finished(const QString &message);
    // Kept for the pages that listen to it; saving goes through the system controller.
    void saveFile(const QString &fileName, const QString &data);

public slots:
    void addSite(const QString &hostname);
    void removeSite(int index);
    void removeSites();
    void importSites(const QString &fileName, bool replaceExisting);
    void exportSites(const QString &fileName);
    void toggleSplitTunneling(bool enabled);
    void setRouteMode(int routeMode);
    int getRouteMode() const;
    bool isSplitTunnelingEnabled() const;
    void updateModel();

private:
    IpSplitTunnelingController *m_controller;
    IpSplitTunnelingModel *m_model;
};

} // namespace corvel
