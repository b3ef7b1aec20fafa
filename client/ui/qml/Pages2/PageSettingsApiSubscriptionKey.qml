import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of a server issued by the service backend.
PageType {
    id: root

    objectName: "pageSettingsApiSubscriptionKey"

    PageBody {
        headerText: qsTr("Subscription key")
        descriptionText: qsTr("Keep the key private.")

        ParagraphTextType {
            Layout.fillWidth: true
            text: ExportController.config
            textFormat: Text.PlainText
        }
    }
}
