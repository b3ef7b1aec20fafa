import QtQuick
import QtQuick.Layouts
import "../Config"
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolRaw"

    PageBody {
        headerText: qsTr("Configuration")

        TextAreaType {
            id: rawConfig
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            text: ExportController.config
            placeholderText: qsTr("Configuration")
            readOnly: true
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Copy")
            onClicked: GC.copyToClipBoard(rawConfig.text)
        }
    }
}
