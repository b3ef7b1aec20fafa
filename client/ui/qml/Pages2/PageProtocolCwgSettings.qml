import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolCwgSettings"

    PageBody {
        headerText: qsTr("CorvelWG settings")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: CwgConfigModel
            fields: [
                { role: "subnetAddress", header: qsTr("VPN address subnet") },
                { role: "port", header: qsTr("Port") },
                { role: "serverJunkPacketCount", header: qsTr("Junk packet count") }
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
