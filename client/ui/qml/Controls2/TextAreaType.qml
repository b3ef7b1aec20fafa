import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "FocusKeys.js" as FocusKeys

// A text of several lines, scrolling inside its frame; Tab leaves it rather
// than inserting a tab.
ScrollView {
    id: root

    property bool isFocusable: true
    readonly property alias textArea: textArea
    property alias text: textArea.text
    property alias placeholderText: textArea.placeholderText
    property alias readOnly: textArea.readOnly

    implicitHeight: 120
    clip: true

    onActiveFocusChanged: if (activeFocus) textArea.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: CorvelStyle.color.onyxBlack
        border.color: textArea.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.slateGray
    }

    TextArea {
        id: textArea
        objectName: "textArea"
        color: CorvelStyle.color.paleGray
        placeholderTextColor: CorvelStyle.color.charcoalGray
        selectionColor: CorvelStyle.color.translucentGoldenApricot
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.family: CorvelStyle.fontFamily
        font.pixelSize: 16
        background: null
        Keys.onPressed: (event) => FocusKeys.move(FocusController, event, false)
    }
}
