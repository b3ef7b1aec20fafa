import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
KyField {
    id: kyPasswordField
    property bool revealed: false
    echoMode: revealed ? TextInput.Normal : TextInput.Password
    rightPadding: 44
    onVisibleChanged: if (!visible) revealed = false
    onEnabledChanged: if (!enabled) revealed = false
    // The window raises this when the page changes or it loses activation.
    readonly property int hideSerial: root.kyPasswordHideSerial !== undefined ? root.kyPasswordHideSerial : 0
    onHideSerialChanged: revealed = false
    AbstractButton {
        // On the side the padding keeps free: the field reads left to right.
        LayoutMirroring.enabled: false
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        focusPolicy: Qt.NoFocus
        contentItem: Text {
            text: kyPasswordField.revealed ? "\u25C9" : "\u25CE"
            textFormat: Text.PlainText
            color: root.kyMuted
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: kyPasswordField.revealed = !kyPasswordField.revealed
    }
}
