import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
AbstractButton {
    id: kyChoice
    property bool selected: false
    implicitHeight: Math.max(48, choiceLabel.implicitHeight + 16)
    // A label that still does not fit shows whole as a tool tip.
    ToolTip.visible: hovered && choiceLabel.truncated
    ToolTip.text: text
    font.family: root.kyFontFamily
    leftPadding: 12
    rightPadding: 12
    background: Rectangle {
        radius: 12
        color: kyChoice.selected ? "#E2F1EF" : (kyChoice.hovered ? "#EEF4F3" : "transparent")
    }
    contentItem: RowLayout {
        Text {
            id: choiceLabel
            Layout.fillWidth: true
            text: kyChoice.text
            textFormat: Text.PlainText
            font: kyChoice.font
            color: root.kyInk
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Text {
            text: kyChoice.selected ? "\u2713" : ""
            textFormat: Text.PlainText
            color: root.kyAccent
            font.pixelSize: 16
        }
    }
}
