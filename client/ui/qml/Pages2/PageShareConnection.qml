import QtQuick
import QtQuick.Layouts
import "../Config"
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Sharing access to the processed server.
PageType {
    id: root

    objectName: "pageShareConnection"

    function saveConfig() {
        const fileName = SystemController.getFileName(qsTr("Save"), qsTr("Config files (*.vpn)"), "connection.vpn", true, ".vpn")
        if (fileName !== "")
            ExportController.exportConfig(fileName)
    }

    PageBody {
        headerText: qsTr("Connection")

        TextAreaType {
            id: connectionConfig
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            text: ExportController.config
            placeholderText: qsTr("Configuration")
            readOnly: true
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save to a file")
            onClicked: root.saveConfig()
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Copy")
            onClicked: GC.copyToClipBoard(connectionConfig.text)
        }
    }
}
