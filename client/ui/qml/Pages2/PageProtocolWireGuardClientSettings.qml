import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolWireGuardClientSettings"

    PageBody {
        headerText: qsTr("WireGuard connection settings")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: WireGuardConfigModel
            fields: [
                { role: "clientMtu", header: qsTr("MTU") }
            ]
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: InstallController.updateClientConfig(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, 0)
        }
    }
}
