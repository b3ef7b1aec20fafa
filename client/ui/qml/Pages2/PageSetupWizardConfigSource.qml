import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardConfigSource"

    function openFile() {
        const fileName = SystemController.getFileName(qsTr("Open"), qsTr("Config or backup files (*.vpn *.ovpn *.conf *.json *.backup)"))
        if (fileName !== "" && ImportController.extractConfigFromFile(fileName))
            PageController.goToPage(PageEnum.PageSetupWizardViewConfig)
    }

    PageBody {
        headerText: qsTr("Add a server")

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("File with connection settings")
            onClicked: root.openFile()
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Key as text")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardTextKey)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("QR code")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardQrReader)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Your own server")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardCredentials)
        }
    }
}
