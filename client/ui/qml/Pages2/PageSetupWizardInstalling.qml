import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardInstalling"

    PageBody {
        headerText: qsTr("Installing")
        descriptionText: qsTr("This may take a few minutes.")

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Cancel the installation")
            onClicked: InstallController.cancelInstallation()
        }
    }
}
