import QtQuick
import QtQuick.Controls.Basic
import Style 1.0

// Progress of a long task: installation, download.
ProgressBar {
    id: root

    property bool isFocusable: false

    background: Rectangle {
        implicitWidth: 300
        implicitHeight: 4
        radius: 2
        color: CorvelStyle.color.slateGray
    }

    contentItem: Item {
        implicitWidth: 300
        implicitHeight: 4

        Rectangle {
            width: root.indeterminate ? parent.width : root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: CorvelStyle.color.goldenApricot
        }
    }
}
