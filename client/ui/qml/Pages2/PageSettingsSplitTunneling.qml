import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsSplitTunneling"

    function importSites() {
        const fileName = SystemController.getFileName(qsTr("Open"), qsTr("Sites files (*.json)"))
        if (fileName !== "")
            IpSplitTunnelingController.importSites(fileName, false)
    }

    function exportSites() {
        const fileName = SystemController.getFileName(qsTr("Save"), qsTr("Sites files (*.json)"), "sites.json", true, ".json")
        if (fileName !== "")
            IpSplitTunnelingController.exportSites(fileName)
    }

    Connections {
        target: IpSplitTunnelingController
        function onFinished(message) { PageController.showNotificationMessage(message) }
        function onErrorOccurred(errorMessage) { PageController.showErrorMessage(errorMessage) }
    }

    PageBody {
        headerText: qsTr("Split tunnelling by site")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Split tunnelling by site")
            checked: IpSplitTunnelingController.isSplitTunnelingEnabled
            onToggled: IpSplitTunnelingController.toggleSplitTunneling(checked)
        }

        TextFieldWithHeaderType {
            id: site
            Layout.fillWidth: true
            headerText: qsTr("Site or IP address")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("example.com")
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Add")
            onClicked: IpSplitTunnelingController.addSite(site.textFieldText)
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: IpSplitTunnelingModel
            textRole: "url"
            descriptionRole: "ip"
            onActivated: (index, row) => IpSplitTunnelingController.removeSite(index)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Import a list of sites")
            onClicked: root.importSites()
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save the list of sites")
            onClicked: root.exportSites()
        }
    }
}
