import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolXrayFlowSettings"

    PageBody {
        headerText: qsTr("Flow")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: XrayConfigModel
            fields: [
                { role: "flow", header: qsTr("Flow") }
            ]
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: InstallController.updateServerConfig(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, 0)
        }
    }
}
