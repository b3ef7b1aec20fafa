import QtQuick
import QtQuick.Dialogs

// The window's file dialog, which SystemController finds by its name. The
// window loads this file after its first frame, so the dialogs module is not
// loaded before it.
Item {
    readonly property bool dialogVisible: mainFileDialog.visible

    FileDialog {
        id: mainFileDialog
        objectName: "mainFileDialog"
        property bool isSaveMode: false
        fileMode: isSaveMode ? FileDialog.SaveFile : FileDialog.OpenFile
        onAccepted: {
            if (typeof SystemController.fileDialogClosed === "function")
                SystemController.fileDialogClosed(true)
        }
        onRejected: {
            if (typeof SystemController.fileDialogClosed === "function")
                SystemController.fileDialogClosed(false)
        }
    }
}
