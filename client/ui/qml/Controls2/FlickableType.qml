import QtQuick
import QtQuick.Controls.Basic

// A page's scrolling body; ensureVisible scrolls a focused item into sight.
Flickable {
    id: root

    property bool isFocusable: false

    function ensureVisible(item) {
        if (!item)
            return
        const top = item.mapToItem(contentItem, 0, 0).y
        const bottom = top + item.height
        if (top < contentY)
            contentY = Math.max(0, top)
        else if (bottom > contentY + height)
            contentY = Math.min(Math.max(0, contentHeight - height), bottom - height)
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    ScrollBar.vertical: ScrollBarType {}
}
