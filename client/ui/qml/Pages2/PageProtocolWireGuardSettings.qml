import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolWireGuardSettings"

    PageBody {
        headerText: qsTr("WireGuard settings")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: WireGuardConfigModel
            fields: [
                { role: "subnetAddress", header: qsTr("VPN address subnet") },
                { role: "port", header: qsTr("Port") },
                { role: "serverMtu", header: qsTr("MTU") }
            ]
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: InstallController.updateServerConfig(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, 0)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Remove the protocol")
            onClicked: InstallController.removeContainer(ServersUiController.processedServerId, ServersUiController.processedContainerIndex)
        }
    }
}
