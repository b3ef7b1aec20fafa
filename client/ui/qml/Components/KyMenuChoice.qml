import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
AbstractButton {
    id: kyMenuChoice
    property string description: ""
    implicitHeight: Math.max(56, choiceColumn.implicitHeight + 16)
    font.family: root.kyFontFamily
    background: Rectangle {
        radius: 12
        color: kyMenuChoice.hovered ? "#EEF4F3" : "#FFFFFF"
        border.color: root.kyLine
    }
    // The texts keep inside the card, on the side the layout reads from.
    contentItem: Item {
        Column {
            id: choiceColumn
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: root.kyTr(kyMenuChoice.text)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.family: root.kyFontFamily
                font.pixelSize: 15
                color: root.kyInk
            }
            Text {
                objectName: "menuChoiceDescription"
                width: parent.width
                text: root.kyTr(kyMenuChoice.description)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: root.kyFontFamily
                font.pixelSize: 12
                color: root.kyMuted
                visible: text.length > 0
            }
        }
    }
}
