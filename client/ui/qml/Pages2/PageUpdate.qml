import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of the page stack, kept lean: it is never shown on this platform.
PageType {
    id: root

    objectName: "pageUpdate"

    PageBody {
        headerText: qsTr("Update")
        descriptionText: qsTr("A new version of the application is available.")

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Open the download page")
            onClicked: Qt.openUrlExternally(LanguageUiController.getCurrentSiteUrl())
        }
    }
}
