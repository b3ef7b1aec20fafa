import QtQuick

// Items on rows, declared out of screen order, with those the chain skips:
// disabled, not focusable, a focusable item's own child, and one beyond
// what the window shows; a list view beyond it still counts.
Window {
    width: 400
    height: 300
    visible: true

    DefaultItem {}

    FocusBox { objectName: "b"; x: 200; y: 20 }
    FocusBox { objectName: "a"; x: 20; y: 20 }
    FocusBox { objectName: "c"; x: 20; y: 100 }
    FocusBox { objectName: "disabled"; x: 200; y: 100; enabled: false }
    FocusBox { objectName: "notFocusable"; x: 20; y: 180; isFocusable: false }
    FocusBox {
        objectName: "f"
        x: 200
        y: 180
        FocusBox { objectName: "fChild"; x: 5; y: 5; width: 20; height: 20 }
    }
    Item {
        y: 250
        width: 400
        height: 40
        FocusBox { objectName: "outside"; y: 500 }
        ListView {
            objectName: "farList"
            property bool isFocusable: true
            y: 500
            width: 400
            height: 40
            model: 1
            delegate: Item {
                width: 400
                height: 40
                FocusBox { objectName: "farRow" }
            }
        }
    }
}
