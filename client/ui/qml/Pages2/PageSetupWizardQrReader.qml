import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardQrReader"

    PageBody {
        headerText: qsTr("QR code")
        descriptionText: qsTr("Reading QR codes with a camera is not available here.")

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Open an image instead")
            onClicked: PageController.closePage()
        }
    }
}
