import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// A choice shown as a card: header, body and footer texts in a frame that
// lights up when chosen.
RadioButton {
    id: root

    property bool isFocusable: true
    property string headerText
    property string bodyText
    property string footerText

    hoverEnabled: true
    padding: 16
    indicator: null

    Keys.onPressed: (event) => FocusKeys.checkKeys(FocusController, event, root)

    contentItem: ColumnLayout {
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

    background: Rectangle {
        radius: 16
        color: root.hovered ? CorvelStyle.color.translucentWhite : CorvelStyle.color.transparent
        border.width: root.checked || root.activeFocus ? 2 : 1
        border.color: root.checked || root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.charcoalGray
    }
}
