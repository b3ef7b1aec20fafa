import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// An on/off setting with its title and an optional description.
Switch {
    id: root

    property bool isFocusable: true
    property string descriptionText

    hoverEnabled: true
    spacing: 12

    Keys.onPressed: (event) => FocusKeys.toggleKeys(FocusController, event, root)

    contentItem: ColumnLayout {
        spacing: 2

        ListItemTitleType {
            Layout.fillWidth: true
            leftPadding: root.indicator.width + root.spacing
            text: root.text
            textFormat: Text.PlainText
            maximumLineCount: 3
            elide: Text.ElideRight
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
        color: CorvelStyle.color.transparent
        radius: 8
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.transparent
    }
}
