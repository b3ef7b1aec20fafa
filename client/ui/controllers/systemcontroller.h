#pragma once

#include <QObject>
#include <QPointer>

namespace corvel {

// The window's file dialogs and file access; it needs the window's root
// object to place its dialogs.
class SystemController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setQmlRoot(QObject *qmlRoot) { m_qmlRoot = qmlRoot; }
    QObject *qmlRoot() const { return m_qmlRoot; }

private:
    QPointer<QObject> m_qmlRoot;
};

} // namespace corvel
