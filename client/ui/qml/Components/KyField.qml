import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
TextField {
    id: kyField
    implicitHeight: 48
    font.family: root.kyFontFamily
    font.pixelSize: 14
    color: root.kyInk
    // Typed text reads left to right in every language.
    LayoutMirroring.enabled: false
    horizontalAlignment: Text.AlignLeft
    background: Rectangle {
        radius: 10
        color: "#FFFFFF"
        border.width: kyField.activeFocus ? 2 : 1
        border.color: kyField.activeFocus ? "#087E7A" : root.kyLine
    }
}
