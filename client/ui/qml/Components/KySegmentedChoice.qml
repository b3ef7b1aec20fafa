import QtQuick
import QtQuick.Controls

// A row of choices, one of them current; a choice emits chosen(value).
// It reads the window's texts, fonts and colours from the window ("root")
// it is created in.
Item {
    id: kySegments
    // [{ value, label, description }]
    property var options: []
    property string current: ""
    property bool busy: false
    signal chosen(string value)

    enabled: !busy
    implicitHeight: segmentRow.implicitHeight
    opacity: enabled ? 1 : 0.6
    Row {
        id: segmentRow
        width: parent.width
        spacing: 6
        Repeater {
            model: kySegments.options
            AbstractButton {
                id: segment
                required property var modelData
                objectName: "segment_" + modelData.value
                readonly property bool selected: kySegments.current === modelData.value
                width: (segmentRow.width - segmentRow.spacing * (kySegments.options.length - 1))
                       / Math.max(1, kySegments.options.length)
                implicitHeight: Math.max(44, segmentColumn.implicitHeight + 14)
                checkable: false
                // The labels keep clear of the card's border.
                leftPadding: 5
                rightPadding: 5
                Accessible.role: Accessible.RadioButton
                Accessible.checked: selected
                background: Rectangle {
                    radius: 12
                    color: segment.selected ? "#E2F1EF" : (segment.hovered ? "#EEF4F3" : "#FFFFFF")
                    border.color: segment.selected ? root.kyAccent : root.kyLine
                }
                contentItem: Column {
                    id: segmentColumn
                    topPadding: 7
                    Text {
                        id: segmentLabel
                        width: parent.width
                        text: segment.modelData.label
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: root.kyFontFamily
                        font.pixelSize: 14
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        color: segment.selected ? root.kyAccent : root.kyInk
                    }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        text: segment.modelData.description || ""
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 5
                        elide: Text.ElideRight
                        font.family: root.kyFontFamily
                        font.pixelSize: 11
                        color: root.kyMuted
                    }
                }
                ToolTip.visible: hovered && segmentLabel.truncated
                ToolTip.text: segment.modelData.label
                onClicked: kySegments.chosen(modelData.value)
            }
        }
    }
}
