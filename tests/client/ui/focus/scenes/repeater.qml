import QtQuick

// Items a repeater made, and an item built from a component at run time.
Window {
    id: window

    width: 400
    height: 300
    visible: true

    DefaultItem {}

    Column {
        x: 20
        y: 20
        spacing: 10
        Repeater {
            model: 3
            FocusBox {
                required property int index
                objectName: "repeated" + index
            }
        }
    }

    Component {
        id: late
        FocusBox {}
    }

    Component.onCompleted: late.createObject(window.contentItem, { objectName: "late", x: 200, y: 200 })
}
