import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// A row of a settings list: title, description, images on either side; the
// whole row is the button.
ItemDelegate {
    id: root

    property bool isFocusable: true
    property string descriptionText
    property string leftImageSource
    property string rightImageSource: "qrc:/images/controls/arrow-right.svg"
    property color textColor: CorvelStyle.color.paleGray

    hoverEnabled: true
    padding: 16

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    contentItem: RowLayout {
        spacing: 12

        Image {
            visible: root.leftImageSource !== ""
            source: root.leftImageSource
            sourceSize: Qt.size(24, 24)
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ListItemTitleType {
                Layout.fillWidth: true
                text: root.text
                textFormat: Text.PlainText
                color: root.textColor
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            CaptionTextType {
                Layout.fillWidth: true
                visible: text !== ""
                text: root.descriptionText
                textFormat: Text.PlainText
                color: CorvelStyle.color.mutedGray
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        Image {
            visible: root.rightImageSource !== ""
            source: root.rightImageSource
            sourceSize: Qt.size(24, 24)
        }
    }

    background: Rectangle {
        radius: 12
        color: root.hovered || root.down ? CorvelStyle.color.translucentWhite : CorvelStyle.color.transparent
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.transparent
    }
}
