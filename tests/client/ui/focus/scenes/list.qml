import QtQuick

// A list view between two items: a header with a focusable item, rows of
// one focusable item each, a footer with one; the number of rows can change
// between two presses.
Window {
    id: window

    property int rows: 3

    width: 400
    height: 400
    visible: true

    DefaultItem {}

    FocusBox { objectName: "before"; x: 20; y: 10 }

    ListView {
        objectName: "list"
        property bool isFocusable: true
        y: 60
        width: 400
        height: 280
        clip: true
        model: window.rows
        header: Item {
            width: 400
            height: 40
            FocusBox { objectName: "header" }
        }
        delegate: Item {
            required property int index
            width: 400
            height: 40
            FocusBox { objectName: "row" + index }
        }
        footer: Item {
            width: 400
            height: 40
            FocusBox { objectName: "footer" }
        }
    }

    FocusBox { objectName: "after"; x: 20; y: 360 }
}
