import QtQuick
import QtQuick.Controls.Basic
import Style 1.0

// Shown over a page while a long operation runs; it runs only while shown.
BusyIndicator {
    id: root

    property bool isFocusable: false

    running: visible
    implicitWidth: 48
    implicitHeight: 48
    palette.dark: CorvelStyle.color.goldenApricot
}
