import QtQuick

// Nothing to focus but the default item.
Window {
    width: 200
    height: 200
    visible: true

    DefaultItem {}

    Rectangle { width: 50; height: 50; color: "gray" }
}
