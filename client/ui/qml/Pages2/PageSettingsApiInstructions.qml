import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of a server issued by the service backend.
PageType {
    id: root

    objectName: "pageSettingsApiInstructions"

    PageBody {
        headerText: qsTr("Instructions")

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Open the instructions")
            onClicked: Qt.openUrlExternally(LanguageUiController.getCurrentDocsUrl())
        }
    }
}
