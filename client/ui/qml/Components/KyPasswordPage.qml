import QtQuick

// Changing the password while signed in; leaving the page clears it.
Column {
    id: page
    property var account
    objectName: "passwordPage"
    spacing: 10

    Component.onDestruction: {
        page.account.kyCurrentPasswordInput = ""
        page.account.kyNewPasswordInput = ""
        page.account.kyRepeatPasswordInput = ""
    }

    KyText {
        width: parent.width
        text: root.kyTr("修改密码")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyPasswordField {
        objectName: "passwordCurrent"
        width: parent.width
        text: page.account.kyCurrentPasswordInput
        placeholderText: root.kyTr("当前密码")
        onTextEdited: page.account.kyCurrentPasswordInput = text
    }
    KyPasswordField {
        objectName: "passwordNew"
        width: parent.width
        text: page.account.kyNewPasswordInput
        placeholderText: root.kyTr("新密码")
        onTextEdited: page.account.kyNewPasswordInput = text
    }
    KyPasswordField {
        objectName: "passwordRepeat"
        width: parent.width
        text: page.account.kyRepeatPasswordInput
        placeholderText: root.kyTr("再次输入新密码")
        onTextEdited: page.account.kyRepeatPasswordInput = text
    }
    KyStatusLines {
        width: parent.width
    }
    KyButton {
        objectName: "passwordSubmit"
        width: parent.width
        primary: true
        actionEnabled: !page.account.kyPasswordBusy && !root.kyConnectionActive
        visuallyUnavailable: !actionEnabled
        unavailableReason: root.kyConnectionActive ? "请先断开连接。" : ""
        text: "修改密码"
        onActivated: page.account.kyChangePassword()
    }
}
