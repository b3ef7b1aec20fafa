#pragma once

#include <QList>
#include <QObject>

class QQuickItem;

namespace corvel::focus_chain {

// An object takes part in keyboard navigation when it says so ("isFocusable")
// and is an enabled item.
bool isFocusableItem(const QObject *object);

// Shown in the window and inside what the window shows; a list view always
// counts, since its delegates may scroll into sight.
bool isOnScene(const QObject *object);

bool isListView(const QObject *object);

// The focusable items under a root that the window shows, depth first in
// child order; a focusable item's own children are never visited.
QList<QObject *> sceneChain(const QObject *root);

// The same over a list section's item, where only visibility decides.
QList<QObject *> itemChain(const QObject *item);

enum class Direction { Forward, Backward };

// Reading order on screen: top to bottom, then left to right; backward is
// the exact reverse.
void sortByScreenPosition(QList<QObject *> &chain, Direction direction);

} // namespace corvel::focus_chain
