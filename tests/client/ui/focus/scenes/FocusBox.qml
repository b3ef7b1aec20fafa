import QtQuick
import "qrc:/ui/qml/Controls2/FocusKeys.js" as FocusKeys

// The least focusable control: it says so and hands its keys to the focus
// controller, as the page interface's controls do.
Rectangle {
    property bool isFocusable: true

    width: 80
    height: 30
    color: activeFocus ? "orange" : "gray"
    Keys.onPressed: (event) => FocusKeys.move(FocusController, event, true)
}
