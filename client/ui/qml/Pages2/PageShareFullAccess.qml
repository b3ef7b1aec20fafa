import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Sharing access to the processed server.
PageType {
    id: root

    objectName: "pageShareFullAccess"

    PageBody {
        headerText: qsTr("Full access to the server")
        descriptionText: qsTr("Whoever has it can change and remove the server.")

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Share")
            onClicked: ExportController.generateFullAccessConfig(ServersUiController.processedServerId)
        }

        TextAreaType {
            id: fullAccessKey
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            text: ExportController.config
            placeholderText: qsTr("Key")
            readOnly: true
        }
    }
}
