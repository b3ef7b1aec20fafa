import QtQuick
import QtQuick.Layouts

// How long this computer was connected on each of the last seven days, one
// bar per day scaled to that day's own length.
Column {
    id: page
    property var account
    readonly property var flow: account.kyUsageFlow
    objectName: "usagePage"
    spacing: 10

    Component.onCompleted: flow.kyUsagePageShown = true
    Component.onDestruction: flow.kyUsagePageShown = false

    KyText {
        width: parent.width
        text: root.kyTr("使用统计")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyText {
        width: parent.width
        text: root.kyUiCopy("本机近 7 天连接时长", "本機近 7 天連線時長", "Last 7 days on this computer")
        color: root.kyMuted
    }
    Repeater {
        model: page.flow.kyUsageRows
        delegate: RowLayout {
            id: row
            required property var modelData
            objectName: "usageRow"
            width: page.width
            spacing: 10
            KyText {
                Layout.preferredWidth: 44
                text: root.kyDigits(row.modelData.label)
                color: root.kyMuted
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 10
                radius: 5
                color: "#E2EBEA"
                Rectangle {
                    objectName: "usageBar"
                    width: parent.width * page.flow.kyUsageFraction(row.modelData.seconds, row.modelData.daySeconds)
                    height: parent.height
                    radius: 5
                    color: root.kyAccent
                }
            }
            KyText {
                Layout.preferredWidth: 96
                horizontalAlignment: Text.AlignRight
                text: page.flow.kyUsageLabel(row.modelData.seconds)
            }
        }
    }
    KyText {
        width: parent.width
        color: root.kyMuted
        font.pixelSize: 12
        text: root.kyUiCopy("仅统计这台电脑成功连接的时长，不包含其他设备；系统强制终止时最后一分钟可能未记入。",
                            "僅統計這台電腦成功連線的時長，不包含其他裝置；系統強制終止時最後一分鐘可能未記入。",
                            "Only successful connections of this computer are counted, not other devices; the last minute may be missing if the system ends the app.")
    }
}
