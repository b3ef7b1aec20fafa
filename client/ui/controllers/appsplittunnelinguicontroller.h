#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace corvel {

class AppSplitTunnelingController;
class AppSplitTunnelingModel;

// The window's list of the applications whose traffic the tunnel takes or
// leaves, published as "AppSplitTunnelingController". Each edit ends in one
// message: `finished` for success, `errorOccurred` for a refusal.
class AppSplitTunnelingUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int routeMode READ getRouteMode WRITE setRouteMode NOTIFY routeModeChanged)
    Q_PROPERTY(bool isSplitTunnelingEnabled READ isSplitTunnelingEnabled NOTIFY isSplitTunnelingEnabledChanged)
public:
    AppSplitTunnelingUiController(AppSplitTunnelingController *controller, AppSplitTunnelingModel *model,
                                  QObject *parent = nullptr);

signals:
    void routeModeChanged();
    void isSplitTunnelingEnabledChanged();
    void errorOccurred(const QString &errorMessage);
    void finished(const QString &message);

public slots:
    // An application chosen by its program file.
    void addApp(const QString &appPath);
    // (name, package) pairs from the picker; ones listed already are skipped.
    void addApps(const QList<std::pair<QString, QString>> &apps);
    void removeApp(int index);
    void toggleSplitTunneling(bool enabled);
    void setRouteMode(int routeMode);
    int getRouteMode() const;
    bool isSplitTunnelingEnabled() const;
    void updateModel();

private:
    AppSplitTunnelingController *m_controller;
    AppSplitTunnelingModel *m_model;
};

} // namespace corvel
