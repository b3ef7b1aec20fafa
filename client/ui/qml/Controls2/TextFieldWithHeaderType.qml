import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// A one-line entry with its header above and its error below; the focus
// given to the whole goes to the entry.
FocusScope {
    id: root

    property bool isFocusable: true
    property string headerText
    property string errorText
    property bool textFieldEditable: true
    property bool hideContent: false
    readonly property alias textField: textField
    property alias textFieldText: textField.text
    property alias textFieldPlaceholderText: textField.placeholderText
    property alias maximumLength: textField.maximumLength
    property alias validator: textField.validator

    signal editingFinished()
    signal accepted()

    implicitWidth: 300
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        LabelTextType {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.headerText
            textFormat: Text.PlainText
            color: CorvelStyle.color.mutedGray
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        TextField {
            id: textField
            objectName: "textField"
            focus: true
            Layout.fillWidth: true
            readOnly: !root.textFieldEditable
            echoMode: root.hideContent ? TextInput.Password : TextInput.Normal
            color: CorvelStyle.color.paleGray
            placeholderTextColor: CorvelStyle.color.charcoalGray
            selectionColor: CorvelStyle.color.translucentGoldenApricot
            selectByMouse: true
            font.family: CorvelStyle.fontFamily
            font.pixelSize: 16
            Keys.onPressed: (event) => FocusKeys.move(FocusController, event, false)
            onEditingFinished: root.editingFinished()
            onAccepted: root.accepted()

            background: Rectangle {
                implicitHeight: 48
                radius: 12
                color: CorvelStyle.color.onyxBlack
                border.color: root.errorText !== "" ? CorvelStyle.color.vibrantRed
                                                    : textField.activeFocus ? CorvelStyle.color.goldenApricot
                                                                            : CorvelStyle.color.slateGray
            }
        }

        SmallTextType {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.errorText
            textFormat: Text.PlainText
            color: CorvelStyle.color.vibrantRed
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
}
