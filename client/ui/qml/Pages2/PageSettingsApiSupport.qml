import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of a server issued by the service backend.
PageType {
    id: root

    objectName: "pageSettingsApiSupport"

    PageBody {
        headerText: qsTr("Support")
        descriptionText: qsTr("Write to support when something does not work.")

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Open the support site")
            onClicked: Qt.openUrlExternally(LanguageUiController.getCurrentSiteUrl())
        }
    }
}
