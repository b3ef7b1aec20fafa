import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardTextKey"

    PageBody {
        headerText: qsTr("Connection key")
        descriptionText: qsTr("A key that starts with vpn:// or a link of a protocol.")

        TextFieldWithHeaderType {
            id: key
            Layout.fillWidth: true
            headerText: qsTr("Key")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("vpn://")
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Continue")
            onClicked: { if (ImportController.extractConfigFromData(key.textFieldText)) PageController.goToPage(PageEnum.PageSetupWizardViewConfig) }
        }
    }
}
