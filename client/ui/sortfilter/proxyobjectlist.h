#pragma once

#include <QList>
#include <QQmlListProperty>

#include <functional>

namespace corvel {

// The children a QML list property of the sort and filter types holds
// (filters of a proxy or of a group, sorters of a proxy): kept in order, each
// reported to the owner when it arrives, and the owner told after every
// change of the list.
template<typename T>
class ProxyObjectList
{
public:
    std::function<void(T *)> adopted;
    std::function<void()> changed;

    const QList<T *> &items() const { return m_items; }

    QQmlListProperty<T> property(QObject *owner)
    {
        return QQmlListProperty<T>(owner, this, &append, &count, &at, &clear);
    }

private:
    static ProxyObjectList *self(QQmlListProperty<T> *list) { return static_cast<ProxyObjectList *>(list->data); }
    static void append(QQmlListProperty<T> *list, T *item)
    {
        if (!item)
            return;
        ProxyObjectList *owner = self(list);
        owner->m_items.append(item);
        if (owner->adopted)
            owner->adopted(item);
        if (owner->changed)
            owner->changed();
    }
    static qsizetype count(QQmlListProperty<T> *list) { return self(list)->m_items.size(); }
    static T *at(QQmlListProperty<T> *list, qsizetype index) { return self(list)->m_items.value(index); }
    static void clear(QQmlListProperty<T> *list)
    {
        ProxyObjectList *owner = self(list);
        for (T *item : std::as_const(owner->m_items))
            QObject::disconnect(item, nullptr, list->object, nullptr);
        owner->m_items.clear();
        if (owner->changed)
            owner->changed();
    }

    QList<T *> m_items;
};

} // namespace corvel
