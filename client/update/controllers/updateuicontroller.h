#pragma once

#include <QObject>

namespace corvel {

class UpdateController;

// The window's handle on the self-update; published as "UpdateController".
class UpdateUiController : public QObject
{
    Q_OBJECT
public:
    explicit UpdateUiController(UpdateController *updateController, QObject *parent = nullptr)
        : QObject(parent), m_updateController(updateController)
    {
    }

signals:
    void updateFound();

private:
    UpdateController *m_updateController;
};

} // namespace corvel
