import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The shell's popups, drawers and dialogs. None is seen in the first frame,
// so the window makes them after it, or when something needs one first. They
// read the window's texts, state and functions from the window ("root").
Item {
    readonly property var popups: ({
        errorPopup: errorPopup,
        notificationPopup: notificationPopup,
        notificationTimer: notificationTimer,
        captchaDialog: captchaDialog,
        passphraseDrawer: passphraseDrawer,
        questionDrawer: questionDrawer,
        subscriptionExpiredDrawer: subscriptionExpiredDrawer,
        unsupportedDrawer: unsupportedDrawer,
        confirmDialog: confirmDialog
    })
    readonly property bool anyOpen: errorPopup.visible || captchaDialog.visible || confirmDialog.visible
                                    || passphraseDrawer.visible || questionDrawer.visible
                                    || subscriptionExpiredDrawer.visible || unsupportedDrawer.visible
                                    || (fileDialogLoader.item ? fileDialogLoader.item.dialogVisible : false)

    Popup {
        id: errorPopup
        objectName: "errorPopup"
        x: 18
        y: 48
        width: root.width - 36
        padding: 12
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 12
            color: "#FDECEA"
            border.color: "#F3B8B2"
        }
        contentItem: RowLayout {
            KyText {
                objectName: "errorPopupText"
                Layout.fillWidth: true
                text: root.kyError
                color: root.kyDanger
                maximumLineCount: 6
                elide: Text.ElideRight
            }
            AbstractButton {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Accessible.name: root.kyTr("关闭")
                contentItem: Text {
                    text: "\u2715"
                    textFormat: Text.PlainText
                    color: root.kyDanger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: errorPopup.close()
            }
        }
    }

    Popup {
        id: notificationPopup
        objectName: "notificationPopup"
        property string text: ""
        x: 18
        y: root.height - height - 24
        width: root.width - 36
        padding: 12
        closePolicy: Popup.NoAutoClose
        background: Rectangle {
            radius: 12
            color: "#E4F4EE"
            border.color: "#A9D8C6"
        }
        contentItem: KyText {
            objectName: "notificationText"
            text: notificationPopup.text
            maximumLineCount: 4
            elide: Text.ElideRight
        }
    }

    Timer {
        id: notificationTimer
        interval: root.kyNotificationMs
        onTriggered: notificationPopup.close()
    }

    KyDialog {
        id: captchaDialog
        objectName: "captchaDialog"
        property string captchaId: ""
        property string imageBase64: ""
        property string hint: ""
        property alias answer: captchaField.text
        closePolicy: Popup.CloseOnEscape
        header: RowLayout {
            KyText {
                Layout.fillWidth: true
                padding: 18
                bottomPadding: 0
                text: root.kyTr("请输入图中的数字")
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            AbstractButton {
                objectName: "captchaClose"
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                Layout.rightMargin: 10
                Layout.topMargin: 10
                Accessible.name: root.kyTr("关闭")
                contentItem: Text {
                    text: "\u2715"
                    textFormat: Text.PlainText
                    color: root.kyMuted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                // Only closes: the pending request waits for the next captcha.
                onClicked: captchaDialog.close()
            }
        }
        contentItem: ColumnLayout {
            spacing: 10
            Image {
                objectName: "captchaImage"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 220
                Layout.preferredHeight: 80
                fillMode: Image.PreserveAspectFit
                cache: false
                // Only the picture the backend sent, read as PNG data.
                source: /^[A-Za-z0-9+\/=\s]+$/.test(captchaDialog.imageBase64)
                        ? "data:image/png;base64," + captchaDialog.imageBase64.replace(/\s/g, "") : ""
            }
            KyText {
                objectName: "captchaHint"
                Layout.fillWidth: true
                visible: text.length > 0
                text: captchaDialog.hint
                color: root.kyMuted
                horizontalAlignment: Text.AlignHCenter
            }
            KyField {
                id: captchaField
                objectName: "captchaField"
                Layout.fillWidth: true
                maximumLength: 6
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                placeholderText: root.kyTr("验证码")
                onAccepted: root.kySubmitCaptcha()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                KyButton {
                    objectName: "captchaRefresh"
                    Layout.fillWidth: true
                    text: "换一张"
                    onActivated: SubscriptionUiController.onRefreshCaptchaRequested()
                }
                KyButton {
                    objectName: "captchaSubmit"
                    Layout.fillWidth: true
                    primary: true
                    actionEnabled: root.kyCaptchaAnswer(captchaField.text).length > 0
                    visuallyUnavailable: !actionEnabled
                    text: "确定"
                    onActivated: root.kySubmitCaptcha()
                }
            }
        }
        onOpened: captchaField.forceActiveFocus()
    }

    Drawer {
        id: passphraseDrawer
        objectName: "passphraseDrawer"
        property bool saved: false
        edge: Qt.BottomEdge
        width: root.width
        height: root.height * 0.35
        onAboutToShow: {
            saved = false
            passphraseField.text = ""
            root.kyBusy = false
        }
        onClosed: {
            if (!saved)
                PageController.passphraseRequestDrawerClosed("")
        }
        background: Rectangle {
            color: "#FFFFFF"
            radius: 18
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 18
            spacing: 10
            KyText {
                Layout.fillWidth: true
                text: root.kyTr("请输入私钥密码")
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            KyPasswordField {
                id: passphraseField
                objectName: "passphraseField"
                Layout.fillWidth: true
            }
            KyButton {
                objectName: "passphraseSave"
                Layout.fillWidth: true
                primary: true
                text: "保存"
                onActivated: {
                    passphraseDrawer.saved = true
                    PageController.passphraseRequestDrawerClosed(passphraseField.text)
                    passphraseDrawer.close()
                }
            }
        }
    }

    KyQuestionDrawer {
        id: questionDrawer
        objectName: "questionDrawer"
        property var yesFunction: function() {}
        property var noFunction: function() {}
        property var closedFunction: function() {}
        onYesActivated: yesFunction()
        onNoActivated: noFunction()
        onClosed: {
            const closed = closedFunction
            closedFunction = function() {}
            closed()
        }
    }

    KyQuestionDrawer {
        id: subscriptionExpiredDrawer
        objectName: "subscriptionExpiredDrawer"
        headerText: root.kyTr("订阅已到期")
        descriptionText: root.kyTr("此服务器的订阅已到期，续订后即可继续连接。")
        yesText: "查看套餐"
        yesObjectName: "subscriptionRenew"
        noText: "关闭"
        onYesActivated: {
            close()
            root.kyOpenPlanPage()
        }
        onNoActivated: close()
    }

    KyQuestionDrawer {
        id: unsupportedDrawer
        objectName: "unsupportedDrawer"
        headerText: root.kyTr("此服务器的配置格式已不再支持")
        descriptionText: root.kyTr("请删除此服务器，然后重新导入新的配置。")
        yesText: "删除服务器"
        yesObjectName: "unsupportedRemove"
        noText: "取消"
        onYesActivated: root.kyRemoveUnsupportedServer()
        onNoActivated: close()
    }

    KyDialog {
        id: confirmDialog
        objectName: "confirmDialog"
        property string action: ""
        property string titleText: ""
        property string messageText: ""
        title: ""
        header: KyText {
            objectName: "confirmTitle"
            padding: 18
            bottomPadding: 0
            text: confirmDialog.titleText
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        contentItem: KyText {
            objectName: "confirmMessage"
            text: confirmDialog.messageText
            color: root.kyMuted
        }
        footer: RowLayout {
            spacing: 10
            KyButton {
                Layout.fillWidth: true
                Layout.margins: 12
                text: "取消"
                onActivated: confirmDialog.reject()
            }
            KyButton {
                objectName: "confirmAccept"
                Layout.fillWidth: true
                Layout.margins: 12
                primary: true
                text: "确定"
                onActivated: confirmDialog.accept()
            }
        }
        onAccepted: root.kyConfirmAccepted(action)
    }

    // Its own file: the dialogs module loads only with it.
    Loader {
        id: fileDialogLoader
        source: "KyFileDialog.qml"
    }
}
