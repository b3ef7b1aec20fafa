import QtQuick
import QtQuick.Layouts

// The account's devices: each row with its status, renaming, removal and
// the check of a removal whose answer is not in yet.
Column {
    id: page
    property var account
    readonly property var flow: account.kyDeviceFlow
    // The device whose name is being edited; empty when none.
    property string renaming: ""
    property string renameText: ""
    objectName: "devicesPage"
    spacing: 10

    KyText {
        width: parent.width
        text: root.kyTr("我的设备")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    // Why a connection waits for this device's removal, among others.
    KyStatusLines {
        width: parent.width
    }
    KyText {
        objectName: "devicesError"
        width: parent.width
        visible: text.length > 0
        color: "#B3261E"
        text: root.kyTr(page.flow.kyError)
    }
    KyText {
        objectName: "devicesNotice"
        width: parent.width
        visible: text.length > 0
        color: root.kyMuted
        text: root.kyTr(page.flow.kyNotice)
    }
    KyText {
        objectName: "devicesEmpty"
        width: parent.width
        visible: page.flow.kyLoaded && page.flow.kyDevices.length === 0
        color: root.kyMuted
        text: root.kyTr("暂无设备，首次连接时会自动登记本机。")
    }
    Repeater {
        model: page.flow.kyDevices
        delegate: Column {
            id: row
            required property var modelData
            readonly property string deviceId: modelData.device_id
            width: page.width
            spacing: 4
            objectName: "deviceRow-" + deviceId

            KyText {
                width: parent.width
                font.weight: Font.DemiBold
                text: page.flow.kyRowLabel(row.modelData)
            }
            KyText {
                width: parent.width
                color: root.kyMuted
                font.pixelSize: 12
                text: root.kyIsolate(row.deviceId) + " \u00B7 " + page.flow.kyStatusWord(row.modelData) + " \u00B7 "
                      + page.flow.kyLastOnline(row.modelData)
            }
            RowLayout {
                width: parent.width
                visible: page.renaming === row.deviceId
                KyField {
                    objectName: "deviceRenameField"
                    Layout.fillWidth: true
                    maximumLength: 80
                    text: page.renameText
                    onTextEdited: page.renameText = text
                }
                KyButton {
                    text: "取消"
                    onActivated: page.renaming = ""
                }
                KyButton {
                    objectName: "deviceRenameSave"
                    primary: true
                    text: "保存"
                    actionEnabled: !page.flow.kyBusy
                    onActivated: if (page.flow.kyRenameDevice(row.deviceId, page.renameText)) page.renaming = ""
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                KyButton {
                    visible: page.account.kyCapability("device_rename") && !row.modelData.placeholder
                    text: "重命名"
                    actionEnabled: !page.flow.kyBusy
                    onActivated: {
                        page.renameText = page.flow.kyRowName(row.modelData)
                        page.renaming = row.deviceId
                    }
                }
                KyButton {
                    objectName: "deviceRemove"
                    visible: row.modelData.status === "active" || row.modelData.status === "disabled"
                    text: "Remove this device"
                    actionEnabled: page.flow.kyCanRemoveDevice(row.modelData)
                    visuallyUnavailable: !actionEnabled
                    onActivated: page.flow.kyConfirmRemoveDevice(row.deviceId, page.flow.kyRowLabel(row.modelData))
                }
                KyButton {
                    objectName: "deviceCheckRemoval"
                    visible: page.flow.kyReleaseRequestFor(row.deviceId).length > 0
                    text: "Check removal status"
                    actionEnabled: !page.flow.kyBusy
                    onActivated: page.flow.kyReleaseDevice(row.deviceId, true)
                }
            }
        }
    }
    KyButton {
        objectName: "devicesRefresh"
        width: parent.width
        text: "刷新列表"
        actionEnabled: !page.flow.kyBusy
        visuallyUnavailable: !actionEnabled
        onActivated: page.flow.kyLoadDevices()
    }
}
