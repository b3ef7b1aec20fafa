import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"

// A new name for a server; an empty name is not offered.
DrawerType2 {
    id: root

    property string serverName
    readonly property alias nameField: nameField

    signal renamed(string name)

    heightFraction: 0.4

    onAboutToShow: nameField.textFieldText = serverName

    function save() {
        const name = nameField.textFieldText.trim()
        if (name === "")
            return
        root.close()
        root.renamed(name)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Server name")
        }

        TextFieldWithHeaderType {
            id: nameField
            Layout.fillWidth: true
            maximumLength: 64
            onAccepted: root.save()
        }

        Item {
            Layout.fillHeight: true
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            enabled: nameField.textFieldText.trim() !== ""
            onClicked: root.save()
        }
    }
}
