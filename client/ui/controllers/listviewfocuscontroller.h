#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

namespace corvel {

// Walks the keyboard focus through one list view, section by section: the
// header, each delegate from the current row, then the footer, scrolling the
// view along. Made when the focus enters the view, discarded when it leaves.
class ListViewFocusController : public QObject
{
    Q_OBJECT
public:
    enum class Section { Default, Header, Delegate, Footer };
    // Whether a step gave an item of the view the focus, or the walk has
    // passed the view's first or last item and the focus moves on beyond it.
    enum class Step { Focused, Left };

    ListViewFocusController(QObject *listView, QObject *parent);

    void advanceSection();
    void retreatSection();
    Step stepForward();
    Step stepBackward();

    Section section() const { return m_section; }
    int delegateIndex() const { return m_delegateIndex; }

private:
    QObject *sectionItem() const;
    void reloadSectionChain();
    bool hasHeader() const;
    bool hasFooter() const;
    int count() const;
    bool focusedIsAt(qsizetype position) const;
    bool focusedIsFirst() const;
    bool focusedIsLast() const;
    bool isAtEnd() const;
    bool isAtStart() const;
    void forgetFocusedItem();
    void enter(Section section);
    void setDelegateIndex(int index);
    void leaveView();
    void scroll();
    void focusAt(int index);

    QPointer<QObject> m_listView;
    QList<QObject *> m_sectionChain;
    Section m_section = Section::Default;
    QPointer<QObject> m_headerItem;
    QPointer<QObject> m_footerItem;
    QPointer<QObject> m_focusedItemInView;
    int m_focusedIndex = -1;
    int m_delegateIndex = 0;
    bool m_leave = false;
};

} // namespace corvel
