#pragma once

#include <QObject>

namespace corvel {

class IpSplitTunnelingController;
class IpSplitTunnelingModel;

// The window's list of the sites whose traffic the tunnel takes or leaves, published as "IpSplitTunnelingController".
class IpSplitTunnelingUiController : public QObject
{
    Q_OBJECT
public:
    IpSplitTunnelingUiController(IpSplitTunnelingController *controller, IpSplitTunnelingModel *model, QObject *parent = nullptr)
        : QObject(parent), m_controller(controller), m_model(model)
    {
    }

private:
    IpSplitTunnelingController *m_controller;
    IpSplitTunnelingModel *m_model;
};

} // namespace corvel
