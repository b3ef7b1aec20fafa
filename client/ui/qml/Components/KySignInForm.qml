import QtQuick
import QtQuick.Layouts

// Home while signed out: sign-in and both registrations, the code request,
// "保持登录" and the restore retry. It edits the account script's fields.
Column {
    id: form
    property var account
    readonly property bool register: account.kyRegisterMode
    readonly property bool byEmail: account.kyRegistrationMethod !== "account"
    spacing: 10

    KyText {
        width: parent.width
        text: root.kyTr(form.register ? "注册账号" : "登录")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KySegmentedChoice {
        objectName: "signInMode"
        width: parent.width
        options: [{ value: "login", label: root.kyTr("登录") }, { value: "email", label: root.kyTr("邮箱注册") },
                  { value: "account", label: root.kyTr("账号名注册") }]
        current: !form.register ? "login" : (form.byEmail ? "email" : "account")
        busy: form.account.kyLoginBusy
        onChosen: (value) => {
            form.account.kyRegisterMode = value !== "login"
            if (value !== "login")
                form.account.kyRegistrationMethod = value
        }
    }
    KyField {
        objectName: "signInIdentifier"
        width: parent.width
        text: form.account.kyLoginInput
        placeholderText: root.kyTr(!form.register ? "邮箱、账号名或账号编码" : (form.byEmail ? "邮箱" : "账号名"))
        onTextEdited: form.account.kyLoginInput = text
    }
    KyPasswordField {
        objectName: "signInPassword"
        width: parent.width
        text: form.account.kyPasswordInput
        placeholderText: root.kyTr("密码")
        onTextEdited: form.account.kyPasswordInput = text
        onAccepted: if (!form.register) form.account.kyLogin(false)
    }
    KyPasswordField {
        objectName: "signInConfirmation"
        width: parent.width
        visible: form.register
        text: form.account.kyConfirmInput
        placeholderText: root.kyTr("再次输入密码")
        onTextEdited: form.account.kyConfirmInput = text
    }
    KyCodeRow {
        width: parent.width
        visible: form.register && form.byEmail
        fieldName: "signInCode"
        buttonName: "signInCodeRequest"
        challenge: form.account.kyRegisterChallenge
        now: form.account.kyClockNow
        resendAt: form.account.kyRegisterResendAt
        busy: form.account.kyEmailCodeBusy
        code: form.account.kyCodeInput
        onEdited: (text) => form.account.kyCodeInput = text
        onRequested: form.account.kySendEmailCode()
    }
    KyCheckBox {
        objectName: "signInKeepSession"
        width: parent.width
        text: root.kyTr("保持登录")
        checked: form.account.kyKeepSession
        onToggled: {
            form.account.kySetKeepSession(checked)
            checked = Qt.binding(function() { return form.account.kyKeepSession })
        }
    }
    KyButton {
        objectName: "signInSubmit"
        width: parent.width
        primary: true
        actionEnabled: !form.account.kyLoginBusy
        visuallyUnavailable: !actionEnabled
        text: form.register ? "注册" : "登录"
        onActivated: form.account.kyLogin(form.register)
    }
    KyButton {
        objectName: "signInRestoreRetry"
        width: parent.width
        visible: form.account.kyRestoreRetry
        actionEnabled: !form.account.kyLoginBusy
        text: "重试恢复登录"
        onActivated: form.account.kyRestoreSession()
    }
    KyMenuChoice {
        objectName: "signInDeletionStatus"
        width: parent.width
        visible: form.account.kyDeletionFlow.kyAnyOpenReceipt
        text: "Check processing status"
        onClicked: form.account.kyDeletionFlow.kyCheckProcessingStatus()
    }
    KyMenuChoice {
        objectName: "signInForgotPassword"
        width: parent.width
        visible: !form.register
        text: "忘记密码？"
        onClicked: form.account.kyOpenPasswordRecovery()
    }
}
