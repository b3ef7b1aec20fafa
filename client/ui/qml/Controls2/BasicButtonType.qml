import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// The page interface's push button: a filled rounded rectangle with a text
// and an optional image; Enter, Return and Space press it.
Button {
    id: root

    property bool isFocusable: true
    property color defaultColor: CorvelStyle.color.paleGray
    property color hoveredColor: CorvelStyle.color.lightGray
    property color pressedColor: CorvelStyle.color.mutedGray
    property color disabledColor: CorvelStyle.color.charcoalGray
    property color textColor: CorvelStyle.color.midnightBlack
    property color borderColor: CorvelStyle.color.transparent
    property int borderWidth: 0
    property string imageSource

    implicitHeight: 56
    hoverEnabled: true
    padding: 16

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    background: Rectangle {
        radius: 16
        color: !root.enabled ? root.disabledColor
                             : root.down ? root.pressedColor : root.hovered ? root.hoveredColor : root.defaultColor
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : root.borderColor
        border.width: root.activeFocus ? 2 : root.borderWidth
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8

            Image {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.imageSource !== ""
                source: root.imageSource
                sourceSize: Qt.size(20, 20)
            }

            ButtonTextType {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, root.availableWidth - (root.imageSource !== "" ? 28 : 0)))
                text: root.text
                textFormat: Text.PlainText
                color: root.textColor
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
    }
}
