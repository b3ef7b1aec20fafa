import QtQuick

// The checkout page: a plain host item the embedded checkout keeps its
// browser over, a loading surface behind the hidden browser, and the texts of
// a failed or refused checkout. The page follows the checkout's signals only
// while it is shown; a closed checkout sends the window back to the plans.
// It lives as long as the window, so a checkout can be prepared over its
// host item before the page is shown.
Item {
    id: page

    // The window shows the checkout page.
    property bool shown: false
    // A dialog is open over the window; the browser would cover it.
    property bool dialogOpen: false
    // Where kySecureCheckoutState and kySecureCheckoutClosed come from.
    property QtObject checkouts: null
    // "closed", "loading", "ready", "error" or "blocked".
    property string checkoutState: "closed"
    property string errorText: ""
    property string blockedText: ""
    property string retryLabel: ""
    property color surfaceColour: "#F4F7F5"
    readonly property alias hostItem: host

    // The checkout closed while the page was shown.
    signal closed()
    // Reopen, after an error.
    signal retryRequested()

    visible: shown

    function focusHost() {
        host.forceActiveFocus(Qt.OtherFocusReason)
    }

    // Leaving the page ends its checkout.
    onShownChanged: {
        if (!shown && checkouts)
            checkouts.kyCloseSecureCheckout()
    }

    Item {
        id: host
        objectName: "checkoutHost"
        anchors.fill: parent
        visible: page.shown && !page.dialogOpen
        activeFocusOnTab: true

        // Behind the browser, which the checkout adds over it. Still: an
        // animation would take the thread the browser's own work runs on.
        Rectangle {
            objectName: "checkoutLoadingSurface"
            anchors.fill: parent
            visible: page.checkoutState === "loading"
            color: page.surfaceColour
        }
    }

    Column {
        objectName: "checkoutProblem"
        anchors.centerIn: parent
        width: Math.min(parent.width, 320)
        spacing: 16
        visible: page.checkoutState === "error" || page.checkoutState === "blocked"

        KyText {
            objectName: "checkoutProblemText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.checkoutState === "blocked" ? page.blockedText : page.errorText
        }
        KyButton {
            objectName: "checkoutRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.checkoutState === "error"
            primary: true
            text: page.retryLabel
            onActivated: page.retryRequested()
        }
    }

    Connections {
        target: page.checkouts
        ignoreUnknownSignals: true
        function onKySecureCheckoutState(state) {
            if (page.shown && ["loading", "ready", "error", "blocked"].indexOf(state) >= 0)
                page.checkoutState = state
        }
        function onKySecureCheckoutClosed() {
            page.checkoutState = "closed"
            if (page.shown)
                page.closed()
        }
    }
}
