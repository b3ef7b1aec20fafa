import QtQuick

// Password recovery by an e-mail code, while signed out.
Column {
    id: page
    property var account
    objectName: "recoveryPage"
    spacing: 10

    KyText {
        width: parent.width
        text: root.kyTr("找回密码")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyField {
        objectName: "recoveryEmail"
        width: parent.width
        text: page.account.kyRecoveryEmailInput
        placeholderText: root.kyTr("邮箱")
        onTextEdited: page.account.kyRecoveryEmailInput = text
    }
    KyCodeRow {
        width: parent.width
        fieldName: "recoveryCode"
        buttonName: "recoveryCodeRequest"
        challenge: page.account.kyRecoveryChallenge
        now: page.account.kyClockNow
        resendAt: page.account.kyRecoveryResendAt
        busy: page.account.kyRecoveryBusy
        code: page.account.kyRecoveryCodeInput
        onEdited: (text) => page.account.kyRecoveryCodeInput = text
        onRequested: page.account.kySendRecoveryCode()
    }
    KyPasswordField {
        objectName: "recoveryPassword"
        width: parent.width
        text: page.account.kyRecoveryPasswordInput
        placeholderText: root.kyTr("新密码")
        onTextEdited: page.account.kyRecoveryPasswordInput = text
    }
    KyPasswordField {
        objectName: "recoveryConfirmation"
        width: parent.width
        text: page.account.kyRecoveryConfirmInput
        placeholderText: root.kyTr("再次输入新密码")
        onTextEdited: page.account.kyRecoveryConfirmInput = text
    }
    KyStatusLines {
        width: parent.width
    }
    KyButton {
        objectName: "recoverySubmit"
        width: parent.width
        primary: true
        actionEnabled: !page.account.kyRecoveryBusy
        text: "重设密码"
        onActivated: page.account.kyResetPassword()
    }
}
