import QtQuick
import "qrc:/ui/qml/Controls2/FocusKeys.js" as FocusKeys

// Where the focus falls back to; not in the chain itself.
Item {
    objectName: "defaultFocusItem"
    focus: true
    Keys.onPressed: (event) => FocusKeys.move(FocusController, event, true)
}
