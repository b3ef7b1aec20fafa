import QtQuick
import QtQuick.Controls.Basic

// Cut, copy, paste and select all for a text entry.
Menu {
    id: root

    property bool isFocusable: false
    property Item textObject

    MenuItem {
        text: qsTr("Cut")
        enabled: root.textObject && !root.textObject.readOnly && root.textObject.selectedText !== ""
        onTriggered: root.textObject.cut()
    }
    MenuItem {
        text: qsTr("Copy")
        enabled: root.textObject && root.textObject.selectedText !== ""
        onTriggered: root.textObject.copy()
    }
    MenuItem {
        text: qsTr("Paste")
        enabled: root.textObject && !root.textObject.readOnly && root.textObject.canPaste
        onTriggered: root.textObject.paste()
    }
    MenuItem {
        text: qsTr("Select all")
        enabled: root.textObject && root.textObject.length > 0
        onTriggered: root.textObject.selectAll()
    }
}
