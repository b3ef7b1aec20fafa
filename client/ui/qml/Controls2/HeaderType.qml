import QtQuick
import QtQuick.Layouts
import Style 1.0
import "TextTypes"

// A page's title and description, with an optional action button beside
// the title.
ColumnLayout {
    id: root

    property bool isFocusable: false
    property string headerText
    property string descriptionText
    property string actionButtonImage
    property string actionButtonText
    readonly property alias actionButton: actionButton

    signal actionClicked()

    spacing: 8

    RowLayout {
        Layout.fillWidth: true

        Header1TextType {
            Layout.fillWidth: true
            text: root.headerText
            textFormat: Text.PlainText
            maximumLineCount: 3
            elide: Text.ElideRight
        }

        ImageButtonType {
            id: actionButton
            visible: root.actionButtonImage !== ""
            image: root.actionButtonImage
            text: root.actionButtonText
            onClicked: root.actionClicked()
        }
    }

    ParagraphTextType {
        Layout.fillWidth: true
        visible: text !== ""
        text: root.descriptionText
        textFormat: Text.PlainText
        color: CorvelStyle.color.mutedGray
        maximumLineCount: 10
        elide: Text.ElideRight
    }
}
