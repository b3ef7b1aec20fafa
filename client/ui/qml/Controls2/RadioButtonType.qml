import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// One choice of several, stacked in a column: title and optional description.
RadioButton {
    id: root

    property bool isFocusable: true
    property string descriptionText

    hoverEnabled: true
    spacing: 12

    Keys.onPressed: (event) => FocusKeys.checkKeys(FocusController, event, root)

    contentItem: ColumnLayout {
        spacing: 2

        ListItemTitleType {
            Layout.fillWidth: true
            leftPadding: root.indicator.width + root.spacing
            text: root.text
            textFormat: Text.PlainText
            maximumLineCount: 3
            elide: Text.ElideRight
            color: root.checked ? CorvelStyle.color.goldenApricot : CorvelStyle.color.paleGray
        }

        CaptionTextType {
            Layout.fillWidth: true
            leftPadding: root.indicator.width + root.spacing
            visible: text !== ""
            text: root.descriptionText
            textFormat: Text.PlainText
            color: CorvelStyle.color.mutedGray
            maximumLineCount: 4
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        color: root.hovered ? CorvelStyle.color.translucentWhite : CorvelStyle.color.transparent
        radius: 8
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.transparent
    }
}
