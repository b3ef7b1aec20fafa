import QtQuick

// Deleting the account: the password and the confirmation box, or, once a
// request exists, only the check of its status. Leaving the page clears
// the password.
Column {
    id: page
    property var account
    readonly property var flow: account.kyDeletionFlow
    objectName: "deletionPage"
    spacing: 10

    Component.onDestruction: page.flow.kyPasswordInput = ""

    KyText {
        width: parent.width
        text: root.kyTr("Delete account")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyText {
        objectName: "deletionStatus"
        width: parent.width
        visible: text.length > 0
        text: root.kyTr(page.flow.kyStatus)
    }
    KyStatusLines {
        width: parent.width
    }
    Column {
        width: parent.width
        spacing: 10
        visible: !page.flow.kyHasOpenReceipt && page.account.kyAuthenticated
        KyPasswordField {
            objectName: "deletionPassword"
            width: parent.width
            text: page.flow.kyPasswordInput
            placeholderText: root.kyTr("当前密码")
            onTextEdited: page.flow.kyPasswordInput = text
        }
        KyCheckBox {
            objectName: "deletionConfirmed"
            width: parent.width
            text: root.kyTr("I confirm permanent account deletion.")
            checked: page.flow.kyConfirmed
            onToggled: page.flow.kyConfirmed = checked
        }
        KyButton {
            objectName: "deletionSubmit"
            width: parent.width
            primary: true
            text: "Delete account"
            actionEnabled: !page.flow.kyBusy && !page.account.kyDeletionPending
            visuallyUnavailable: !actionEnabled
            onActivated: page.flow.kyConfirmDeletion()
        }
    }
    KyButton {
        objectName: "deletionCheck"
        width: parent.width
        visible: page.flow.kyHasOpenReceipt
        text: "Check processing status"
        actionEnabled: !page.flow.kyBusy
        visuallyUnavailable: !actionEnabled
        onActivated: page.flow.kyCheckOnce()
    }
}
