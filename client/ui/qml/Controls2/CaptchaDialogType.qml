import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Style 1.0
import "TextTypes"

// Asks for the text of a picture the backend sent. A moment after it
// opens, the keyboard stays inside it, starting in the answer field.
Popup {
    id: root

    property bool isFocusable: false
    property string captchaId
    property string imageBase64
    property string hint
    property int focusDelay: 200
    readonly property alias answerField: answerField
    property bool rootPushed: false

    signal solved(string captchaId, string solution)
    signal refreshRequested()

    anchors.centerIn: T.Overlay.overlay
    width: Math.min(340, T.Overlay.overlay ? T.Overlay.overlay.width - 40 : 340)
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        radius: 16
        color: CorvelStyle.color.onyxBlack
        border.color: CorvelStyle.color.slateGray
    }

    Timer {
        id: focusTimer
        interval: root.focusDelay
        onTriggered: {
            FocusController.pushRootObject(root)
            root.rootPushed = true
            FocusController.setFocusItem(answerField)
        }
    }

    onOpened: {
        answerField.textFieldText = ""
        focusTimer.restart()
    }
    onClosed: {
        focusTimer.stop()
        if (rootPushed)
            FocusController.dropRootObject(root)
        rootPushed = false
    }

    function submit() {
        const solution = answerField.textFieldText.trim()
        if (solution === "")
            return
        root.solved(root.captchaId, solution)
    }

    contentItem: ColumnLayout {
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Confirm you are human")
        }

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 240
            Layout.preferredHeight: 80
            fillMode: Image.PreserveAspectFit
            source: root.imageBase64 !== "" ? "data:image/png;base64," + root.imageBase64 : ""
        }

        SmallTextType {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.hint
            textFormat: Text.PlainText
            color: CorvelStyle.color.mutedGray
            maximumLineCount: 4
            elide: Text.ElideRight
        }

        TextFieldWithHeaderType {
            id: answerField
            Layout.fillWidth: true
            headerText: qsTr("Characters in the picture")
            maximumLength: 64
            onAccepted: root.submit()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            BasicButtonType {
                Layout.fillWidth: true
                text: qsTr("New picture")
                defaultColor: CorvelStyle.color.transparent
                hoveredColor: CorvelStyle.color.translucentWhite
                textColor: CorvelStyle.color.paleGray
                borderColor: CorvelStyle.color.charcoalGray
                borderWidth: 1
                onClicked: root.refreshRequested()
            }

            BasicButtonType {
                Layout.fillWidth: true
                text: qsTr("Send")
                enabled: answerField.textFieldText.trim() !== ""
                onClicked: root.submit()
            }
        }
    }
}
