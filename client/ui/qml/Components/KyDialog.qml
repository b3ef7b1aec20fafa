import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
Dialog {
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(root.width - 48, 340)
    font.family: root.kyFontFamily
    Overlay.modal: Rectangle {
        color: "#40000000"
        radius: root.kyRadius
    }
    background: Rectangle {
        radius: 18
        color: "#FFFFFF"
        border.color: root.kyLine
    }
}
