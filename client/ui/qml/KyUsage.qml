import QtQuick
import "lib/KyUsageRules.js" as KyUsageRules
import "lib/KyLocales.js" as KyLocales

// How long this computer was connected, the running connection's clock,
// and the values of the details page and the diagnostics report. Counting
// follows the native connection state: it starts when a signed-in surface
// first sees the tunnel up and ends when the tunnel goes down. The history
// is saved every minute while connected or unsaved, and at the end of a
// connection; a failed save is tried again the next minute.
QtObject {
    id: usage

    property var account: null

    // The wall time up to which the running connection has been counted
    // (0: not counting), and whether the history holds unsaved changes.
    property real kyUsageCheckpoint: 0
    property bool kyUsageDirty: false
    property var kyUsageRows: []
    // Boot time the surface first saw the connection, and the boot time now,
    // refreshed every second while connected.
    property real kyConnectionSeenAt: 0
    property real kyConnectionNow: 0
    // The usage page is showing; its rows then refresh every second.
    property bool kyUsagePageShown: false
    property bool kyApplicationActive: Qt.application.state === Qt.ApplicationActive

    property var kyCommitTimer: null
    property var kyTickTimer: null
    property var kyRowsTimer: null

    readonly property bool kyCounting: kyUsageCheckpoint > 0
    readonly property bool kyRowsLive: kyUsagePageShown && kyApplicationActive && account !== null
                                       && account.kyAuthenticated === true

    onKyRowsLiveChanged: kyArmRows()
    Component.onDestruction: {
        kyCancel(kyCommitTimer)
        kyCancel(kyTickTimer)
        kyCancel(kyRowsTimer)
    }

    property Connections kyConnectionWatch: Connections {
        target: usage.account ? usage.account.connection : null
        ignoreUnknownSignals: true
        function onConnectionStateChanged() { usage.kyFollowConnection() }
    }

    property Connections kyAccountWatch: Connections {
        target: usage.account
        ignoreUnknownSignals: true
        function onKyAuthenticatedChanged() { usage.kyFollowConnection() }
        function onKyEndActionChanged() { usage.kyFollowConnection() }
    }

    function kyWallNow() {
        return account.clock.wallMs()
    }

    function kyBootNow() {
        return account.clock.bootMs()
    }

    function kyConnected() {
        return account !== null && account.connection !== null && account.connection.isConnected === true
    }

    // ---- Timers on the account's clock ----

    function kyCancel(timer) {
        if (timer && timer.clock && typeof timer.clock.cancel === "function")
            timer.clock.cancel(timer.id)
    }

    function kyEvery(ms, callback) {
        const clock = account.clock
        return { clock: clock, id: clock.every(ms, callback) }
    }

    function kyArmCommit() {
        const wanted = kyCounting || kyUsageDirty
        if (wanted && !kyCommitTimer)
            kyCommitTimer = kyEvery(KyUsageRules.commitMs, function() { usage.kyCommitUsage(false) })
        else if (!wanted && kyCommitTimer) {
            kyCancel(kyCommitTimer)
            kyCommitTimer = null
        }
    }

    function kyArmTick() {
        if (kyCounting && !kyTickTimer) {
            kyTickTimer = kyEvery(KyUsageRules.tickMs, function() { usage.kyConnectionNow = usage.kyBootNow() })
        } else if (!kyCounting && kyTickTimer) {
            kyCancel(kyTickTimer)
            kyTickTimer = null
        }
    }

    function kyArmRows() {
        if (kyRowsLive && !kyRowsTimer) {
            kyRefreshUsageRows()
            kyRowsTimer = kyEvery(KyUsageRules.tickMs, function() { usage.kyRefreshUsageRows() })
        } else if (!kyRowsLive && kyRowsTimer) {
            kyCancel(kyRowsTimer)
            kyRowsTimer = null
        }
    }

    // ---- The connection's life ----

    // The tunnel as the native side reports it: a signed-in surface without
    // an end action starts counting at the first sight of a connection, and
    // any drop ends the count. The connect road may call this from its own
    // state handling: a second call changes nothing.
    function kyFollowConnection() {
        if (account === null)
            return
        if (kyConnected()) {
            if (!kyCounting && account.kyAuthenticated === true && String(account.kyEndAction).length === 0)
                kyStartUsageClock()
        } else if (kyCounting) {
            kyEndUsageClock()
        }
    }

    function kyStartUsageClock() {
        kyUsageCheckpoint = kyWallNow()
        kyConnectionSeenAt = kyBootNow()
        kyConnectionNow = kyConnectionSeenAt
        kyArmTick()
        kyArmCommit()
    }

    // The connection ended: what it ran is counted and saved.
    function kyEndUsageClock() {
        kyCommitUsage(true)
        kyUsageCheckpoint = 0
        kyConnectionSeenAt = 0
        kyConnectionNow = 0
        kyArmTick()
        kyArmCommit()
    }

    // Before the same configuration serves a new traffic mode: the time so
    // far is recorded and the connection clock starts again.
    function kyRestartUsageClock() {
        kyCommitUsage(true)
        if (kyConnected())
            kyStartUsageClock()
    }

    function kyReadHistory(stored) {
        return KyUsageRules.sanitize(stored)
    }

    // Adds the time since the checkpoint while connected (or when forced) and
    // saves an unsaved history; it stays unsaved when the store refuses.
    function kyCommitUsage(force) {
        if ((kyConnected() || force === true) && kyCounting) {
            const now = kyWallNow()
            if (now > kyUsageCheckpoint) {
                account.kyUsageHistory = KyUsageRules.usageBetween(account.kyUsageHistory, kyUsageCheckpoint, now)
                kyUsageDirty = true
            }
            kyUsageCheckpoint = now
        }
        if (kyUsageDirty && account.connection.kyStorePreference("usageHistory",
                                                                 JSON.stringify(account.kyUsageHistory)) === true)
            kyUsageDirty = false
        kyArmCommit()
    }

    // ---- The usage page ----

    function kyLastSevenDays() {
        return KyUsageRules.lastSevenDays(account.kyUsageHistory, kyWallNow(), kyUsageCheckpoint)
    }

    function kyRefreshUsageRows() {
        const rows = kyLastSevenDays()
        if (!KyUsageRules.sameRows(rows, kyUsageRows))
            kyUsageRows = rows
    }

    function kyUsageFraction(seconds, daySeconds) {
        return KyUsageRules.fraction(seconds, daySeconds)
    }

    function kyLanguage() {
        return account.shell && account.shell.kyLanguage !== undefined ? String(account.shell.kyLanguage) : "zh"
    }

    function kyUnit(name) {
        return KyLocales.timeUnit(name, kyLanguage())
    }

    function kySpaced() {
        return KyLocales.unitsSpaced(kyLanguage())
    }

    function kyUsageLabel(seconds) {
        return KyLocales.localDigits(KyUsageRules.label(seconds, kyUnit, kySpaced()), kyLanguage())
    }

    // ---- The connection details ----

    function kyConnectionDurationText() {
        return KyLocales.localDigits(KyUsageRules.clockText(kyConnectionSeenAt, kyConnectionNow), kyLanguage())
    }

    function kyDuration() {
        return KyLocales.localDigits(KyUsageRules.durationText(kyConnected() && kyCounting, kyConnectionSeenAt,
                                                                kyConnectionNow, kyUnit, kySpaced()), kyLanguage())
    }

    function kyBusy() {
        return account.kyPhase !== "idle" || account.connection.isConnectionInProgress === true
            || account.kyImporting === true || account.kyValidating === true
            || (account.kySwitchFlow !== null && account.kySwitchFlow.kyProtocolChecking === true)
    }

    function kyDetailsStatus() {
        const status = KyUsageRules.detailsStatus({ endAction: account.kyEndAction, connected: kyConnected(),
                                                    busy: kyBusy(), message: account.kyMessage })
        switch (status.key) {
        case "traffic": return account.kyTr("正在切换流量模式…")
        case "switch": return account.kyTr("正在切换节点…")
        case "stopping": return account.kyTr("正在断开连接…")
        case "connected": return account.kyUiCopy("安全连接已建立", "安全連線已建立", "Secure connection active")
        case "busy": return account.kyTr(status.text)
        default: return account.kyUiCopy("当前未连接", "目前未連線", "Not connected")
        }
    }

    function kyProtocolLabel() {
        const label = KyUsageRules.protocolLabel({ connected: kyConnected(), mode: String(account.shell.kyMode),
                                                   routeProtocol: account.kyRouteProtocol })
        if (label.text !== undefined)
            return label.text
        if (label.key === "tcp")
            return "TCP"
        if (label.key === "udp")
            return "UDP"
        if (label.key === "unknown")
            return account.kyUiCopy("未知", "未知", "Unknown")
        return account.kyUiCopy("自动选择", "自動選擇", "Auto select")
    }

    function kyNodeLabel() {
        const node = account.kyRouteNode.length > 0 ? account.kyRouteNode : String(account.kyNode)
        return node.length > 0 ? node : account.kyUiCopy("自动选择", "自動選擇", "Automatic")
    }

    function kyRoutingLabel() {
        return String(account.shell.kyTrafficMode) === "global"
            ? account.kyUiCopy("全局代理", "全局代理", "Global proxy")
            : account.kyUiCopy("智能分流", "智慧分流", "Smart routing")
    }

    // ---- Diagnostics ----

    function kyDiagnosticInput() {
        const settings = account.settings
        const road = account.kyConnectFlow ? account.kyConnectFlow : null
        return {
            version: settings && typeof settings.getAppVersion === "function" ? String(settings.getAppVersion()) : "",
            now: kyWallNow(),
            connected: kyConnected(),
            endAction: account.kyEndAction,
            phase: account.kyPhase,
            country: account.kyCountry,
            mode: String(account.shell.kyMode),
            trafficMode: String(account.shell.kyTrafficMode),
            routeNode: account.kyRouteNode,
            routeProtocol: account.kyRouteProtocol,
            errorCode: account.kyLastErrorCode,
            // The connect road keeps the last failure and the last attempt's
            // per-phase timing; until there is one, they read as none.
            failurePhase: road ? road.kyLastFailurePhase : "",
            failureCode: road ? road.kyLastFailureCode : "",
            failureTime: road ? road.kyLastFailureTime : "",
            timings: road ? road.kyLastTiming : null
        }
    }

    function kyCaptureDiagnostic() {
        return KyUsageRules.captureDiagnostic(kyDiagnosticInput())
    }

    function kyDiagnosticConnectionLabel() {
        return account.kyTr(KyUsageRules.diagnosticLabel(KyUsageRules.diagnosticState(kyDiagnosticInput())))
    }
}
