#pragma once

#include <QObject>

class QQmlApplicationEngine;

namespace corvel {

// Moves the keyboard focus through the window's controls; exists only when
// the client has a window engine.
class FocusController : public QObject
{
    Q_OBJECT
public:
    explicit FocusController(QQmlApplicationEngine *engine, QObject *parent = nullptr)
        : QObject(parent), m_engine(engine)
    {
    }

private:
    QQmlApplicationEngine *m_engine;
};

} // namespace corvel
