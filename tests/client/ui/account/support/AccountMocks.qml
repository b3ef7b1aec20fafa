import QtQuick

// Stand-ins of the controllers the account script calls, published under the
// window's context-property names. Each records its calls as
// "member argument..." in `calls` and answers what `answers[member]` holds
// (a function is called with the arguments), else its default.
QtObject {
    id: mocks

    // Where every mock's calls go too, in order across mocks.
    property var log: []
    // The clock whose boot time the connection controller reports.
    property var clock: null

    function record(mock, member, args, fallback) {
        const parts = [member]
        for (let i = 0; i < args.length; ++i)
            parts.push(typeof args[i] === "object" ? JSON.stringify(args[i]) : String(args[i]))
        const line = parts.join(" ")
        mock.calls.push(line)
        log.push(mock.objectName + "." + line)
        if (Object.prototype.hasOwnProperty.call(mock.answers, member)) {
            const answer = mock.answers[member]
            return typeof answer === "function" ? answer.apply(null, args) : answer
        }
        return fallback
    }

    property QtObject connection: QtObject {
        id: connectionMock
        objectName: "ConnectionController"
        property var calls: []
        property var answers: ({})
        property var stored: ({})
        property int requestIds: 0
        property bool isConnected: false
        property bool isConnectionInProgress: false
        property bool isDisconnecting: false
        property bool killSwitchHeld: false
        property bool heldBlockAnotherUsers: false
        property string connectionStateText: "Connect"
        property bool kyUpdateStartupPending: false
        signal connectionStateChanged()
        signal connectionErrorOccurred(int errorCode)
        signal prepareConfig()
        signal kyTrayConnectRequested()
        signal kyTrayDisconnectRequested()
        signal kyTrayQuitRequested()
        signal kySecureCheckoutClosed()
        signal kySecureCheckoutState(string state)
        signal kyPublicInformationReady(string id, bool ok, string text)
        signal unsupportedConnectDrawerRequested()
        signal noInstalledContainers()
        signal serviceReturned()
        function kyBootMilliseconds() { return mocks.clock ? mocks.clock.bootMs() : 0 }
        function kyCreateRequestId() {
            requestIds += 1
            const tail = ("000000000000" + requestIds.toString(16)).slice(-12)
            return mocks.record(connectionMock, "kyCreateRequestId", [], "00000000-0000-4000-8000-" + tail)
        }
        function kyPreference(key, fallback) {
            return stored.hasOwnProperty(key) ? stored[key] : fallback
        }
        function kyStorePreference(key, value) {
            const ok = mocks.record(connectionMock, "kyStorePreference", [key, value], true)
            if (ok)
                stored[key] = value
            return ok
        }
        function kyAllowConnection(allowed) { mocks.record(connectionMock, "kyAllowConnection", [allowed]) }
        function openConnection() { mocks.record(connectionMock, "openConnection", []) }
        function disconnectByUser() { mocks.record(connectionMock, "disconnectByUser", []) }
        function stopTunnel() { mocks.record(connectionMock, "stopTunnel", []) }
        // The tunnel's ends asked for, of either kind.
        function tunnelEnds() {
            return calls.filter(function(c) { return c === "disconnectByUser" || c === "stopTunnel" })
        }
        function toggleConnection() { mocks.record(connectionMock, "toggleConnection", []) }
        // Not recorded: asked on every purchase and by bindings; counted
        // (where no binding sees the count), as the real answer loads the
        // browser runtime.
        readonly property var checkoutEnvironmentAsks: ({ count: 0 })
        function kyCheckoutEnvironmentStatus() {
            checkoutEnvironmentAsks.count += 1
            return Object.prototype.hasOwnProperty.call(answers, "kyCheckoutEnvironmentStatus")
                    ? answers.kyCheckoutEnvironmentStatus : "available"
        }
        function kyCloseSecureCheckout() { mocks.record(connectionMock, "kyCloseSecureCheckout", []) }
        function kyOpenSecureCheckout(url, host, scope) {
            return mocks.record(connectionMock, "kyOpenSecureCheckout", [url, scope], true)
        }
        function kyPreparePublicCheckout(host, locale, scope) {
            return mocks.record(connectionMock, "kyPreparePublicCheckout", [locale, scope], true)
        }
        function kyDiscardPreparedCheckout() { mocks.record(connectionMock, "kyDiscardPreparedCheckout", []) }
        function kyAcknowledgeUpdateStartup() { mocks.record(connectionMock, "kyAcknowledgeUpdateStartup", []) }
        function kySha256(text) { return mocks.record(connectionMock, "kySha256", [text], "") }
        function kyFormatLocalTime(instant, language) {
            return mocks.record(connectionMock, "kyFormatLocalTime", [instant, language], String(instant))
        }
        function kyOpenVpnUdpProfileMatches(key, endpoint, port) {
            return mocks.record(connectionMock, "kyOpenVpnUdpProfileMatches", [key, endpoint, port], false)
        }
        function kyRecordConnectionFailure(phase, code, durations) {
            return mocks.record(connectionMock, "kyRecordConnectionFailure", [phase, code, durations], true)
        }
        function kyUiTimingBegin() { return mocks.record(connectionMock, "kyUiTimingBegin", [], 1) }
        function kyUiTimingMark(serial, stage) { mocks.record(connectionMock, "kyUiTimingMark", [serial, stage]) }
        function kyReadSession() { return mocks.record(connectionMock, "kyReadSession", [], "") }
        function kySaveSession(token, email) { return mocks.record(connectionMock, "kySaveSession", [token, email], true) }
        function kyClearSession() { return mocks.record(connectionMock, "kyClearSession", [], true) }
        function kyClearSessionIfTokenMatches(token) {
            return mocks.record(connectionMock, "kyClearSessionIfTokenMatches", [token], true)
        }
        // The credential store's deletion receipts, kept by its rules: one
        // open receipt per owner, states only forward, removal by id.
        property var receipts: []
        function receiptIndex(id) {
            for (let i = 0; i < receipts.length; ++i) {
                if (receipts[i].request_id === id)
                    return i
            }
            return -1
        }
        function kyReadDeletionReceipts() {
            return mocks.record(connectionMock, "kyReadDeletionReceipts", [],
                                JSON.stringify({ ok: true, receipts: receipts }))
        }
        function kyArchiveLegacyDeletionReceipt() {
            return mocks.record(connectionMock, "kyArchiveLegacyDeletionReceipt", [], true)
        }
        function kySaveDeletionReceipt(id, owner, token) {
            if (!mocks.record(connectionMock, "kySaveDeletionReceipt", [id, owner, token], true))
                return false
            const index = receiptIndex(id)
            if (index >= 0)
                return receipts[index].owner === owner && receipts[index].token === token
            if (receipts.some(function(r) { return r.owner === owner && r.state !== "not_accepted" }))
                return false
            receipts = receipts.concat([{ version: 1, request_id: id, owner: owner, token: token,
                                          state: "unconfirmed" }])
            return true
        }
        function kySetDeletionReceiptState(id, owner, token, state) {
            if (!mocks.record(connectionMock, "kySetDeletionReceiptState", [id, owner, token, state], true))
                return false
            const index = receiptIndex(id)
            if (index < 0 || receipts[index].owner !== owner || receipts[index].token !== token)
                return false
            const from = receipts[index].state
            if (from !== "unconfirmed" && from !== state)
                return false
            const changed = receipts.slice()
            changed[index] = Object.assign({}, receipts[index], { state: state })
            receipts = changed
            return true
        }
        function kyClearDeletionReceipt(id, owner, token) {
            if (!mocks.record(connectionMock, "kyClearDeletionReceipt", [id, owner, token], true))
                return false
            const index = receiptIndex(id)
            if (index < 0)
                return true
            if (receipts[index].owner !== owner || receipts[index].token !== token)
                return false
            receipts = receipts.filter(function(r) { return r.request_id !== id })
            return true
        }
    }

    property QtObject imports: QtObject {
        id: importsMock
        objectName: "ImportController"
        property var calls: []
        property var answers: ({})
        property string config: ""
        signal importFinished()
        signal importErrorOccurred(int errorCode, bool goToHome)
        function extractConfigFromData(data) { return mocks.record(importsMock, "extractConfigFromData", [data], true) }
        function importConfig() { mocks.record(importsMock, "importConfig", []) }
    }

    property QtObject servers: QtObject {
        id: serversMock
        objectName: "ServersUiController"
        property var calls: []
        property var answers: ({})
        property string defaultServerId: ""
        property string processedServerId: ""
        property bool hasServersFromGatewayApi: false
        property string serverListState: "ready"
        // The stored servers' ids, in list order.
        property var ids: []
        signal updateApiCountryModel()
        function getServersCount() { return mocks.record(serversMock, "getServersCount", [], ids.length) }
        function getServerId(index) {
            return mocks.record(serversMock, "getServerId", [index], index < ids.length ? ids[index] : "")
        }
        function removeServer(id) {
            mocks.record(serversMock, "removeServer", [id])
            ids = ids.filter(function(known) { return known !== id })
        }
        function setDefaultServer(id) {
            mocks.record(serversMock, "setDefaultServer", [id])
            defaultServerId = id
        }
    }

    property QtObject settings: QtObject {
        id: settingsMock
        objectName: "SettingsController"
        property var calls: []
        property var answers: ({})
        property string primaryDns: ""
        property string secondaryDns: ""
        property bool killSwitch: false
        signal changeSettingsFinished(string message)
        signal restoreBackupFinished()
        function getAppVersion() { return mocks.record(settingsMock, "getAppVersion", [], "5.0.2.323") }
        function getInstallationUuid() {
            return mocks.record(settingsMock, "getInstallationUuid", [], "6f1c2a54-3b7e-4f0a-9d2c-8e5b1a7c4d30")
        }
        function toggleAutoConnect(enabled) { mocks.record(settingsMock, "toggleAutoConnect", [enabled]) }
        function toggleCorvelDns(enabled) { mocks.record(settingsMock, "toggleCorvelDns", [enabled]) }
        function toggleKillSwitch(enabled) {
            mocks.record(settingsMock, "toggleKillSwitch", [enabled])
            killSwitch = enabled
        }
        function isKillSwitchEnabled() { return mocks.record(settingsMock, "isKillSwitchEnabled", [], killSwitch) }
        function setPrimaryDns(address) {
            mocks.record(settingsMock, "setPrimaryDns", [address])
            primaryDns = address
        }
        function setSecondaryDns(address) {
            mocks.record(settingsMock, "setSecondaryDns", [address])
            secondaryDns = address
        }
    }

    property QtObject ipSplitTunneling: QtObject {
        id: ipSplitTunnelingMock
        objectName: "IpSplitTunnelingController"
        property var calls: []
        property var answers: ({})
        property bool isSplitTunnelingEnabled: false
        function toggleSplitTunneling(enabled) {
            mocks.record(ipSplitTunnelingMock, "toggleSplitTunneling", [enabled])
            isSplitTunnelingEnabled = enabled
        }
    }

    property QtObject appSplitTunneling: QtObject {
        id: appSplitTunnelingMock
        objectName: "AppSplitTunnelingController"
        property var calls: []
        property var answers: ({})
        property bool isSplitTunnelingEnabled: false
        function toggleSplitTunneling(enabled) {
            mocks.record(appSplitTunnelingMock, "toggleSplitTunneling", [enabled])
            isSplitTunnelingEnabled = enabled
        }
    }

    property QtObject install: QtObject {
        id: installMock
        objectName: "InstallController"
        property var calls: []
        property var answers: ({})
        signal configValidated(bool valid)
        signal installationErrorOccurred(int errorCode)
        function validateConfig() { mocks.record(installMock, "validateConfig", []) }
        function removeServer(id) { mocks.record(installMock, "removeServer", [id]) }
    }

    property QtObject subscription: QtObject {
        id: subscriptionMock
        objectName: "SubscriptionUiController"
        property var calls: []
        property var answers: ({})
        signal subscriptionExpiredOnServer()
        signal captchaRequired()
        signal captchaFlowDismissRequested()
        signal errorOccurred(int errorCode)
        signal renewalLinkReceived(string url)
        signal configValidated(bool valid)
        function onCaptchaSolved(solution) { mocks.record(subscriptionMock, "onCaptchaSolved", [solution]) }
        function onRefreshCaptchaRequested() { mocks.record(subscriptionMock, "onRefreshCaptchaRequested", []) }
        function validateConfig() { mocks.record(subscriptionMock, "validateConfig", []) }
    }

    property QtObject pages: QtObject {
        id: pagesMock
        objectName: "PageController"
        property var calls: []
        property var answers: ({})
        signal raiseMainWindow()
        signal hideMainWindow()
        signal showErrorMessage(var message)
        signal showNotificationMessage(string message)
        signal showBusyIndicator(bool visible)
        onRaiseMainWindow: mocks.record(pagesMock, "raiseMainWindow", [])
        function closeWindow() { mocks.record(pagesMock, "closeWindow", []) }
        function canHideToTray() { return true }
        function closeApplication() { mocks.record(pagesMock, "closeApplication", []) }
        onShowNotificationMessage: (message) => mocks.record(pagesMock, "showNotificationMessage", [message])
        onShowBusyIndicator: (visible) => mocks.record(pagesMock, "showBusyIndicator", [visible])
        function disableControls(disabled) { mocks.record(pagesMock, "disableControls", [disabled]) }
    }

    property QtObject updates: QtObject {
        id: updatesMock
        objectName: "UpdateController"
        property var calls: []
        property var answers: ({})
        // The updater's status map; the window re-reads it on kyStatusChanged.
        property var kyStatus: ({})
        function checkForUpdates() { mocks.record(updatesMock, "checkForUpdates", []) }
        function update() { mocks.record(updatesMock, "update", []) }
        function install() { mocks.record(updatesMock, "install", []) }
        function retry() { mocks.record(updatesMock, "retry", []) }
        function launchKyUpdate(language) { return mocks.record(updatesMock, "launchKyUpdate", [language], false) }
    }

    function reset() {
        log = []
        const all = [connection, imports, servers, settings, ipSplitTunneling, appSplitTunneling, install,
                     subscription, pages, updates]
        for (let i = 0; i < all.length; ++i) {
            all[i].calls = []
            all[i].answers = {}
        }
        connection.stored = {}
        connection.receipts = []
        connection.requestIds = 0
        connection.isConnected = false
        connection.isConnectionInProgress = false
        connection.isDisconnecting = false
        connection.killSwitchHeld = false
        connection.heldBlockAnotherUsers = false
        connection.kyUpdateStartupPending = false
        updates.kyStatus = {}
        servers.ids = []
        servers.serverListState = "ready"
        servers.defaultServerId = ""
        imports.config = ""
        settings.primaryDns = ""
        settings.secondaryDns = ""
        settings.killSwitch = false
        ipSplitTunneling.isSplitTunnelingEnabled = false
        appSplitTunneling.isSplitTunnelingEnabled = false
    }
}
