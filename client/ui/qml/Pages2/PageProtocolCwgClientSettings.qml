import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolCwgClientSettings"

    PageBody {
        headerText: qsTr("CorvelWG connection settings")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: CwgConfigModel
            fields: [
                { role: "clientMtu", header: qsTr("MTU") },
                { role: "clientJunkPacketCount", header: qsTr("Junk packet count") },
                { role: "clientJunkPacketMinSize", header: qsTr("Junk packet minimum size") },
                { role: "clientJunkPacketMaxSize", header: qsTr("Junk packet maximum size") }
            ]
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: InstallController.updateClientConfig(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, 0)
        }
    }
}
