import QtQuick
import QtQuick.Layouts
import Style 1.0
import "../Controls2"

// The entry below the split-tunnelling site list: a site or address to add.
Rectangle {
    id: root

    property bool isFocusable: false
    readonly property alias siteField: siteField

    signal siteAdded(string site)

    function add() {
        const site = siteField.textFieldText.trim()
        if (site === "")
            return
        root.siteAdded(site)
        siteField.textFieldText = ""
    }

    implicitWidth: 340
    implicitHeight: row.implicitHeight + 24
    color: CorvelStyle.color.midnightBlack

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        TextFieldWithHeaderType {
            id: siteField
            Layout.fillWidth: true
            textFieldPlaceholderText: qsTr("Site or IP address")
            maximumLength: 253
            onAccepted: root.add()
        }

        ImageButtonType {
            image: "qrc:/images/controls/plus.svg"
            text: qsTr("Add")
            enabled: siteField.textFieldText.trim() !== ""
            onClicked: root.add()
        }
    }
}
