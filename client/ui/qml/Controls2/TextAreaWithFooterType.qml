import QtQuick
import QtQuick.Layouts

// A text area with a row of image buttons below it (copy, clear...). The
// area and each button are reached by the keyboard in turn.
ColumnLayout {
    id: root

    property bool isFocusable: false
    readonly property alias textArea: area.textArea
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias readOnly: area.readOnly
    property string firstButtonImage
    property string firstButtonText
    property string secondButtonImage
    property string secondButtonText

    signal firstButtonClicked()
    signal secondButtonClicked()

    spacing: 8

    TextAreaType {
        id: area
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 4

        ImageButtonType {
            visible: root.firstButtonImage !== ""
            image: root.firstButtonImage
            text: root.firstButtonText
            onClicked: root.firstButtonClicked()
        }

        ImageButtonType {
            visible: root.secondButtonImage !== ""
            image: root.secondButtonImage
            text: root.secondButtonText
            onClicked: root.secondButtonClicked()
        }
    }
}
