import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// A card that leads somewhere: an image on the left, texts, an arrow or
// image on the right.
Button {
    id: root

    property bool isFocusable: true
    property string headerText
    property string bodyText
    property string footerText
    property string leftImageSource
    property string rightImageSource: "qrc:/images/controls/arrow-right.svg"

    hoverEnabled: true
    padding: 16

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    contentItem: RowLayout {
        spacing: 12

        Image {
            visible: root.leftImageSource !== ""
            source: root.leftImageSource
            sourceSize: Qt.size(32, 32)
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            ListItemTitleType {
                Layout.fillWidth: true
                text: root.headerText
                textFormat: Text.PlainText
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            SmallTextType {
                Layout.fillWidth: true
                visible: text !== ""
                text: root.bodyText
                textFormat: Text.PlainText
                color: CorvelStyle.color.mutedGray
                maximumLineCount: 6
                elide: Text.ElideRight
            }

            CaptionTextType {
                Layout.fillWidth: true
                visible: text !== ""
                text: root.footerText
                textFormat: Text.PlainText
                color: CorvelStyle.color.goldenApricot
                maximumLineCount: 2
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
        radius: 16
        color: root.hovered ? CorvelStyle.color.translucentWhite : CorvelStyle.color.onyxBlack
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.slateGray
    }
}
