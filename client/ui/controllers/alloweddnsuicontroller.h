#pragma once

#include <QObject>

namespace corvel {

class AllowedDnsController;
class AllowedDnsModel;

// The window's list of the DNS servers the kill switch lets through, published as "AllowedDnsController".
class AllowedDnsUiController : public QObject
{
    Q_OBJECT
public:
    AllowedDnsUiController(AllowedDnsController *controller, AllowedDnsModel *model, QObject *parent = nullptr)
        : QObject(parent), m_controller(controller), m_model(model)
    {
    }

private:
    AllowedDnsController *m_controller;
    AllowedDnsModel *m_model;
};

} // namespace corvel
