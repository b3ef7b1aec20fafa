#pragma once

#include <QObject>

namespace corvel {

class AppSplitTunnelingController;
class AppSplitTunnelingModel;

// The window's list of the applications whose traffic the tunnel takes or leaves, published as "AppSplitTunnelingController".
class AppSplitTunnelingUiController : public QObject
{
    Q_OBJECT
public:
    AppSplitTunnelingUiController(AppSplitTunnelingController *controller, AppSplitTunnelingModel *model, QObject *parent = nullptr)
        : QObject(parent), m_controller(controller), m_model(model)
    {
    }

private:
    AppSplitTunnelingController *m_controller;
    AppSplitTunnelingModel *m_model;
};

} // namespace corvel
