import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of the page stack, kept lean: it is never shown on this platform.
PageType {
    id: root

    objectName: "pageDeinstalling"

    PageBody {
        headerText: qsTr("Removing services from the server")
        descriptionText: qsTr("Please wait until the removal is finished.")

        ParagraphTextType {
            Layout.fillWidth: true
            text: ServersUiController.processedServerId
            textFormat: Text.PlainText
        }
    }
}
