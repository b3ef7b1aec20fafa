import QtQuick
import Style 1.0

// A thin line between rows.
Rectangle {
    property bool isFocusable: false

    implicitWidth: 300
    implicitHeight: 1
    color: CorvelStyle.color.slateGray
}
