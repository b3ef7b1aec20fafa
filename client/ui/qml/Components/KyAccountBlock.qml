import QtQuick
import QtQuick.Layouts

// The account block of the settings page: who is signed in, the kept
// session, password, recovery e-mail and sign-out.
Column {
    id: block
    property var account
    objectName: "settingsAccount"
    spacing: 8
    visible: account.kyAuthenticated

    KyText {
        objectName: "settingsAccountName"
        width: parent.width
        text: block.account.kyEmail.length > 0 ? block.account.kyEmail : block.account.kyAccountName
        font.weight: Font.DemiBold
    }
    KyText {
        width: parent.width
        visible: block.account.kyAccountCode.length > 0
        color: root.kyMuted
        font.pixelSize: 12
        text: root.kyTr("账号编码：") + root.kyIsolate(block.account.kyAccountCode)
    }
    RowLayout {
        width: parent.width
        KyText {
            Layout.fillWidth: true
            text: root.kyTr("保持登录")
        }
        KySwitch {
            objectName: "settingsKeepSession"
            checked: block.account.kyKeepSession
            onToggled: {
                block.account.kySetKeepSession(checked)
                checked = Qt.binding(function() { return block.account.kyKeepSession })
            }
        }
    }
    KyMenuChoice {
        objectName: "settingsPassword"
        width: parent.width
        visible: block.account.kyCapability("password_change")
        text: "修改密码"
        onClicked: root.kyOpenPage("password")
    }
    KyMenuChoice {
        objectName: "settingsRecoveryEmail"
        width: parent.width
        visible: block.account.kyEmail.length === 0 && !block.account.kyDeletionPending
        text: "绑定找回邮箱"
        onClicked: block.account.kyOpenEmailBinding()
    }
    KyMenuChoice {
        objectName: "settingsDevices"
        width: parent.width
        text: "我的设备"
        onClicked: {
            root.kyOpenPage("devices")
            block.account.kyDeviceFlow.kyLoadDevices()
        }
    }
    KyMenuChoice {
        objectName: "settingsDeleteAccount"
        width: parent.width
        text: "Delete account"
        onClicked: block.account.kyDeletionFlow.kyOpenWindowsDeletion()
    }
    KyMenuChoice {
        objectName: "settingsLogout"
        width: parent.width
        text: "退出登录"
        onClicked: block.account.kyConfirmLogout()
    }
}
