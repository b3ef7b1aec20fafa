import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolXraySecuritySettings"

    PageBody {
        headerText: qsTr("Security")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: XrayConfigModel
            fields: [
                { role: "security", header: qsTr("Security") },
                { role: "sni", header: qsTr("Server name") }
            ]
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: InstallController.updateServerConfig(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, 0)
        }
    }
}
