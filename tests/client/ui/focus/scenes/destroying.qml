import QtQuick

// An item that asks for a move while the window it belongs to goes away.
Window {
    width: 200
    height: 200
    visible: true

    DefaultItem {}

    FocusBox { objectName: "a" }
    FocusBox {
        objectName: "b"
        y: 50
        Component.onDestruction: FocusController.nextKeyTabItem()
    }
}
