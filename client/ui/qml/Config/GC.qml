pragma Singleton

import QtQuick

// What every page lays out against: the design size, the default margin,
// the kind of device, and the clipboard.
QtObject {
    readonly property int screenWidth: 380
    readonly property int screenHeight: 680
    readonly property int defaultMargin: 20

    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property bool isDesktop: !isMobile

    // A text edit that never shows carries the text to the system clipboard.
    readonly property TextEdit clipboardCarrier: TextEdit {
        visible: false
    }

    function copyToClipBoard(text) {
        clipboardCarrier.text = text
        clipboardCarrier.selectAll()
        clipboardCarrier.copy()
        clipboardCarrier.text = ""
    }
}
