import QtQuick
import QtQuick.Controls.Basic

// Two items in the window and two in a popup that pushes itself as the root.
Window {
    width: 400
    height: 300
    visible: true

    DefaultItem {}

    FocusBox { objectName: "a"; x: 20; y: 20 }
    FocusBox { objectName: "b"; x: 20; y: 100 }

    Popup {
        objectName: "popup"
        x: 100
        y: 150
        width: 250
        height: 100

        FocusBox { objectName: "p1"; x: 0; y: 0 }
        FocusBox { objectName: "p2"; x: 100; y: 0 }
    }
}
