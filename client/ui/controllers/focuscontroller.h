#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QQmlApplicationEngine;
class QQuickItem;

namespace corvel {

class ListViewFocusController;

namespace focus_chain {
enum class Direction;
}

// Moves the keyboard focus through the window's controls with Tab, Backtab
// and the arrows, in screen order and wrapping round, whatever the items'
// own focus chain says. Open popups and drawers push themselves as the root,
// so the focus stays inside them; a list view on the way is walked through
// its header, rows and footer. Exists only when the client has a window engine.
class FocusController : public QObject
{
    Q_OBJECT
public:
    explicit FocusController(QQmlApplicationEngine *engine, QObject *parent = nullptr);
    ~FocusController() override;

    Q_INVOKABLE void nextKeyTabItem();
    Q_INVOKABLE void previousKeyTabItem();
    Q_INVOKABLE void nextKeyUpItem();
    Q_INVOKABLE void nextKeyDownItem();
    Q_INVOKABLE void nextKeyLeftItem();
    Q_INVOKABLE void nextKeyRightItem();

    Q_INVOKABLE void setFocusItem(QQuickItem *item);
    Q_INVOKABLE void setFocusOnDefaultItem();

    Q_INVOKABLE void pushRootObject(QObject *object);
    Q_INVOKABLE void dropRootObject(QObject *object);
    Q_INVOKABLE void resetRootObject();

    QObject *focusedItem() const { return m_focusedItem; }
    QObject *defaultFocusItem() const { return m_defaultFocusItem; }

signals:
    void focusedItemChanged();

private:
    void onRootObjectCreated(QObject *object);
    void giveFocusToFocusedItem();
    void move(focus_chain::Direction direction);
    void moveOn(focus_chain::Direction direction);
    void listStep(focus_chain::Direction direction);
    bool rebuildChain(focus_chain::Direction direction);
    QObject *currentRoot();
    QObject *topOfRootStack();
    void focusDefaultItem();
    void discardListController();

    QPointer<QQmlApplicationEngine> m_engine;
    QList<QObject *> m_focusChain;
    QPointer<QObject> m_focusedItem;
    QList<QPointer<QObject>> m_rootStack;
    QPointer<QObject> m_defaultFocusItem;
    ListViewFocusController *m_listViewController = nullptr;
    // List views entered during the current key press: a chain of nothing but
    // lists without a focusable item would otherwise go round for ever.
    int m_listsEntered = 0;
};

} // namespace corvel
