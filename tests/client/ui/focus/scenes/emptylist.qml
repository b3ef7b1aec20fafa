import QtQuick

// A list whose rows hold nothing focusable, between two items.
Window {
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
        height: 200
        model: 4
        delegate: Text {
            required property int index
            text: "row " + index
        }
    }

    FocusBox { objectName: "after"; x: 20; y: 300 }
}
