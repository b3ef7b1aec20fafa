import QtQuick

// Stand-ins of the controllers the window shell calls, recording what it asks.
QtObject {
    id: mocks

    property QtObject connection: QtObject {
        property bool isConnected: false
        property bool isConnectionInProgress: false
        property bool killSwitchHeld: false
        property bool heldBlockAnotherUsers: false
        property string connectionStateText: "Connect"
        property bool kyUpdateStartupPending: false
        property var stored: ({})
        property bool failWrites: false
        property var calls: []
        signal connectionStateChanged()
        signal connectionErrorOccurred(int errorCode)
        signal kyTrayQuitRequested()
        signal kyTrayConnectRequested()
        signal kyTrayDisconnectRequested()
        signal kySecureCheckoutState(string state)
        signal kySecureCheckoutClosed()
        signal kyPublicInformationReady(string id, bool ok, string text)
        property int requestIds: 0
        // Public page reads answer false while set.
        property bool refuseInformation: false
        function kyCreateRequestId() {
            requestIds += 1
            return "req-" + requestIds
        }
        function kyReadPublicInformation(id, page, locale) {
            calls.push("read " + id + " " + page + " " + locale)
            return !refuseInformation
        }
        function kyCancelPublicInformation() { calls.push("cancel information") }
        // A test's own checkout bridge, told when the window closes the checkout.
        property QtObject checkoutBridge: null
        function kyPreference(key, fallback) { return stored.hasOwnProperty(key) ? stored[key] : fallback }
        function kyStorePreference(key, value) {
            calls.push("store " + key + "=" + value)
            if (failWrites)
                return false
            stored[key] = value
            return true
        }
        function kyAllowConnection(allowed) { calls.push("allow " + allowed) }
        function openConnection() { calls.push("open") }
        function kyRecordConnectionFailure(phase, code, durations) { return true }
        function disconnectByUser() { calls.push("user disconnect") }
        function stopTunnel() { calls.push("stop keeping the block") }
        function kyCheckoutEnvironmentStatus() { return "available" }
        function kyCloseSecureCheckout() {
            calls.push("close checkout")
            if (checkoutBridge)
                checkoutBridge.close()
        }
        // The purchase page prepares its checkout ahead while signed in.
        function kyPreparePublicCheckout(host, locale, scope) {
            calls.push("prepare checkout " + locale)
            return true
        }
        function kyDiscardPreparedCheckout() { calls.push("discard prepared checkout") }
        function kyAcknowledgeUpdateStartup() { calls.push("acknowledge") }
        // The controller's own local time text where a test publishes it
        // ("LocalTime"), else the instant as it came.
        function kyFormatLocalTime(instant, language) {
            return typeof LocalTime !== "undefined" ? LocalTime.format(instant, language) : String(instant)
        }
        // The account script's start-up: nothing stored, nothing to restore.
        function kyReadSession() { return "{\"ok\":true}" }
        function kyClearSession() { return true }
        function kySaveSession(token, email) { return true }
        // The credential store's deletion receipts; saving one is refused
        // when refuseReceipts is set, removing the session by its token when
        // refuseSessionClear is.
        property var receipts: []
        property bool refuseReceipts: false
        property bool refuseSessionClear: false
        function kyReadDeletionReceipts() { return JSON.stringify({ ok: true, receipts: receipts }) }
        function kySaveDeletionReceipt(id, owner, token) {
            calls.push("save receipt " + id + " " + owner)
            if (refuseReceipts)
                return false
            if (!receipts.some(function(receipt) { return receipt.request_id === id }))
                receipts = receipts.concat([{ version: 1, request_id: id, owner: owner, token: token,
                                              state: "unconfirmed" }])
            return true
        }
        function kySetDeletionReceiptState(id, owner, token, state) {
            receipts = receipts.map(function(receipt) {
                return receipt.request_id === id ? Object.assign({}, receipt, { state: state }) : receipt
            })
            return true
        }
        function kyClearDeletionReceipt(id, owner, token) {
            receipts = receipts.filter(function(receipt) { return receipt.request_id !== id })
            return true
        }
        function kyClearSessionIfTokenMatches(token) { return !refuseSessionClear }
        function kyArchiveLegacyDeletionReceipt() { return true }
    }

    property QtObject pages: QtObject {
        property var calls: []
        property var passphrases: []
        property bool trayAvailable: true
        signal raiseMainWindow()
        signal hideMainWindow()
        signal showErrorMessage(var errorMessage)
        signal showNotificationMessage(string message)
        signal showBusyIndicator(bool visible)
        signal showPassphraseRequestDrawer()
        signal goToPageSettingsBackup()
        signal goToPageHome()
        signal unsupportedConnectDrawerRequested()
        function closeWindow() { calls.push("closeWindow"); hideMainWindow() }
        function canHideToTray() { return trayAvailable }
        function closeApplication() { calls.push("closeApplication") }
        function disableControls(disabled) { calls.push("disableControls " + disabled) }
        function passphraseRequestDrawerClosed(passphrase) { passphrases.push(passphrase) }
        function goToPage(page) { calls.push("goToPage " + page) }
    }

    property QtObject servers: QtObject {
        property string defaultServerId: "b"
        // "loading" while the stored list waits for the credential store.
        property string serverListState: "ready"
        property var calls: []
        function setDefaultServer(id) { calls.push("default " + id) }
        function removeServer(id) { calls.push("remove " + id) }
        function serverImagePath(id) { return "" }
    }

    property ListModel serversModel: ListModel {}

    property QtObject settings: QtObject {
        signal changeSettingsFinished(string message)
        function getAppVersion() { return "5.0.2.323" }
        function getInstallationUuid() { return "6f1c2a54-3b7e-4f0a-9d2c-8e5b1a7c4d30" }
        function toggleAutoConnect(enabled) {}
    }

    property QtObject install: QtObject {}

    property QtObject subscription: QtObject {
        property var calls: []
        signal captchaRequired(string captchaId, string captchaImageBase64, string hint)
        signal captchaFlowDismissRequested()
        signal subscriptionExpiredOnServer()
        signal errorOccurred(int errorCode)
        signal renewalLinkReceived(string url)
        function onCaptchaSolved(captchaId, solution) { calls.push("solved " + captchaId + " " + solution) }
        function onRefreshCaptchaRequested() { calls.push("refresh") }
    }

    property QtObject system: QtObject {
        property var calls: []
        function fileDialogClosed(accepted) { calls.push(accepted) }
    }

    function reset() {
        connection.isConnected = false
        connection.isConnectionInProgress = false
        connection.killSwitchHeld = false
        connection.heldBlockAnotherUsers = false
        connection.stored = {}
        connection.failWrites = false
        connection.refuseInformation = false
        connection.receipts = []
        connection.refuseReceipts = false
        connection.refuseSessionClear = false
        connection.requestIds = 0
        connection.calls = []
        pages.calls = []
        pages.passphrases = []
        pages.trayAvailable = true
        servers.calls = []
        servers.serverListState = "ready"
        subscription.calls = []
        serversModel.clear()
    }
}
