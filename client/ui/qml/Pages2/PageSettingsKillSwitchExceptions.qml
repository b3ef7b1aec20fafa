import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsKillSwitchExceptions"

    function importList() {
        const fileName = SystemController.getFileName(qsTr("Open"), qsTr("DNS files (*.json)"))
        if (fileName !== "")
            AllowedDnsController.importDns(fileName, false)
    }

    function exportList() {
        const fileName = SystemController.getFileName(qsTr("Save"), qsTr("DNS files (*.json)"), "dns.json", true, ".json")
        if (fileName !== "")
            AllowedDnsController.exportDns(fileName)
    }

    Connections {
        target: AllowedDnsController
        function onFinished(message) { PageController.showNotificationMessage(message) }
        function onErrorOccurred(errorMessage) { PageController.showErrorMessage(errorMessage) }
    }

    PageBody {
        headerText: qsTr("DNS exceptions")
        descriptionText: qsTr("Addresses the kill switch lets through.")

        TextFieldWithHeaderType {
            id: dnsAddress
            Layout.fillWidth: true
            headerText: qsTr("IP address")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("1.1.1.1")
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Add")
            onClicked: AllowedDnsController.addDns(dnsAddress.textFieldText)
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: AllowedDnsModel
            textRole: "ip"
            onActivated: (index, row) => AllowedDnsController.removeDns(index)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Import a list")
            onClicked: root.importList()
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save the list")
            onClicked: root.exportList()
        }
    }
}
