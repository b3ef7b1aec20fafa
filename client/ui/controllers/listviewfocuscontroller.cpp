/*
 * Moves keyboard focus through a QML list view in the order header, rows, footer, and tells the
 * caller when focus has to leave it. m_section and m_delegateIndex say which part is current,
 * m_sectionChain lists its focusable items, and m_focusedIndex with m_focusedItemInView marks the
 * place in that chain. A step rebuilds the chain, changes section when the focused item is at its
 * edge, and passes over parts with nothing to focus. Once leaveView has set m_leave, further steps
 * return Step::Left.
 */
#include "client/ui/controllers/listviewfocuscontroller.h"

#include <QMetaEnum>
#include <QQuickItem>

#include "client/ui/controllers/focuschain.h"

namespace corvel {

namespace {

// A section whose item is itself a focusable control is that one control.
QList<QObject *> sectionItemChain(QObject *item)
{
    if (focus_chain::isFocusableItem(item) && item->property("visible").toBool())
        return { item };
    return focus_chain::itemChain(item);
}

// The positioning mode that scrolls just enough to show the whole delegate.
int containMode(const QObject *view)
{
    // The value is read from the view's own enum. A missing enum and an unknown key both end as -1
    // and so share the fallback 4.
    const QMetaObject *meta = view->metaObject();
    const int enumerator = meta->indexOfEnumerator("PositionMode");
    const int mode = enumerator < 0 ? -1 : meta->enumerator(enumerator).keyToValue("Contain");
    return mode < 0 ? 4 : mode;
}

} // namespace

ListViewFocusController::ListViewFocusController(QObject *listView, QObject *parent)
    : QObject(parent), m_listView(listView)
{
    if (listView) {
        // Read once here, so a header or footer the view creates later is not noticed.
        m_headerItem = listView->property("headerItem").value<QQuickItem *>();
        m_footerItem = listView->property("footerItem").value<QQuickItem *>();
    }
}

QObject *ListViewFocusController::sectionItem() const
{
    switch (m_section) {
    case Section::Header:
        return m_headerItem;
    case Section::Footer:
        return m_footerItem;
    case Section::Delegate: {
        // Stays null when the call fails or the view has not created that row's item; the
        // section's chain is then empty.
        QQuickItem *item = nullptr;
        if (m_listView)
            QMetaObject::invokeMethod(m_listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                      Q_ARG(int, m_delegateIndex));
        return item;
    }
    case Section::Default:
        break;
    }
    return nullptr;
}

void ListViewFocusController::reloadSectionChain()
{
    QObject *item = sectionItem();
    m_sectionChain = item ? sectionItemChain(item) : QList<QObject *>();
}

bool ListViewFocusController::hasHeader() const
{
    return m_headerItem && !sectionItemChain(m_headerItem).isEmpty();
}

bool ListViewFocusController::hasFooter() const
{
    return m_footerItem && !sectionItemChain(m_footerItem).isEmpty();
}

int ListViewFocusController::count() const
{
    return m_listView ? m_listView->property("count").toInt() : 0;
}

// The focused item is the chain's first or last one, or stood there before
// the view made its section's items anew.
bool ListViewFocusController::focusedIsAt(qsizetype position) const
{
    if (m_sectionChain.isEmpty() || position < 0 || position >= m_sectionChain.size())
        return false;
    if (m_focusedItemInView && m_sectionChain.at(position) == m_focusedItemInView)
        return true;
    // The index counts only if the remembered item is no longer in the chain. With index 2 of
    // three focused and the items made anew, 2 is still the last. If the item merely moved within
    // the chain, its new place decides. Before anything is focused the index is -1 and matches no
    // position.
    return m_focusedIndex == position && !m_sectionChain.contains(m_focusedItemInView.data());
}

bool ListViewFocusController::focusedIsFirst() const
{
    return focusedIsAt(0);
}

bool ListViewFocusController::focusedIsLast() const
{
    return focusedIsAt(m_sectionChain.size() - 1);
}

bool ListViewFocusController::isAtEnd() const
{
    switch (m_section) {
    case Section::Default:
        return !hasHeader() && count() == 0 && !hasFooter();
    case Section::Header:
        return focusedIsLast() && count() == 0 && !hasFooter();
    case Section::Delegate:
        // With three rows and no footer, this holds on the last item of row 2. If a footer can
        // take focus, the end lies there instead.
        return focusedIsLast() && m_delegateIndex == count() - 1 && !hasFooter();
    case Section::Footer:
        return focusedIsLast();
    }
    return true;
}

bool ListViewFocusController::isAtStart() const
{
    switch (m_section) {
    case Section::Default:
        return true;
    case Section::Header:
        return focusedIsFirst();
    case Section::Delegate:
        return focusedIsFirst() && m_delegateIndex == 0 && !hasHeader();
    case Section::Footer:
        return focusedIsFirst() && !hasHeader() && count() == 0;
    }
    return true;
}

void ListViewFocusController::forgetFocusedItem()
{
    // The index -1 makes the next section start at its edge: stepForward takes item 0,
    // stepBackward the last one.
    m_sectionChain.clear();
    m_focusedItemInView = nullptr;
    m_focusedIndex = -1;
}

void ListViewFocusController::enter(Section section)
{
    m_section = section;
    if (section == Section::Delegate)
        setDelegateIndex(m_delegateIndex);
    // Has to come before the chain is reloaded: itemAtIndex finds a row only once the view has
    // created it.
    scroll();
}

void ListViewFocusController::setDelegateIndex(int index)
{
    m_delegateIndex = index;
    if (m_listView)
        m_listView->setProperty("currentIndex", index);
}

void ListViewFocusController::leaveView()
{
    m_leave = true;
    // Set before scroll(), which then returns the view to its beginning.
    m_section = Section::Default;
    scroll();
}

void ListViewFocusController::advanceSection()
{
    const int rows = count();
    switch (m_section) {
    case Section::Default:
        if (hasHeader())
            return enter(Section::Header);
        [[fallthrough]];
    case Section::Header:
        if (rows > 0)
            return enter(Section::Delegate);
        [[fallthrough]];
    case Section::Delegate:
        // The section is tested because Default and Header fall through to here when there are no
        // rows. Only a focus already in the rows moves on by one: of three rows, 1 goes to 2, and
        // 2 goes on to the footer.
        if (m_section == Section::Delegate && m_delegateIndex < rows - 1) {
            setDelegateIndex(m_delegateIndex + 1);
            return scroll();
        }
        if (hasFooter())
            return enter(Section::Footer);
        return leaveView();
    case Section::Footer:
        return leaveView();
    }
}

void ListViewFocusController::retreatSection()
{
    const int rows = count();
    switch (m_section) {
    case Section::Header:
        return leaveView();
    case Section::Default:
        if (hasFooter())
            return enter(Section::Footer);
        [[fallthrough]];
    case Section::Footer:
        if (rows > 0) {
            // Scrolled too, so that the last row exists when it is far off.
            m_delegateIndex = rows - 1;
            return enter(Section::Delegate);
        }
        [[fallthrough]];
    case Section::Delegate:
        // Index 2 of three rows gives 1. Index 5 in a list now three rows long is first cut to 3
        // and gives 2. Index 0 goes on to the header.
        if (m_section == Section::Delegate && qMin(m_delegateIndex, rows) > 0) {
            // A list that shrank since the last press resumes at its end.
            setDelegateIndex(qMin(m_delegateIndex, rows) - 1);
            return scroll();
        }
        if (hasHeader())
            return enter(Section::Header);
        return leaveView();
    }
}

void ListViewFocusController::scroll()
{
    if (!m_listView)
        return;
    switch (m_section) {
    case Section::Default:
    case Section::Header:
        QMetaObject::invokeMethod(m_listView, "positionViewAtBeginning");
        break;
    case Section::Delegate:
        QMetaObject::invokeMethod(m_listView, "positionViewAtIndex", Q_ARG(int, m_delegateIndex),
                                  Q_ARG(int, containMode(m_listView)));
        break;
    case Section::Footer:
        QMetaObject::invokeMethod(m_listView, "positionViewAtEnd");
        break;
    }
}

void ListViewFocusController::focusAt(int index)
{
    // The index must lie within the chain. Item and index are both stored, since focusedIsAt falls
    // back on the index once the item is gone.
    m_focusedItemInView = m_sectionChain.at(index);
    m_focusedIndex = index;
    if (auto *item = qobject_cast<QQuickItem *>(m_focusedItemInView.data()))
        item->forceActiveFocus(Qt::TabFocusReason);
}

ListViewFocusController::Step ListViewFocusController::stepForward()
{
    reloadSectionChain();
    // At the end the place is kept and m_leave stays unset, so a step back can continue from the
    // same item.
    if (m_leave || isAtEnd())
        return Step::Left;
    if (focusedIsLast()) {
        forgetFocusedItem();
        advanceSection();
    }
    while (!m_leave) {
        reloadSectionChain();
        if (!m_sectionChain.isEmpty()) {
            // From index 0 of three items this gives 1, and from -1 it gives 0. A stored index 5
            // gives 6, which is out of range, so item 0 is taken.
            const int next = m_focusedIndex + 1;
            // A section that shrank below the stored index starts again at its first item.
            focusAt(next >= 0 && next < m_sectionChain.size() ? next : 0);
            return Step::Focused;
        }
        // Section::Default has an empty chain, so entering the list passes through here as well,
        // warning included. The loop ends because advanceSection moves further down the list or
        // sets m_leave.
        qWarning("No elements found in the delegate. Going to next delegate...");
        advanceSection();
    }
    return Step::Left;
}

ListViewFocusController::Step ListViewFocusController::stepBackward()
{
    reloadSectionChain();
    if (m_leave || isAtStart())
        return Step::Left;
    if (focusedIsFirst()) {
        forgetFocusedItem();
        retreatSection();
    }
    while (!m_leave) {
        reloadSectionChain();
        if (!m_sectionChain.isEmpty()) {
            const int last = int(m_sectionChain.size()) - 1;
            // With three items, index 2 gives 1 and -1 gives the last, 2. A stored index 5 gives
            // 4, beyond the last, so 2 is taken.
            const int previous = m_focusedIndex < 0 ? last : m_focusedIndex - 1;
            // A section that shrank below the stored index starts again at its last item.
            focusAt(previous >= 0 && previous <= last ? previous : last);
            return Step::Focused;
        }
        qWarning("No elements found in the delegate. Going to next delegate...");
        retreatSection();
    }
    return Step::Left;
}

} // namespace corvel
