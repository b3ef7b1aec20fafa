#pragma once

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

#include <memory>

// A QML ListView over a model, offscreen, read the way the pages read it:
// each delegate answers `model[role]` from its own row. Every row gets a
// delegate (the view is taller than the list).
class ListViewProbe
{
public:
    explicit ListViewProbe(QAbstractItemModel *model)
    {
        m_engine.rootContext()->setContextProperty(QStringLiteral("probedModel"), model);
        QQmlComponent component(&m_engine);
        component.setData(R"(
            import QtQuick
            ListView {
                width: 100; height: 100000
                model: probedModel
                delegate: Item {
                    required property var model
                    width: 100; height: 1
                    function read(role) { return model[role] }
                    function readEquals(role, value) { return model[role] === value }
                }
            })",
                          QUrl());
        m_view.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_view)
            m_errors = component.errorString();
    }

    bool isValid() const { return bool(m_view); }
    QString errors() const { return m_errors; }
    QQuickItem *view() const { return m_view.get(); }

    // Lays the view out now, as the next frame would.
    void layout() { QMetaObject::invokeMethod(m_view.get(), "forceLayout"); }

    int count() const { return m_view->property("count").toInt(); }

    // What QML reads for the role in that row; invalid without a delegate.
    QVariant read(int row, const QString &role)
    {
        QQuickItem *delegate = delegateAt(row);
        QVariant value;
        if (delegate)
            QMetaObject::invokeMethod(delegate, "read", Q_RETURN_ARG(QVariant, value), Q_ARG(QVariant, role));
        return value;
    }

    // `model[role] === value` in the delegate of that row.
    bool readEquals(int row, const QString &role, const QVariant &expected)
    {
        QQuickItem *delegate = delegateAt(row);
        QVariant same;
        if (delegate)
            QMetaObject::invokeMethod(delegate, "readEquals", Q_RETURN_ARG(QVariant, same), Q_ARG(QVariant, role),
                                      Q_ARG(QVariant, expected));
        return same.toBool();
    }

private:
    QQuickItem *delegateAt(int row)
    {
        layout();
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(m_view.get(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
        return delegate;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_view;
    QString m_errors;
};
