import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Backup and restore of every server and setting.
PageType {
    id: root

    objectName: "pageSettingsBackup"

    // The file holds every server's passwords and private keys: the user
    // hears that before choosing where it goes.
    function makeBackup() {
        backupWarning.open()
    }

    function chooseBackupFile() {
        const fileName = SystemController.getFileName(qsTr("Save backup file"), qsTr("Backup files (*.backup)"),
                                                      "KestrelYard.backup", true, ".backup")
        if (fileName !== "")
            SettingsController.backupAppConfig(fileName)
    }

    function restoreFromFile() {
        const fileName = SystemController.getFileName(qsTr("Open backup file"), qsTr("Backup files (*.backup)"))
        if (fileName !== "")
            SettingsController.restoreAppConfig(fileName)
    }

    QuestionDrawer {
        id: backupWarning
        objectName: "backupWarning"
        parent: root
        headerText: qsTr("The backup file holds your server passwords and private keys")
        descriptionText: qsTr("Anyone with the file can use and change your servers. Keep it in a safe place.")
        yesButtonText: qsTr("Continue")
        noButtonText: qsTr("Cancel")
        yesButtonFunction: function() { root.chooseBackupFile() }
    }

    PageBody {
        headerText: qsTr("Backup")
        descriptionText: qsTr("Save every server and setting to a file, or restore them from one.")

        BasicButtonType {
            objectName: "makeBackupButton"
            Layout.fillWidth: true
            text: qsTr("Make a backup")
            onClicked: root.makeBackup()
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Restore from a backup")
            onClicked: root.restoreFromFile()
        }
    }
}
