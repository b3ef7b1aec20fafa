import QtQuick
import QtQuick.Controls.Basic
import "FocusKeys.js" as FocusKeys

// The page interface's list: the keyboard walks its header, rows and footer
// through the focus controller.
ListView {
    id: root

    property bool isFocusable: true

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBarType {}
    Keys.onPressed: (event) => FocusKeys.move(FocusController, event, false)
}
