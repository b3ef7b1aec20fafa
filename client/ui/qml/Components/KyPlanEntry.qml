import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The plan line of the home page: the plan and its end, marked when it
// needs renewing; it opens the plans.
// It reads the window's texts, fonts and colours from the window ("root")
// it is created in.
AbstractButton {
    id: kyPlanEntry
    property string detail: ""
    property bool attention: false
    signal activated()

    implicitHeight: Math.max(56, entryColumn.implicitHeight + 16)
    font.family: root.kyFontFamily
    background: Rectangle {
        radius: 14
        color: kyPlanEntry.hovered ? "#EEF4F3" : "#FFFFFF"
        border.color: kyPlanEntry.attention ? "#D98A1E" : root.kyLine
    }
    contentItem: RowLayout {
        spacing: 8
        Column {
            id: entryColumn
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Text {
                width: parent.width
                text: root.kyTr(kyPlanEntry.text)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.family: root.kyFontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: root.kyInk
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: kyPlanEntry.detail
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.family: root.kyFontFamily
                font.pixelSize: 12
                color: kyPlanEntry.attention ? "#A5620A" : root.kyMuted
            }
        }
        Text {
            Layout.rightMargin: 14
            // Forward: pointing the reading way, left where the layout mirrors.
            text: root.kyDirected("\u203A")
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: root.kyMuted
        }
    }
    onClicked: activated()
}
