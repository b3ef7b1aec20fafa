import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsLogging"

    function exportLogs() {
        const fileName = SystemController.getFileName(qsTr("Save"), qsTr("Logs files (*.log)"), "KestrelYard.log", true, ".log")
        if (fileName !== "")
            SettingsController.exportLogsFile(fileName)
    }

    PageBody {
        headerText: qsTr("Logging")
        descriptionText: qsTr("Logs are switched off and deleted after 14 days.")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Save logs")
            checked: SettingsController.isLoggingEnabled
            onToggled: SettingsController.toggleLogging(checked)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Open the logs folder")
            onClicked: SettingsController.openLogsFolder()
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Export the logs")
            onClicked: root.exportLogs()
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Clear the logs")
            onClicked: SettingsController.clearLogs()
        }
    }
}
