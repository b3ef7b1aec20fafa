import QtQuick

// 500 focusable items in a grid that fits the window.
Window {
    id: window

    width: 400
    height: 680
    visible: true

    DefaultItem {}

    Component {
        id: box
        FocusBox {}
    }

    Component.onCompleted: {
        for (let i = 0; i < 500; ++i)
            box.createObject(window.contentItem, { objectName: "box" + i, x: (i % 20) * 20, y: Math.floor(i / 20) * 26,
                                                   width: 16, height: 20 })
    }
}
