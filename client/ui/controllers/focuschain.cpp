#include "client/ui/controllers/focuschain.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <functional>

namespace corvel::focus_chain {

namespace {

using Admits = std::function<bool(const QObject *)>;

// Depth first over the object children and, for an item, its visual
// children too: a repeater's items have no object parent, and a control a
// keyboard cannot reach is lost to its user. Each object is looked at once.
class ChainCollector
{
public:
    ChainCollector(const Admits &admits, QList<QObject *> &chain) : m_admits(admits), m_chain(chain) {}

    void collect(const QObject *parent)
    {
        for (QObject *child : parent->children())
            visit(child);
        if (const auto *item = qobject_cast<const QQuickItem *>(parent)) {
            for (QQuickItem *child : item->childItems())
                visit(child);
        }
    }

private:
    void visit(QObject *child)
    {
        if (m_visited.contains(child))
            return;
        m_visited.insert(child);
        if (isFocusableItem(child) && m_admits(child))
            m_chain.append(child);
        else
            collect(child);
    }

    const Admits &m_admits;
    QList<QObject *> &m_chain;
    QSet<const QObject *> m_visited;
};

void collect(const QObject *parent, const Admits &admits, QList<QObject *> &chain)
{
    ChainCollector(admits, chain).collect(parent);
}

// What an item's children cover, in its own coordinates (empty without
// children).
QRectF childrenArea(const QQuickItem *item)
{
    QRectF area;
    for (const QQuickItem *child : item->childItems())
        area |= QRectF(child->x(), child->y(), child->width(), child->height());
    return area;
}

// What the item's subtree covers, in scene coordinates. A leaf item covers
// its own rectangle.
QRectF sceneArea(const QQuickItem *item)
{
    const QRectF children = childrenArea(item);
    return item->mapRectToScene(children.isEmpty() ? QRectF(0, 0, item->width(), item->height()) : children);
}

QPointF sceneCentre(const QQuickItem *item)
{
    const QPointF centre(item->x() + item->width() / 2, item->y() + item->height() / 2);
    const QQuickItem *parent = item->parentItem();
    return parent ? parent->mapToScene(centre) : centre;
}

} // namespace

bool isFocusableItem(const QObject *object)
{
    const auto *item = qobject_cast<const QQuickItem *>(object);
    return item && item->isEnabled() && object->property("isFocusable").toBool();
}

bool isListView(const QObject *object)
{
    return object && object->inherits("QQuickListView");
}

namespace {

// The scene test of one chain: what each window shows is measured once.
class SceneTest
{
public:
    bool operator()(const QObject *object)
    {
        const auto *item = qobject_cast<const QQuickItem *>(object);
        if (!item || !item->isVisible() || !item->window())
            return false;
        const QQuickItem *content = item->window()->contentItem();
        if (!content)
            return false;
        if (isListView(item))
            return true;
        if (content != m_content) {
            m_content = content;
            m_shown = content->mapRectToScene(childrenArea(content));
        }
        return m_shown.contains(sceneArea(item));
    }

private:
    const QQuickItem *m_content = nullptr;
    QRectF m_shown;
};

} // namespace

bool isOnScene(const QObject *object)
{
    return SceneTest()(object);
}

QList<QObject *> sceneChain(const QObject *root)
{
    QList<QObject *> chain;
    if (root)
        collect(root, SceneTest(), chain);
    return chain;
}

QList<QObject *> itemChain(const QObject *item)
{
    QList<QObject *> chain;
    if (item)
        collect(item, [](const QObject *child) { return child->property("visible").toBool(); }, chain);
    return chain;
}

void sortByScreenPosition(QList<QObject *> &chain, Direction direction)
{
    struct Entry
    {
        QPointF centre;
        QObject *object;
    };
    QList<Entry> entries;
    entries.reserve(chain.size());
    for (QObject *object : std::as_const(chain)) {
        const auto *item = qobject_cast<const QQuickItem *>(object);
        entries.append({ item ? sceneCentre(item) : QPointF(), object });
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.centre.y() != b.centre.y() ? a.centre.y() < b.centre.y() : a.centre.x() < b.centre.x();
    });
    if (direction == Direction::Backward)
        std::reverse(entries.begin(), entries.end());
    for (qsizetype i = 0; i < entries.size(); ++i)
        chain[i] = entries.at(i).object;
}

} // namespace corvel::focus_chain
