import QtQuick

// On the signed-in home: how long the connection has been up, and the way
// to the connection details and the usage of the last days.
Column {
    id: entries
    property var account
    readonly property var flow: account.kyUsageFlow
    spacing: 10

    KyText {
        objectName: "homeConnectionClock"
        width: parent.width
        visible: entries.flow.kyCounting
        horizontalAlignment: Text.AlignHCenter
        color: root.kyMuted
        font.family: "Consolas"
        text: entries.flow.kyConnectionDurationText()
    }
    KyMenuChoice {
        objectName: "homeDetails"
        width: parent.width
        text: "连接详情"
        description: entries.flow.kyDetailsStatus()
        onClicked: root.kyOpenPage("details")
    }
    KyMenuChoice {
        objectName: "homeUsage"
        width: parent.width
        text: "使用统计"
        onClicked: root.kyOpenPage("usage")
    }
}
