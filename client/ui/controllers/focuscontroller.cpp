/*
 * Turns a key press into a focus change. Each press rebuilds a chain of the focusable items under
 * the current root, sorted by screen position in the direction of travel, and picks the item after
 * the focused one. When that is a list view, a separate controller steps through it over several
 * presses until it passes the end, and the walk goes on in the outer chain. The root is the last
 * live object on a stack of pushed roots, or else the engine's first root object.
 */
#include "client/ui/controllers/focuscontroller.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>

#include "client/ui/controllers/focuschain.h"
#include "client/ui/controllers/listviewfocuscontroller.h"
#include "common/logging/classloggers.h"

namespace corvel {

using focus_chain::Direction;

namespace {
Logger &log() { return class_loggers::focusController; }
} // namespace

FocusController::FocusController(QQmlApplicationEngine *engine, QObject *parent)
    : QObject(parent), m_engine(engine)
{
    // Assigning m_focusedItem does not move the active focus by itself; this connection does, once
    // focusedItemChanged is emitted.
    connect(this, &FocusController::focusedItemChanged, this, &FocusController::giveFocusToFocusedItem);
    if (engine)
        connect(engine, &QQmlApplicationEngine::objectCreated, this, &FocusController::onRootObjectCreated);
}

FocusController::~FocusController() = default;

void FocusController::onRootObjectCreated(QObject *object)
{
    // The engine reports a null object when a root failed to load.
    if (!object)
        return;
    static const QString name = QStringLiteral("defaultFocusItem");
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || item->objectName() != name)
        item = object->findChild<QQuickItem *>(name);
    // A later root without such an item leaves the default found earlier in place.
    if (item)
        m_defaultFocusItem = item;
}

void FocusController::giveFocusToFocusedItem()
{
    // The tracked pointer turns null when the item is destroyed; the cast then fails and the
    // active focus stays where it is.
    if (auto *item = qobject_cast<QQuickItem *>(m_focusedItem.data()))
        item->forceActiveFocus(Qt::TabFocusReason);
}

// Down and right act as Tab, up and left as Backtab: the arrows follow the same single order and
// do not look for the nearest item on their side.
void FocusController::nextKeyTabItem() { move(Direction::Forward); }
void FocusController::nextKeyDownItem() { move(Direction::Forward); }
void FocusController::nextKeyRightItem() { move(Direction::Forward); }
void FocusController::previousKeyTabItem() { move(Direction::Backward); }
void FocusController::nextKeyUpItem() { move(Direction::Backward); }
void FocusController::nextKeyLeftItem() { move(Direction::Backward); }

void FocusController::setFocusItem(QQuickItem *item)
{
    m_focusedItem = item;
    emit focusedItemChanged();
}

void FocusController::setFocusOnDefaultItem() { focusDefaultItem(); }

void FocusController::focusDefaultItem()
{
    m_focusedItem = m_defaultFocusItem;
    emit focusedItemChanged();
}

void FocusController::pushRootObject(QObject *object)
{
    if (!object)
        return;
    m_rootStack.append(object);
    // The list controller belongs to a walk under the previous root, so it must not survive the
    // change.
    discardListController();
}

QObject *FocusController::topOfRootStack()
{
    // A popup destroyed while open never dropped itself: it no longer counts.
    while (!m_rootStack.isEmpty() && !m_rootStack.last())
        m_rootStack.removeLast();
    return m_rootStack.isEmpty() ? nullptr : m_rootStack.last().data();
}

void FocusController::dropRootObject(QObject *object)
{
    QObject *top = topOfRootStack();
    if (!top)
        return;
    // Only the topmost live root can be dropped, so popups have to close in the reverse order of
    // opening. A mismatch leaves the live roots and the focus as they are.
    if (top != object) {
        log().warning() << "TRY TO DROP WRONG ROOT OBJECT: " << top << " SHOULD BE: " << object;
        return;
    }
    m_rootStack.removeLast();
    discardListController();
    focusDefaultItem();
}

void FocusController::resetRootObject() { m_rootStack.clear(); }

QObject *FocusController::currentRoot()
{
    if (QObject *top = topOfRootStack())
        return top;
    if (!m_engine)
        return nullptr;
    const QList<QObject *> roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : roots.first();
}

void FocusController::discardListController()
{
    delete m_listViewController;
    // moveOn tests this pointer to tell whether a list walk is under way, so it must not keep the
    // deleted address.
    m_listViewController = nullptr;
}

bool FocusController::rebuildChain(Direction direction)
{
    const QObject *root = currentRoot();
    m_focusChain = focus_chain::sceneChain(root);
    if (root && !m_focusChain.isEmpty()) {
        // For backward travel the chain comes out reversed, which lets moveOn take the following
        // index in both directions.
        focus_chain::sortByScreenPosition(m_focusChain, direction);
        return true;
    }
    if (!root)
        log().error() << "No ROOT OBJECT found!";
    else
        log().warning() << "Focus chain is empty!";
    // Forgetting the pushed roots makes the next press start from the engine's root instead of
    // searching the same empty popup again.
    resetRootObject();
    discardListController();
    return false;
}

void FocusController::move(Direction direction)
{
    // The count is reset here and not in moveOn, because listStep calls moveOn again within the
    // same press.
    m_listsEntered = 0;
    moveOn(direction);
}

void FocusController::moveOn(Direction direction)
{
    rebuildChain(direction);
    // This test has to follow the rebuild, which discards the list controller when it finds
    // nothing to walk.
    if (m_listViewController && focus_chain::isListView(m_focusedItem))
        return listStep(direction);

    if (m_focusChain.isEmpty()) {
        log().warning() << "There are no items to navigate";
        return focusDefaultItem();
    }

    // An item missing from the chain, or the last one, leads to the first entry: with three items,
    // index 0 goes to 1 and index 2 wraps to 0. In backward travel that first entry is the one
    // lowest on screen.
    const qsizetype position = m_focusChain.indexOf(m_focusedItem.data());
    QObject *candidate = position < 0 || position == m_focusChain.size() - 1 ? m_focusChain.first()
                                                                             : m_focusChain.at(position + 1);
    if (focus_chain::isListView(candidate)) {
        // With two lists and nothing focusable inside them, the first two entries are allowed and
        // the third, 3 > 2, ends the walk on the default item.
        if (++m_listsEntered > m_focusChain.size())
            return focusDefaultItem();
        discardListController();
        m_listViewController = new ListViewFocusController(candidate, this);
        m_focusedItem = candidate;
        if (direction == Direction::Forward)
            m_listViewController->advanceSection();
        else
            m_listViewController->retreatSection();
        return listStep(direction);
    }
    if (qobject_cast<QQuickItem *>(candidate)) {
        m_focusedItem = candidate;
        emit focusedItemChanged();
        return;
    }
    log().warning() << "Failed to get item to focus on. Setting focus on default";
    focusDefaultItem();
}

void FocusController::listStep(Direction direction)
{
    const ListViewFocusController::Step step = direction == Direction::Forward
                                                   ? m_listViewController->stepForward()
                                                   : m_listViewController->stepBackward();
    if (step == ListViewFocusController::Step::Focused)
        return;
    // The walk passed the view's end: the list view is still the focused item,
    // so the move goes on to the item beyond it.
    discardListController();
    // With the controller gone, moveOn treats the list view as an ordinary chain entry; otherwise
    // it would step the same list again.
    moveOn(direction);
}

} // namespace corvel
