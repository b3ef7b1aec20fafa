import QtQuick
import QtQuick.Dialogs

// The smallest window with the file dialog the system controller drives: it
// reports how the dialog closed, as the real window does.
Window {
    width: 800
    height: 600
    visible: true

    FileDialog {
        objectName: "mainFileDialog"
        property bool isSaveMode: false
        fileMode: isSaveMode ? FileDialog.SaveFile : FileDialog.OpenFile
        onAccepted: SystemController.fileDialogClosed(true)
        onRejected: SystemController.fileDialogClosed(false)
    }
}
