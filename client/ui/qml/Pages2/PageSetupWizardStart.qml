import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardStart"

    PageBody {
        headerText: qsTr("Connect to a VPN")
        descriptionText: qsTr("Add a server from a key, a file or your own server.")

        BasicButtonType {
            objectName: "setupStartButton"
            Layout.fillWidth: true
            text: qsTr("Add a server")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardConfigSource)
        }
    }
}
