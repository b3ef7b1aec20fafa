import QtQuick

// Linking a recovery e-mail to an account that has none.
Column {
    id: page
    property var account
    objectName: "emailPage"
    spacing: 10

    KyText {
        width: parent.width
        text: root.kyTr("绑定找回邮箱")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyField {
        objectName: "bindingEmail"
        width: parent.width
        text: page.account.kyBindingEmailInput
        placeholderText: root.kyTr("邮箱")
        onTextEdited: page.account.kyBindingEmailInput = text
    }
    KyCodeRow {
        width: parent.width
        fieldName: "bindingCode"
        buttonName: "bindingCodeRequest"
        challenge: page.account.kyBindingChallenge
        now: page.account.kyClockNow
        resendAt: page.account.kyBindingResendAt
        busy: page.account.kyBindingBusy
        code: page.account.kyBindingCodeInput
        onEdited: (text) => page.account.kyBindingCodeInput = text
        onRequested: page.account.kySendBindingCode()
    }
    KyStatusLines {
        width: parent.width
    }
    KyButton {
        objectName: "bindingSubmit"
        width: parent.width
        primary: true
        actionEnabled: !page.account.kyBindingBusy
        text: "确认绑定"
        onActivated: page.account.kyConfirmBinding()
    }
}
