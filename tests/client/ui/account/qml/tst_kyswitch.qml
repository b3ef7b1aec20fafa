import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KySwitchRules.js" as KySwitch

// The decisions of a change made while connected: which candidates can
// carry it, when only the preference changes, when the imported
// configuration is reused, when UDP falls back to TCP and when a failed
// location switch brings the previous one back; then the flows against the
// API stub, the mock controllers and the manual clock.
Item {
    id: root

    AccountTestRoot {
        id: harness
    }

    readonly property var mocks: harness.mocks
    readonly property var shell: harness.shell

TestCase {
    id: rules
    name: "SwitchRules"

    function supported(candidate) {
        return candidate.protocol === "xray-reality" || candidate.protocol === "openvpn"
    }

    readonly property var candidates: [
        { node: "SG01", country: "SG", protocol: "xray-reality" },
        { node: "SG01", country: "SG", protocol: "openvpn", transport: "udp" },
        { node: "SG02", country: "SG", protocol: "xray-reality", transport: "tcp" },
        { node: "JP01", country: "JP", protocol: "openvpn", transport: "udp" },
        { node: "JP02", country: "JP", protocol: "wireguard", transport: "udp" },
        { node: "", country: "JP", protocol: "openvpn", transport: "udp" },
        { node: 7, country: "JP", protocol: "openvpn", transport: "udp" },
        null
    ]

    function nodesOf(list) {
        return list.map(function(c) { return c.node + "/" + KySwitch.transportOf(c) })
    }

    function test_nodeCandidates_data() {
        return [
            { tag: "tcp", node: "SG01", country: "SG", effective: "tcp", expected: ["SG01/tcp"] },
            { tag: "auto counts as tcp", node: "SG01", country: "SG", effective: "auto", expected: ["SG01/tcp"] },
            { tag: "udp", node: "SG01", country: "SG", effective: "udp", expected: ["SG01/udp"] },
            { tag: "other country", node: "SG01", country: "JP", effective: "tcp", expected: [] },
            { tag: "no udp route", node: "SG02", country: "SG", effective: "udp", expected: [] },
            { tag: "unsupported", node: "JP02", country: "JP", effective: "udp", expected: [] },
            { tag: "empty node", node: "", country: "JP", effective: "udp", expected: [] }
        ]
    }

    function test_nodeCandidates(row) {
        compare(nodesOf(KySwitch.usableForNode(candidates, row.node, row.country, row.effective, supported)),
                row.expected)
    }

    function test_protocolCandidates_data() {
        return [
            { tag: "tcp anywhere", country: "", node: "", effective: "tcp", expected: ["SG01/tcp", "SG02/tcp"] },
            { tag: "udp anywhere", country: "", node: "", effective: "udp", expected: ["SG01/udp", "JP01/udp"] },
            { tag: "udp in JP", country: "JP", node: "", effective: "udp", expected: ["JP01/udp"] },
            { tag: "tcp in JP", country: "JP", node: "", effective: "tcp", expected: [] },
            { tag: "tcp for SG02", country: "SG", node: "SG02", effective: "tcp", expected: ["SG02/tcp"] }
        ]
    }

    function test_protocolCandidates(row) {
        const usable = KySwitch.usableForProtocol(candidates, row.country, row.node, row.effective, supported)
        compare(nodesOf(usable), row.expected)
    }

    function test_protocolTarget() {
        const usable = KySwitch.usableForProtocol(candidates, "", "", "tcp", supported)
        compare(KySwitch.protocolTarget(usable, "SG02").node, "SG02")
        compare(KySwitch.protocolTarget(usable, "XX01").node, "SG01")
        compare(KySwitch.protocolTarget([], "SG02"), null)
    }

    // One table over the choices while connected.
    function test_choices_data() {
        const base = { placeholder: false, online: true, busy: false, endAction: "", paidPlan: true,
                       effective: "tcp", offersUdp: true, connected: true, node: "JP01", connectedNode: "SG01" }
        function row(tag, change, expected) {
            return { tag: tag, input: Object.assign({}, base, change), expected: expected }
        }
        return [
            row("another node while connected", {}, "preflight"),
            row("the connected node", { node: "SG01" }, "select"),
            row("not connected", { connected: false }, "apply"),
            row("udp mode, node without udp", { effective: "udp", offersUdp: false }, "tcp"),
            row("udp mode, node with udp", { effective: "udp" }, "preflight"),
            row("placeholder", { placeholder: true }, "ignore"),
            row("offline", { online: false }, "ignore"),
            row("busy", { busy: true }, "ignore"),
            row("during a stop", { endAction: "switch" }, "ignore"),
            row("no paid plan", { paidPlan: false }, "picker")
        ]
    }

    function test_choices(row) {
        compare(KySwitch.nodeChoice(row.input), row.expected)
    }

    function test_modeOnlySaved_data() {
        const base = { connected: true, paidPlan: true, routeProtocol: "xray-reality", routeTransport: "tcp",
                       otherNodeSelected: false, mode: "auto", trafficMode: "global" }
        function row(tag, change, expected) {
            return { tag: tag, input: Object.assign({}, base, change), expected: expected }
        }
        return [
            row("auto over reality tcp", {}, true),
            row("tcp over reality tcp", { mode: "tcp" }, true),
            row("auto in smart mode", { trafficMode: "smart" }, true),
            row("reality without transport", { routeTransport: "" }, true),
            row("udp", { mode: "udp" }, false),
            row("openvpn route", { routeProtocol: "openvpn", routeTransport: "udp" }, false),
            row("another node selected", { otherNodeSelected: true }, false),
            row("not connected", { connected: false }, false),
            row("no paid plan", { paidPlan: false }, false)
        ]
    }

    function test_modeOnlySaved(row) {
        compare(KySwitch.modeOnlySaved(row.input), row.expected)
    }

    function test_effectiveMode_data() {
        return [
            { tag: "udp smart", mode: "udp", traffic: "smart", expected: "udp" },
            { tag: "auto smart", mode: "auto", traffic: "smart", expected: "tcp" },
            { tag: "auto global", mode: "auto", traffic: "global", expected: "auto" },
            { tag: "tcp global", mode: "tcp", traffic: "global", expected: "tcp" }
        ]
    }

    function test_effectiveMode(row) {
        compare(KySwitch.effectiveMode(row.mode, row.traffic), row.expected)
    }

    // One table over the reuse of the imported configuration.
    function test_reuse_data() {
        const profile = { session: 3, device: "dev", job: "job-1", node: "SG01", protocol: "xray-reality",
                          transport: "tcp", expires: 5000, hash: "h", serverId: "srv-1", intent: null }
        const base = { mode: "smart", currentMode: "global", paidPlan: true, profile: profile, supported: true,
                       session: 3, device: "dev", now: 1000, defaultServer: "srv-1", owned: ["srv-1"],
                       route: { node: "SG01", protocol: "xray-reality", transport: "tcp" } }
        const openvpn = Object.assign({}, profile, { protocol: "openvpn", transport: "udp" })
        const reality = Object.assign({}, profile, { transport: "udp" })
        function row(tag, change, expected) {
            return { tag: tag, input: Object.assign({}, base, change), expected: expected }
        }
        return [
            row("smart, reality tcp", {}, ""),
            row("smart, openvpn udp", { profile: openvpn, route: { node: "SG01", protocol: "openvpn",
                                                                     transport: "udp" } }, ""),
            row("smart, reality udp", { profile: reality, route: { node: "SG01", protocol: "xray-reality",
                                                                     transport: "udp" } }, "smart"),
            row("global, reality udp", { mode: "global", currentMode: "smart", profile: reality,
                                         route: { node: "SG01", protocol: "xray-reality", transport: "udp" } }, ""),
            row("same mode", { currentMode: "smart" }, "mode"),
            row("unknown mode", { mode: "split" }, "mode"),
            row("no paid plan", { paidPlan: false }, "plan"),
            row("no profile", { profile: null }, "profile"),
            row("unsupported", { supported: false }, "profile"),
            row("another sign-in", { session: 4 }, "owner"),
            row("another device", { device: "dev-2" }, "owner"),
            row("no job", { profile: Object.assign({}, profile, { job: "" }) }, "job"),
            row("expired", { now: 5000 }, "expired"),
            row("no longer the default server", { defaultServer: "srv-2" }, "server"),
            row("not owned", { owned: [] }, "server"),
            row("not imported yet", { profile: Object.assign({}, profile, { serverId: "" }), defaultServer: "" },
                "server"),
            row("route moved", { route: { node: "SG02", protocol: "xray-reality", transport: "tcp" } }, "route")
        ]
    }

    function test_reuse(row) {
        compare(KySwitch.reuseProblem(row.input), row.expected)
    }

    function test_reuseReply_data() {
        const good = { status: "ready", config: "vpn://key", expires_at: "2026-12-15T13:00:00Z" }
        const now = Date.parse("2026-12-15T12:00:00Z")
        function row(tag, change, expected) {
            return { tag: tag, reply: Object.assign({}, good, change), now: now, expected: expected }
        }
        return [
            row("same configuration", {}, ""),
            row("another hash", { config: "vpn://other" }, "PROFILE_REUSE_UNCONFIRMED"),
            row("not ready", { status: "pending" }, "PROFILE_REUSE_UNCONFIRMED"),
            row("empty configuration", { config: "" }, "PROFILE_REUSE_UNCONFIRMED"),
            row("expired", { expires_at: "2026-12-15T11:59:59Z" }, "PROFILE_REUSE_UNCONFIRMED"),
            row("expiry unreadable", { expires_at: "soon" }, "PROFILE_REUSE_UNCONFIRMED")
        ]
    }

    function test_reuseReply(row) {
        const sha = function(text) { return text === "vpn://key" ? "h" : "x" }
        compare(KySwitch.reuseReplyProblem(row.reply, "h", row.now, sha), row.expected)
    }

    // The provisioning reply names no route: the profile is the route the
    // configuration was provisioned for, judged as the connect road judges it.
    function test_capture_data() {
        const now = Date.parse("2026-12-15T12:00:00Z")
        const reality = { node: "SG01", protocol: "xray-reality", transport: "", endpoint: "", port: undefined }
        const openvpn = { node: "SG01", protocol: "openvpn", transport: "udp", endpoint: "203.0.113.7", port: 1194 }
        const base = { paidPlan: true, job: "job-1", route: reality, supported: supported, now: now, session: 1,
                       device: "dev", hash: "h", intent: { request_id: "r" },
                       reply: { job_id: 1, status: "ready", config: "vpn://key", expires_at: "2026-12-15T13:00:00Z" } }
        function row(tag, change, profile) {
            return { tag: tag, input: Object.assign({}, base, change), profile: profile }
        }
        return [
            row("reality without transport", {}, { protocol: "xray-reality", transport: "tcp", endpoint: "",
                                                   port: undefined }),
            row("openvpn over udp", { route: openvpn }, { protocol: "openvpn", transport: "udp",
                                                          endpoint: "203.0.113.7", port: 1194 }),
            row("no paid plan", { paidPlan: false }, null),
            row("no job", { job: "" }, null),
            row("no route", { route: null }, null),
            row("no route node", { route: Object.assign({}, reality, { node: "" }) }, null),
            row("unsupported", { route: Object.assign({}, openvpn, { protocol: "wireguard" }) }, null),
            row("expired", { now: Date.parse("2026-12-15T13:00:00Z") }, null),
            row("expiry unreadable", { reply: { status: "ready", expires_at: "later" } }, null)
        ]
    }

    function test_capture(row) {
        const profile = KySwitch.capturedProfile(row.input)
        compare(profile !== null, row.profile !== null)
        if (profile === null)
            return
        compare([profile.node, profile.protocol, profile.transport, profile.endpoint, profile.port],
                ["SG01", row.profile.protocol, row.profile.transport, row.profile.endpoint, row.profile.port])
        compare(profile.serverId, "")
        compare(profile.intent, { request_id: "r" })
        verify(profile.intent !== row.input.intent)
    }

    function test_fallback_data() {
        return [
            { tag: "udp tunnel failure", mode: "udp", phase: "connecting", code: "TUNNEL_805", falls: true },
            { tag: "udp timeout while provisioning", mode: "udp", phase: "provisioning", code: "CONNECTION_TIMEOUT",
              falls: true },
            { tag: "udp sign-in refused", mode: "udp", phase: "selecting", code: "HTTP_401", falls: false },
            { tag: "tcp", mode: "tcp", phase: "connecting", code: "TUNNEL_805", falls: false },
            { tag: "idle", mode: "udp", phase: "idle", code: "TUNNEL_805", falls: false }
        ]
    }

    function test_fallback(row) {
        compare(KySwitch.fallsBackOn(row.mode, row.phase, row.code), row.falls)
    }

    function test_fallbackOrigin() {
        compare(KySwitch.fallbackOrigin(500, 300, 900), 500)
        compare(KySwitch.fallbackOrigin(0, 300, 900), 300)
        compare(KySwitch.fallbackOrigin(0, 0, 900), 900)
    }

    readonly property var context: ({ connected: true, signedIn: true, paidPlan: true, deletionPending: false,
                                       removalPending: false, contractKnown: true, node: "SG01", country: "SG",
                                       target: "JP01", session: 2, token: "t", device: "d", mode: "udp",
                                       trafficMode: "smart", now: 10000 })

    function test_recoveryRemembered_data() {
        function row(tag, change, remembered) {
            return { tag: tag, input: Object.assign({}, context, change), remembered: remembered }
        }
        return [
            row("eligible", {}, true),
            row("same target", { target: "SG01" }, false),
            row("node of another form", { node: "SG1" }, false),
            row("lower-case node", { node: "sg01" }, false),
            row("country of another form", { country: "SGP" }, false),
            row("not connected", { connected: false }, false),
            row("no paid plan", { paidPlan: false }, false),
            row("deletion pending", { deletionPending: true }, false),
            row("removal pending", { removalPending: true }, false),
            row("contract unknown", { contractKnown: false }, false)
        ]
    }

    function test_recoveryRemembered(row) {
        const record = KySwitch.recoveryRecord(row.input)
        compare(record !== null, row.remembered)
        if (record !== null)
            compare(Object.keys(record).sort(), ["country", "createdAt", "device", "mode", "node", "session", "state",
                                                 "target", "token", "trafficMode"])
    }

    function test_recoveryCurrent_data() {
        function row(tag, change, current, state) {
            return { tag: tag, input: Object.assign({}, context, change), current: current,
                     state: state === undefined ? "armed" : state }
        }
        return [
            row("fresh", {}, true),
            row("60000 ms old", { now: 70000 }, true),
            row("60001 ms old", { now: 70001 }, false),
            row("clock went back", { now: 9999 }, false),
            row("another state", {}, false, "queued"),
            row("another sign-in", { session: 3 }, false),
            row("another token", { token: "u" }, false),
            row("mode changed", { mode: "tcp" }, false),
            row("traffic mode changed", { trafficMode: "global" }, false),
            row("signed out", { signedIn: false }, false),
            row("deletion pending", { deletionPending: true }, false)
        ]
    }

    function test_recoveryCurrent(row) {
        const record = KySwitch.recoveryRecord(context)
        compare(KySwitch.recoveryCurrent(record, row.state, row.input), row.current)
    }

    function test_recoveryArms_data() {
        return [
            { tag: "tunnel failure", phase: "connecting", started: true, route: "JP01", code: "TUNNEL_805", arms: true },
            { tag: "timeout", phase: "connecting", started: true, route: "JP01", code: "CONNECTION_TIMEOUT",
              arms: true },
            { tag: "before the native start", phase: "connecting", started: false, route: "JP01", code: "TUNNEL_805",
              arms: false },
            { tag: "while provisioning", phase: "provisioning", started: true, route: "JP01", code: "TUNNEL_805",
              arms: false },
            { tag: "another route", phase: "connecting", started: true, route: "SG01", code: "TUNNEL_805",
              arms: false },
            { tag: "http failure", phase: "connecting", started: true, route: "JP01", code: "HTTP_500", arms: false }
        ]
    }

    function test_recoveryArms(row) {
        compare(KySwitch.recoveryArms(row.phase, row.started, row.route, "JP01", row.code), row.arms)
    }
}

TestCase {
    id: flows
    name: "SwitchFlows"
    when: windowShown

    function init() { harness.prepare(flows) }

    readonly property string candidatesPath: "/api/connect-candidates"

    // Signed in, with a paid plan and connected to SG01 over the given route.
    function connected(protocol, transport) {
        const account = harness.signedIn(flows, { email: "a@b.org", account_code: "KY-1" },
                                         { kyDevice: "windows-dev" })
        const flow = account.kySwitchFlow
        flow.kyPaidPlan = true
        flow.kySupported = function(candidate) {
            return candidate.protocol === "xray-reality" || candidate.protocol === "openvpn"
        }
        account.kyNode = "SG01"
        account.kyCountry = "SG"
        account.kyRouteNode = "SG01"
        account.kyRouteProtocol = protocol === undefined ? "xray-reality" : protocol
        account.kyRouteTransport = transport === undefined ? "tcp" : transport
        mocks.connection.isConnected = true
        return account
    }

    function candidates(list) {
        return harness.reply({ candidates: list })
    }

    function down(account) {
        mocks.connection.isConnected = false
        mocks.connection.connectionStateChanged()
        mocks.clock.advance(0)
    }

    function connects(account) {
        let count = 0
        account.kySwitchFlow.kyConnectRequested.connect(function() { count += 1 })
        return function() { return count }
    }

    // One table over the choices while connected that keep the tunnel.
    function test_preflightKeepsTheTunnel_data() {
        return [
            { tag: "node without a route", change: "node", list: [{ node: "JP02", country: "JP",
                                                                    protocol: "xray-reality" }],
              query: "device_id=windows-dev&country=JP&mode=tcp", error: KySwitch.texts.noNodeRoute },
            { tag: "node over udp only", change: "node", list: [{ node: "JP01", country: "JP", protocol: "openvpn",
                                                                  transport: "udp" }],
              query: "device_id=windows-dev&country=JP&mode=tcp", error: KySwitch.texts.noNodeRoute },
            { tag: "protocol without a route", change: "protocol", list: [],
              query: "device_id=windows-dev&country=SG&mode=tcp", error: KySwitch.texts.noProtocolRoute }
        ]
    }

    function test_preflightKeepsTheTunnel(row) {
        const account = connected("openvpn", "udp")
        const flow = account.kySwitchFlow
        shell.kyMode = "udp"
        shell.kyTrafficMode = "global"
        BackendStubs.script("api", "GET", candidatesPath, candidates(row.list))
        if (row.change === "node") {
            shell.kyMode = "tcp"
            compare(flow.kyPickNode({ node: "JP01", country: "JP", online: true, udp: true }), "preflight")
        } else {
            verify(flow.kySetProtocol("tcp"))
        }
        verify(flow.kyProtocolChecking)
        harness.settle(flows, account)
        compare(harness.requests("GET", candidatesPath)[0].target, candidatesPath + "?" + row.query)
        compare(shell.kyError, row.error)
        compare(account.kyEndAction, "")
        compare(account.kySwitchDeadline, 0)
        compare(mocks.connection.tunnelEnds(), [])
        compare(flow.kyPendingNode, "")
        compare(flow.kyPendingProtocol, "")
        verify(!flow.kyProtocolChecking)
    }

    function test_autoOverRealityOnlySavesTheMode() {
        const account = connected()
        shell.kyMode = "tcp"
        verify(account.kySwitchFlow.kySetProtocol("auto"))
        harness.settle(flows, account)
        compare(shell.kyMode, "auto")
        compare(mocks.connection.stored.mode, "auto")
        compare(harness.requests().length, 0)
        compare(account.kyEndAction, "")
        compare(mocks.connection.tunnelEnds(), [])
    }

    function test_nodeSwitchStopsThenConnects() {
        const account = connected()
        const flow = account.kySwitchFlow
        const count = connects(account)
        BackendStubs.script("api", "GET", candidatesPath, candidates([{ node: "JP01", country: "JP",
                                                                        protocol: "xray-reality" }]))
        flow.kyPickNode({ node: "JP01", country: "JP", online: true, udp: false })
        verify(account.kySwitchDeadline > 0)
        harness.settle(flows, account)
        compare(account.kyEndAction, "switch")
        compare(flow.kyNodeRecovery.state, "armed")
        compare(flow.kyNodeRecovery.node, "SG01")
        compare(count(), 0)
        down(account)
        compare(account.kyEndAction, "")
        compare(account.kyNode, "JP01")
        compare(account.kyCountry, "JP")
        compare(mocks.connection.stored.node, "JP01")
        compare(count(), 1)
        verify(account.kySwitchDeadline > 0, "the reconnect runs inside the same budget")
    }

    function test_nodeWithoutUdpBecomesATcpChange() {
        const account = connected("openvpn", "udp")
        const flow = account.kySwitchFlow
        shell.kyMode = "udp"
        const count = connects(account)
        BackendStubs.script("api", "GET", candidatesPath, candidates([
            { node: "JP02", country: "JP", protocol: "xray-reality" },
            { node: "JP01", country: "JP", protocol: "xray-reality", transport: "tcp" }]))
        compare(flow.kyPickNode({ node: "JP01", country: "JP", online: true, udp: false }), "tcp")
        compare(flow.kyPendingProtocol, "tcp")
        harness.settle(flows, account)
        compare(harness.requests("GET", candidatesPath)[0].target,
                candidatesPath + "?device_id=windows-dev&country=JP&mode=tcp")
        compare(account.kyEndAction, "protocol")
        down(account)
        compare(shell.kyMode, "tcp")
        compare(mocks.connection.stored.mode, "tcp")
        compare(account.kyNode, "JP01")
        compare(count(), 1)
    }

    function test_modeNotSavedPutsTheTrafficModeBack() {
        const account = connected()
        const flow = account.kySwitchFlow
        mocks.connection.isConnected = false
        shell.kyTrafficMode = "smart"
        flow.kyPendingProtocol = "udp"
        flow.kyPendingProtocolTraffic = "global"
        mocks.connection.answers.kyStorePreference = function(key) { return key !== "mode" }
        verify(!flow.kyApplyProtocol())
        compare(shell.kyError, KySwitch.texts.modeNotSaved)
        compare(mocks.connection.stored.trafficMode, "smart")
        compare(shell.kyTrafficMode, "smart")
        compare(shell.kyMode, "auto")
        compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kyStorePreference") === 0 }),
                ["kyStorePreference trafficMode global", "kyStorePreference mode udp",
                 "kyStorePreference trafficMode smart"])
    }

    function test_trafficChangeStopsThenConnects() {
        const account = connected()
        const count = connects(account)
        verify(account.kySwitchFlow.kySetTrafficMode("global"))
        compare(account.kyEndAction, "traffic")
        down(account)
        compare(shell.kyTrafficMode, "global")
        compare(mocks.connection.stored.trafficMode, "global")
        compare(count(), 1)
    }

    function test_tcpFallbackOnce() {
        const account = connected("openvpn", "udp")
        const flow = account.kySwitchFlow
        shell.kyMode = "udp"
        const count = connects(account)
        verify(flow.kyFallbackToTcp())
        verify(flow.kyTcpFallbackQueued)
        compare(flow.kyMainButtonText(), "取消连接")
        compare(account.kyEndAction, "protocol")
        // Taken once: during its stop, another failure does not queue more.
        verify(!flow.kyFallbackToTcp())
        compare(account.kyEndAction, "protocol")
        down(account)
        compare(shell.kyMode, "tcp")
        compare(count(), 1)
        // Cancelled while queued: nothing reconnects.
        shell.kyMode = "udp"
        flow.kyTcpFallbackQueued = false
        mocks.connection.isConnected = true
        verify(flow.kyFallbackToTcp())
        verify(flow.kyCancelFallback())
        compare(account.kyEndAction, "cancel")
        verify(!flow.kyTcpFallbackQueued)
        down(account)
        compare(count(), 1)
        compare(shell.kyMode, "udp")
    }

    function test_fallbackRefused_data() {
        return [
            { tag: "mode tcp", mode: "tcp", deletion: false },
            { tag: "deletion pending", mode: "udp", deletion: true }
        ]
    }

    function test_fallbackRefused(row) {
        const account = connected("openvpn", "udp")
        shell.kyMode = row.mode
        if (row.deletion)
            mocks.connection.receipts = [{ version: 1, request_id: "00000000-0000-4000-8000-000000000009",
                                           owner: "KY-1", token: "tok-1", state: "unconfirmed" }]
        account.kyDeletionFlow.kyRefreshWindowsDeletion("")
        compare(account.kyDeletionPending, row.deletion)
        verify(!account.kySwitchFlow.kyFallbackToTcp())
        compare(account.kyEndAction, "")
    }

    function test_recoveryClaimedOnce() {
        const account = connected()
        const flow = account.kySwitchFlow
        const count = connects(account)
        flow.kyRememberNodeRecovery("JP01")
        compare(flow.kyNodeRecovery.state, "armed")
        mocks.connection.isConnected = false
        account.kyRouteNode = "JP01"
        account.kyNode = "JP01"
        account.kyPhase = "connecting"
        verify(!flow.kyArmNodeRecovery("HTTP_500", true))
        verify(flow.kyArmNodeRecovery("TUNNEL_805", true))
        compare(flow.kyNodeRecovery.state, "queued")
        account.kyPhase = "idle"
        verify(flow.kyTryNodeRecovery())
        verify(!flow.kyTryNodeRecovery())
        compare(count(), 1)
        compare(account.kyNode, "SG01")
        // Back on the previous node: the notice.
        account.kyRouteNode = "SG01"
        flow.kyFinishNodeRecoveryNotice()
        compare(shell.kyNotice, KySwitch.texts.previousRestored)
        compare(flow.kyNodeRecovery, null)
    }

    function test_recoveryDropped_data() {
        return [
            { tag: "too old", wait: 60001, stop: "", notice: false },
            { tag: "another stop", wait: 0, stop: "cancel", notice: false }
        ]
    }

    function test_recoveryDropped(row) {
        const account = connected()
        const flow = account.kySwitchFlow
        flow.kyRememberNodeRecovery("JP01")
        mocks.clock.advance(row.wait)
        if (row.stop.length > 0)
            account.kyStop(row.stop)
        mocks.connection.isConnected = false
        account.kyRouteNode = "JP01"
        account.kyNode = "JP01"
        account.kyPhase = "connecting"
        verify(!flow.kyArmNodeRecovery("TUNNEL_805", true))
        account.kyPhase = "idle"
        verify(!flow.kyTryNodeRecovery())
    }

    function test_recoveryNoticeOnlyWhenThePreviousNodeIsBack() {
        const account = connected()
        const flow = account.kySwitchFlow
        flow.kyRememberNodeRecovery("JP01")
        flow.kyNodeRecovery = Object.assign({}, flow.kyNodeRecovery, { state: "running" })
        account.kyRouteNode = "JP01"
        flow.kyFinishNodeRecoveryNotice()
        compare(shell.kyNotice, "")
        compare(flow.kyNodeRecovery, null)
    }

    // A reusable profile of the route in use, imported as "srv-1".
    function reusable(account, protocol, transport, overrides) {
        const flow = account.kySwitchFlow
        account.kyRouteProtocol = protocol
        account.kyRouteTransport = transport
        mocks.servers.defaultServerId = "srv-1"
        account.kyOwnedProfiles = ["srv-1"]
        flow.kyReusableProfile = Object.assign({ session: account.kySession, device: account.kyDevice, job: "job-1",
                                                 node: "SG01", protocol: protocol, transport: transport,
                                                 expires: mocks.clock.wallMs() + 3600000, hash: "h-key",
                                                 serverId: "srv-1", intent: null }, overrides || {})
        flow.kyApplyEntitlement = function(data) { return data.active === true }
        mocks.connection.answers.kySha256 = function(text) { return text === "vpn://key" ? "h-key" : "h-other" }
        BackendStubs.script("api", "GET", "/api/entitlement", harness.reply({ active: true }))
        BackendStubs.script("api", "GET", "/api/provision/job-1", harness.reply({
            status: "ready", config: "vpn://key", expires_at: new Date(mocks.clock.wallMs() + 7200000).toISOString() }))
    }

    // One table over the reuse: a reused profile reconnects with the same
    // configuration and no new grant; any other goes through a full switch.
    function test_reuse_data() {
        const hour = 3600000
        return [
            { tag: "smart, reality tcp", protocol: "xray-reality", transport: "tcp", from: "global", to: "smart",
              reused: true },
            { tag: "smart, openvpn udp", protocol: "openvpn", transport: "udp", from: "global", to: "smart",
              reused: true },
            { tag: "smart, reality udp", protocol: "xray-reality", transport: "udp", from: "global", to: "smart",
              reused: false },
            { tag: "global, reality udp", protocol: "xray-reality", transport: "udp", from: "smart", to: "global",
              reused: true },
            { tag: "global, openvpn udp", protocol: "openvpn", transport: "udp", from: "smart", to: "global",
              reused: true },
            { tag: "expired", protocol: "xray-reality", transport: "tcp", from: "global", to: "smart",
              profile: { expires: 0 }, reused: false },
            { tag: "no longer the default server", protocol: "xray-reality", transport: "tcp", from: "global",
              to: "smart", defaultServer: "srv-2", reused: false },
            { tag: "not owned", protocol: "xray-reality", transport: "tcp", from: "global", to: "smart",
              owned: [], reused: false },
            { tag: "another sign-in", protocol: "xray-reality", transport: "tcp", from: "global", to: "smart",
              profile: { session: -1 }, reused: false }
        ]
    }

    function test_reuse(row) {
        const account = connected()
        reusable(account, row.protocol, row.transport, row.profile)
        if (row.defaultServer !== undefined)
            mocks.servers.defaultServerId = row.defaultServer
        if (row.owned !== undefined)
            account.kyOwnedProfiles = row.owned
        shell.kyTrafficMode = row.from
        // The usage clock has seen the connection.
        mocks.connection.connectionStateChanged()
        const usage = account.kyUsageFlow
        const seen = usage.kyUsageCheckpoint
        const seenBoot = usage.kyConnectionSeenAt
        verify(seen > 0)
        mocks.clock.advance(5000)
        mocks.connection.calls = []
        verify(account.kySwitchFlow.kySetTrafficMode(row.to))
        if (!row.reused) {
            compare(account.kyEndAction, "traffic")
            harness.settle(flows, account)
            compare(harness.requests().length, 0)
            return
        }
        compare(account.kyPhase, "checking")
        compare(account.kyEndAction, "")
        harness.settle(flows, account)
        compare(harness.requests("GET", "/api/entitlement").length, 1)
        compare(harness.requests("GET", "/api/provision/job-1").length, 1)
        compare(harness.requests().filter(function(r) { return r.method === "POST" }).length, 0)
        compare(shell.kyTrafficMode, row.to)
        compare(mocks.connection.stored.trafficMode, row.to)
        compare(account.kyPhase, "connecting")
        compare(account.kyAttemptDeadline, account.kySwitchDeadline)
        // The time on the old mode is recorded and the clock starts again.
        verify(usage.kyUsageCheckpoint > seen)
        verify(usage.kyConnectionSeenAt >= seenBoot + 5000)
        const recorded = JSON.parse(mocks.connection.stored.usageHistory)
        compare(Object.keys(recorded).reduce(function(sum, day) { return sum + recorded[day] }, 0),
                (usage.kyUsageCheckpoint - seen) / 1000)
        compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kySha256") < 0
                                                                   && c.indexOf("kyStorePreference") < 0 }),
                ["kyAllowConnection true", "openConnection"])
    }

    function test_reuseFailures_data() {
        return [
            { tag: "another hash", entitlement: { active: true }, config: "vpn://other",
              code: "PROFILE_REUSE_UNCONFIRMED", error: KySwitch.texts.profileIncomplete, dropped: true },
            { tag: "no active plan", entitlement: { active: false }, config: "vpn://key",
              code: "NO_ACTIVE_PLAN", error: KySwitch.texts.noActivePlan, dropped: false }
        ]
    }

    function test_reuseFailures(row) {
        const account = connected()
        reusable(account, "xray-reality", "tcp")
        BackendStubs.script("api", "GET", "/api/entitlement", harness.reply(row.entitlement))
        BackendStubs.script("api", "GET", "/api/provision/job-1", harness.reply({
            status: "ready", config: row.config, expires_at: new Date(mocks.clock.wallMs() + 7200000).toISOString() }))
        shell.kyTrafficMode = "global"
        mocks.connection.calls = []
        verify(account.kySwitchFlow.kySetTrafficMode("smart"))
        harness.settle(flows, account)
        compare(account.kyFailureCode, row.code)
        compare(shell.kyError, row.error)
        compare(shell.kyTrafficMode, "global")
        compare(account.kySwitchFlow.kyReusableProfile === null, row.dropped)
        verify(mocks.connection.calls.indexOf("kyAllowConnection false") >= 0)
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        // The tunnel is closed under the failure's confirmation deadline.
        compare(account.kyPhase, "stopping")
        compare(account.kyEndAction, "cancel")
        verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
        down(account)
        compare(account.kyPhase, "idle")
        compare(account.kyEndAction, "")
    }

    // What counts as supported is the connect road's judgement, under the
    // protocol a change is on its way to: a TCP route chosen in UDP mode is
    // served by the change to TCP. Without the plan flow's entitlement no
    // plan counts as paid.
    function test_defaultHooks() {
        const account = harness.signedIn(flows, { email: "a@b.org" })
        const flow = account.kySwitchFlow
        compare(typeof flow.kySupported, "function")
        const tcpRoute = { node: "JP01", country: "JP", protocol: "xray-reality", transport: "tcp" }
        const udpRoute = { node: "SG01", country: "SG", protocol: "openvpn", transport: "udp", endpoint: "203.0.113.1",
                           port: 1194 }
        shell.kyMode = "udp"
        shell.kyTrafficMode = "global"
        compare(flow.kySupported(tcpRoute), false)
        compare(flow.kySupported(udpRoute), true)
        flow.kyPendingProtocol = "tcp"
        compare(flow.kySupported(tcpRoute), true)
        compare(flow.kySupported(udpRoute), false)
        flow.kyPendingProtocol = ""
        compare(flow.kySupported({ node: "SG01", protocol: "wireguard" }), false)
        compare(typeof flow.kyApplyEntitlement, "function")
        compare(flow.kyApplyEntitlement({ active: true }), false)
        verify(!flow.kyPaidPlan)
    }

    function test_abortReleasesThePreflight() {
        const account = connected()
        BackendStubs.script("api", "GET", candidatesPath, [{ ending: "hang" }])
        account.kySwitchFlow.kyPickNode({ node: "JP01", country: "JP", online: true, udp: false })
        verify(account.kySwitchFlow.kyProtocolChecking)
        account.kyStop("cancel")
        verify(!account.kySwitchFlow.kyProtocolChecking)
    }

    // ---- The profile the connect road provisioned ----

    readonly property string scope: "5c".repeat(32)
    readonly property string firstRequestId: "00000000-0000-4000-8000-000000000001"

    function provisionedCandidate(protocol) {
        return protocol === "openvpn"
                ? { node: "SG01", country: "SG", protocol: "openvpn", transport: "udp", endpoint: "203.0.113.7",
                    port: 1194 }
                : { node: "SG01", country: "SG", protocol: "xray-reality", transport: "tcp" }
    }

    // The backend's provisioning answer as it comes: the job, its status,
    // the configuration and its expiry; never the route it was asked for.
    // Through the request-intent contract it is also bound to the request.
    function provisioningReply(protocol, expiresAt, contract) {
        const reply = { job_id: 7, status: "ready", config: "vpn://key", expires_at: expiresAt }
        if (!contract)
            return reply
        return Object.assign(reply, { contract: "ky.switch-intent.v1", request_id: firstRequestId, seq: 5,
                                      deadline: "2030-01-01T00:00:00Z",
                                      route: { name: "SG01", protocol: protocol, transport: "tcp" } })
    }

    // Where the configuration of job 7 is read again.
    function profileLookup(protocol, contract) {
        if (contract)
            return "/api/switch-requests/" + firstRequestId
        return (protocol === "openvpn" ? "/api/windows" : "/api") + "/provision/7"
    }

    function provisionings() {
        return harness.requests().filter(function(r) {
            return r.method === "POST" && /\/provision-exact$/.test(r.path)
        }).length
    }

    // Connected to SG01 through the whole connect road, with the backend
    // stubs answering as the backend does; OpenVPN goes over UDP in mode
    // "udp", REALITY over TCP in mode "auto".
    function provisioned(row) {
        const account = harness.signedIn(flows, { email: "a@b.org", account_code: "KY-1" }, {
            kyDevice: "windows-dev", imports: mocks.imports, install: mocks.install, subscription: mocks.subscription,
            ipSplitTunneling: mocks.ipSplitTunneling, appSplitTunneling: mocks.appSplitTunneling })
        const openvpn = row.protocol === "openvpn"
        const flow = account.kySwitchFlow
        flow.kyPaidPlan = true
        flow.kyApplyEntitlement = function(data) { return data.active === true }
        account.kyNode = "SG01"
        account.kyCountry = "SG"
        shell.kyMode = openvpn ? "udp" : "auto"
        shell.kyTrafficMode = row.from
        mocks.servers.ids = ["srv-old"]
        mocks.imports.config = JSON.stringify({ defaultContainer: openvpn ? "corvel-openvpn" : "corvel-xray" })
        mocks.imports.answers.importConfig = function() {
            mocks.servers.ids = mocks.servers.ids.concat(["srv-new"])
            mocks.imports.importFinished()
        }
        // The key's remote line names the candidate's endpoint and port.
        mocks.connection.answers.kyOpenVpnUdpProfileMatches = function(key, endpoint, port) {
            return key === "vpn://key" && endpoint === "203.0.113.7" && port === 1194
        }
        mocks.connection.answers.kySha256 = function(text) {
            return text === "KY-1|windows-dev" ? scope : "sha:" + text
        }
        const expiresAt = new Date(mocks.clock.wallMs() + (row.expiresInMs || 3600000)).toISOString()
        const listing = { candidates: [provisionedCandidate(row.protocol)] }
        if (row.contract)
            listing.switch_contract = { name: "ky.switch-intent.v1", enabled: true, expected_seq: 4,
                                        lookup_path: "/api/switch-requests/{request_id}", max_remaining_ms: 5000 }
        const ready = harness.reply(provisioningReply(row.protocol, expiresAt, row.contract))
        const prefix = openvpn ? "/api/windows" : "/api"
        BackendStubs.script("api", "GET", "/api/entitlement", harness.reply({ active: true }))
        BackendStubs.script("api", "POST", "/api/devices", harness.reply({ ok: true }))
        BackendStubs.script("api", "GET", prefix + "/connect-candidates", harness.reply(listing))
        BackendStubs.script("api", "POST", (row.contract ? "/api" : prefix) + "/provision-exact", ready)
        BackendStubs.script("api", "GET", profileLookup(row.protocol, row.contract), ready)
        account.kyConnectFlow.kyConnect()
        harness.settle(flows, account)
        compare(mocks.connection.calls.slice(-2), ["kyAllowConnection true", "openConnection"])
        mocks.connection.isConnectionInProgress = true
        mocks.connection.connectionStateChanged()
        mocks.connection.isConnectionInProgress = false
        mocks.connection.isConnected = true
        mocks.connection.connectionStateChanged()
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(account.kyRouteProtocol, row.protocol)
        compare(provisionings(), 1)
        return account
    }

    // A traffic-mode change keeps the configuration the connect road
    // provisioned wherever it can serve the new mode: a fresh entitlement and
    // a read of the same job, then a reconnect with no new provisioning.
    // Where it cannot, the tunnel stops and a new configuration is
    // provisioned.
    function test_provisionedProfile_data() {
        function row(tag, change, reused) {
            return Object.assign({ tag: tag, protocol: "xray-reality", from: "global", to: "smart", reused: reused },
                                 change)
        }
        return [
            row("reality over tcp, to smart", {}, true),
            row("reality over tcp, to global", { from: "smart", to: "global" }, true),
            row("openvpn over udp, to smart", { protocol: "openvpn" }, true),
            row("openvpn over udp, to global", { protocol: "openvpn", from: "smart", to: "global" }, true),
            row("reality through the contract", { contract: true }, true),
            row("expired", { expiresInMs: 60000, waitMs: 60001 }, false),
            row("openvpn expired", { protocol: "openvpn", expiresInMs: 60000, waitMs: 60001 }, false),
            row("no longer the default server", { defaultServer: "srv-other" }, false)
        ]
    }

    function test_provisionedProfile(row) {
        const account = provisioned(row)
        const lookup = profileLookup(row.protocol, row.contract)
        if (row.waitMs !== undefined)
            mocks.clock.advance(row.waitMs)
        if (row.defaultServer !== undefined)
            mocks.servers.defaultServerId = row.defaultServer
        mocks.connection.calls = []
        verify(account.kySwitchFlow.kySetTrafficMode(row.to))
        if (!row.reused) {
            compare(account.kyEndAction, "traffic")
            down(account)
            harness.settle(flows, account)
            compare(provisionings(), 2)
            compare(harness.requests("GET", lookup).length, 0)
            compare(shell.kyTrafficMode, row.to)
            compare(mocks.connection.calls.slice(-2), ["kyAllowConnection true", "openConnection"])
            return
        }
        compare(account.kyEndAction, "")
        compare(account.kyPhase, "checking")
        harness.settle(flows, account)
        compare(harness.requests("GET", "/api/entitlement").length, 2)
        compare(harness.requests("GET", lookup).length, 1)
        compare(provisionings(), 1)
        compare(shell.kyTrafficMode, row.to)
        compare(account.kyPhase, "connecting")
        compare(account.kyMessage, "正在连接SG…")
        verify(!account.kyConnectFlow.kyNativeStartObserved)
        const tunnelCalls = mocks.connection.calls.filter(function(c) {
            return /^(kyAllowConnection|openConnection|disconnectByUser|stopTunnel)/.test(c)
        })
        compare(tunnelCalls, ["kyAllowConnection true", "openConnection"])
        compare(mocks.servers.defaultServerId, "srv-new")
        mocks.connection.connectionStateChanged()
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
    }

    // The configuration read for a reuse through the contract must be the
    // answer to the original request.
    function test_provisionedProfileUnbound() {
        const row = { protocol: "xray-reality", from: "global", to: "smart", contract: true }
        const account = provisioned(row)
        const expiresAt = new Date(mocks.clock.wallMs() + 3600000).toISOString()
        BackendStubs.script("api", "GET", profileLookup(row.protocol, true),
                            harness.reply(Object.assign(provisioningReply(row.protocol, expiresAt, true), { seq: 4 })))
        mocks.connection.calls = []
        verify(account.kySwitchFlow.kySetTrafficMode(row.to))
        harness.settle(flows, account)
        compare(account.kyFailureCode, "SWITCH_PROFILE_UNCONFIRMED")
        compare(shell.kyError, KySwitch.texts.profileUnbound)
        compare(shell.kyTrafficMode, row.from)
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        verify(mocks.connection.calls.indexOf("kyAllowConnection false") >= 0)
        compare(provisionings(), 1)
    }

    // A lookup that never answers ends the check at its call deadline; the
    // old tunnel stays.
    function test_reuseLookupLostKeepsTheTunnel() {
        const account = connected()
        reusable(account, "xray-reality", "tcp")
        BackendStubs.script("api", "GET", "/api/provision/job-1", [{ ending: "hang" }])
        shell.kyTrafficMode = "global"
        mocks.connection.calls = []
        verify(account.kySwitchFlow.kySetTrafficMode("smart"))
        tryVerify(function() { return harness.requests("GET", "/api/provision/job-1").length === 1 }, 10000)
        mocks.clock.advance(16000)
        compare(account.kyPhase, "idle")
        verify(shell.kyError.length > 0)
        compare(account.kySwitchDeadline, 0)
        compare(shell.kyTrafficMode, "global")
        compare(mocks.connection.tunnelEnds(), [])
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
    }
}
}
