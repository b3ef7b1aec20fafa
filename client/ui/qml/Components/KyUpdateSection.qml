import QtQuick

// The settings page's update button and the status line under it, over the
// window's update flow (KyUpdate).
Column {
    id: section

    property var flow: null

    spacing: 6

    KyButton {
        objectName: "settingsUpdateButton"
        width: parent.width
        text: section.flow ? section.flow.kyButtonText : ""
        actionEnabled: section.flow !== null && section.flow.kyButtonEnabled
        visuallyUnavailable: !actionEnabled
        onActivated: section.flow.kyButtonPressed()
    }

    KyText {
        objectName: "settingsUpdateStatus"
        width: parent.width
        visible: section.flow !== null && section.flow.kyStatusLineVisible
        text: section.flow ? section.flow.kyCurrentText : ""
        color: section.flow && section.flow.kyStatusLineError ? root.kyDanger : root.kyMuted
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
    }
}
