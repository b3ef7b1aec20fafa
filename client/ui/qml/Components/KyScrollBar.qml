import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
ScrollBar {
    id: kyScrollBar
    contentItem: Rectangle {
        implicitWidth: 4
        radius: 2
        color: root.kyMuted
        opacity: kyScrollBar.active ? 0.7 : 0.25
    }
}
