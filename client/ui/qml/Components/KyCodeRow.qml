import QtQuick
import QtQuick.Layouts

// An e-mail code field with its request button, the request's reference and
// the seconds left. It reads the window's texts from the window ("root").
Column {
    id: codeRow
    property var challenge: ({ id: "", reference: "", expires: 0 })
    property real now: 0
    property real resendAt: 0
    property bool busy: false
    property alias code: codeField.text
    property string fieldName: "codeField"
    property string buttonName: "codeRequest"
    signal edited(string text)
    signal requested()

    readonly property int secondsLeft: Math.max(0, Math.ceil((challenge.expires - now) / 1000))
    readonly property int resendSeconds: Math.max(0, Math.ceil((resendAt - now) / 1000))
    spacing: 6

    RowLayout {
        width: parent.width
        spacing: 8
        KyField {
            id: codeField
            objectName: codeRow.fieldName
            Layout.fillWidth: true
            maximumLength: 32
            inputMethodHints: Qt.ImhDigitsOnly
            placeholderText: root.kyTr("六位验证码")
            onTextEdited: codeRow.edited(text)
        }
        KyButton {
            objectName: codeRow.buttonName
            actionEnabled: !codeRow.busy && codeRow.resendSeconds === 0
            visuallyUnavailable: !actionEnabled
            text: codeRow.resendSeconds > 0 ? root.kyTimeAmounts([[codeRow.resendSeconds, "seconds"]]) : "获取验证码"
            onActivated: codeRow.requested()
        }
    }
    KyText {
        objectName: codeRow.fieldName + "Reference"
        width: parent.width
        visible: codeRow.challenge.id.length > 0
        color: root.kyMuted
        font.pixelSize: 12
        text: root.kyTr("申请编号：") + root.kyIsolate(codeRow.challenge.reference) + " · "
              + (codeRow.secondsLeft > 0 ? root.kyTimeAmounts([[codeRow.secondsLeft, "seconds"]])
                                         : root.kyTr("Expired; request a new code"))
    }
}
