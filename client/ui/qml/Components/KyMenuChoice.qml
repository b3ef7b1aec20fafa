import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
AbstractButton {
    id: kyMenuChoice
    property string description: ""
    implicitHeight: 56
    font.family: root.kyFontFamily
    background: Rectangle {
        radius: 12
        color: kyMenuChoice.hovered ? "#EEF4F3" : "#FFFFFF"
        border.color: root.kyLine
    }
    contentItem: Column {
        leftPadding: 14
        topPadding: 8
        Text {
            text: root.kyTr(kyMenuChoice.text)
            textFormat: Text.PlainText
            font.family: root.kyFontFamily
            font.pixelSize: 15
            color: root.kyInk
        }
        Text {
            text: root.kyTr(kyMenuChoice.description)
            textFormat: Text.PlainText
            font.family: root.kyFontFamily
            font.pixelSize: 12
            color: root.kyMuted
            visible: text.length > 0
        }
    }
}
