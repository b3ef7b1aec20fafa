import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsAbout"

    PageBody {
        headerText: qsTr("About")

        ParagraphTextType {
            Layout.fillWidth: true
            text: qsTr("Version %1").arg(SettingsController.getAppVersion())
            textFormat: Text.PlainText
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Support")
            onClicked: Qt.openUrlExternally(LanguageUiController.getCurrentDocsUrl())
        }
    }
}
