import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The update dialog: created while the window's update flow (KyUpdate) has
// it open; closing it by any way is "Later".
KyDialog {
    id: dialog

    property var flow: null

    objectName: "updateDialog"
    closePolicy: Popup.CloseOnEscape
    header: KyText {
        padding: 18
        bottomPadding: 0
        text: dialog.flow ? dialog.flow.kyDialogTitle : ""
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    contentItem: Column {
        spacing: 8
        KyText {
            objectName: "updateDialogVersion"
            width: parent.width
            text: dialog.flow ? dialog.flow.kyDialogVersion : ""
            font.weight: Font.DemiBold
        }
        KyText {
            objectName: "updateDialogText"
            width: parent.width
            text: dialog.flow ? dialog.flow.kyDialogText : ""
            color: root.kyMuted
        }
    }
    footer: RowLayout {
        spacing: 10
        KyButton {
            objectName: "updateDialogLater"
            Layout.fillWidth: true
            Layout.margins: 12
            text: dialog.flow ? dialog.flow.kyLaterText : ""
            onActivated: dialog.close()
        }
        KyButton {
            objectName: "updateDialogProceed"
            Layout.fillWidth: true
            Layout.margins: 12
            primary: true
            text: dialog.flow ? dialog.flow.kyProceedText : ""
            actionEnabled: dialog.flow !== null && dialog.flow.kyProceedEnabled
            visuallyUnavailable: !actionEnabled
            onActivated: dialog.flow.kyProceed()
        }
    }
    Component.onCompleted: open()
    onClosed: if (flow) flow.kyLater()
}
