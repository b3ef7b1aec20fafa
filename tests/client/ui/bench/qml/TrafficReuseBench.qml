import QtQuick
import "../../account/support"
import "qrc:/ui/qml/lib/KyText.js" as KyText

// A connected account whose imported configuration can serve a change of
// the traffic mode: change() flips the mode and opened() follows when the
// reconnect with the same configuration begins.
QtObject {
    id: bench

    property string apiOrigin: ""
    property string websiteOrigin: ""
    property var account: null
    signal opened()

    property ManualClock clock: ManualClock {}

    property QtObject shell: QtObject {
        property string kyLanguage: "en"
        property string kyPage: "home"
        property string kyError: ""
        property string kyNotice: ""
        property string kyMode: "auto"
        property string kyTrafficMode: "smart"
        function kyTr(text) { return KyText.tr(text, kyLanguage) }
        function kyUiCopy(zh, zhHant, en) { return en }
        function kySave(key, value) { return true }
        function kyHidePasswords() {}
    }

    property QtObject connection: QtObject {
        property bool isConnected: true
        property bool isConnectionInProgress: false
        signal connectionStateChanged()
        signal connectionErrorOccurred(int errorCode)
        function kySha256(text) { return text === "vpn://key" ? "h-key" : "h-other" }
        function kyAllowConnection(allowed) {}
        function disconnectByUser() {}
        function stopTunnel() {}
        function openConnection() { bench.opened() }
        function kyStorePreference(key, value) { return true }
        function kyPreference(key, fallback) { return fallback }
    }

    property QtObject servers: QtObject {
        property string defaultServerId: "srv-1"
    }

    function prepare() {
        const component = Qt.createComponent("qrc:/ui/qml/KyAccount.qml")
        account = component.createObject(bench, {
            shell: shell, clock: clock, connection: connection, servers: servers, apiOrigin: apiOrigin,
            websiteOrigin: websiteOrigin, kyToken: "bench-token", kyDevice: "windows-bench",
            kyRouteNode: "SG01", kyRouteProtocol: "xray-reality", kyRouteTransport: "tcp",
            kyOwnedProfiles: ["srv-1"]
        })
        const flow = account.kySwitchFlow
        flow.kyPaidPlan = true
        flow.kySupported = function(candidate) { return candidate.protocol === "xray-reality" }
        flow.kyApplyEntitlement = function(data) { return data.active === true }
        return account !== null
    }

    // One change to the other traffic mode, from a settled connected state.
    function change() {
        account.kyPhase = "idle"
        account.kySwitchDeadline = 0
        account.kyAttemptDeadline = 0
        account.kyPhaseDeadline = 0
        account.kySwitchFlow.kyReusableProfile = {
            session: account.kySession, device: account.kyDevice, job: "job-1", node: "SG01",
            protocol: "xray-reality", transport: "tcp", expires: clock.wallMs() + 3600000, hash: "h-key",
            serverId: "srv-1", intent: null
        }
        return account.kySwitchFlow.kySetTrafficMode(shell.kyTrafficMode === "smart" ? "global" : "smart")
    }
}
