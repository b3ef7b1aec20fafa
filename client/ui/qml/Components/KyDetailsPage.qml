import QtQuick
import QtQuick.Layouts

// The running connection: its status, location, node, protocol, routing
// and how long it has been up.
Column {
    id: page
    property var account
    property var locations
    readonly property var flow: account.kyUsageFlow
    objectName: "detailsPage"
    spacing: 10

    KyText {
        width: parent.width
        text: root.kyTr("连接详情")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyText {
        objectName: "detailsStatus"
        width: parent.width
        font.weight: Font.DemiBold
        text: page.flow.kyDetailsStatus()
    }
    Repeater {
        model: [
            [root.kyUiCopy("位置", "位置", "Location"), page.locations ? page.locations.kyHomeCountryLabel() : ""],
            [root.kyUiCopy("节点", "節點", "Node"), page.flow.kyNodeLabel()],
            [root.kyUiCopy("协议", "協定", "Protocol"), page.flow.kyProtocolLabel()],
            [root.kyUiCopy("分流", "分流", "Routing"), page.flow.kyRoutingLabel()],
            [root.kyUiCopy("时长", "時長", "Duration"), page.flow.kyDuration()]
        ]
        delegate: RowLayout {
            required property var modelData
            objectName: "detailsRow"
            width: page.width
            KyText {
                Layout.fillWidth: true
                text: modelData[0]
                color: root.kyMuted
            }
            KyText {
                objectName: "detailsValue"
                horizontalAlignment: Text.AlignRight
                text: modelData[1]
            }
        }
    }
}
