import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardViewConfig"

    PageBody {
        headerText: qsTr("New connection")

        ParagraphTextType {
            Layout.fillWidth: true
            text: ImportController.maliciousWarningText
            textFormat: Text.PlainText
        }

        TextAreaType {
            id: configText
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            text: ImportController.config
            placeholderText: qsTr("Configuration")
            readOnly: true
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Connect")
            onClicked: ImportController.importConfig()
        }
    }
}
