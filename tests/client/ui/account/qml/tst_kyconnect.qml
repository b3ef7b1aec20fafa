import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyConnectRules.js" as KyConnectRules
import "qrc:/ui/qml/lib/KySwitchRules.js" as KySwitch
import "qrc:/ui/qml/lib/KyLocationRules.js" as KyLocationRules
import "qrc:/ui/qml/lib/KyAccountRules.js" as KyRules
import "qrc:/ui/qml/lib/KyDiagnostics.js" as KyDiagnostics

// The connect road: its rules alone, then the road against the API stub, the
// mock controllers and the manual clock: every phase to the native start,
// provisioning polls, the request-intent contract, results and import, the
// native state, failures, stops, the main button and the tray.
Item {
    id: root

    AccountTestRoot {
        id: harness
    }

    readonly property var mocks: harness.mocks
    readonly property var shell: harness.shell

TestCase {
    id: rules
    name: "ConnectRules"

    readonly property var contract: ({ name: "ky.switch-intent.v1", enabled: true, expected_seq: 4,
                                       lookup_path: "/api/switch-requests/{request_id}", max_remaining_ms: 5000 })
    readonly property var route: ({ node: "SG01", protocol: "xray-reality", transport: "tcp" })
    readonly property string scope: "ab".repeat(32)

    function test_contract_data() {
        function row(tag, change, routeChange, scopeText, expected) {
            return { tag: tag, contract: change === null ? null : Object.assign({}, contract, change),
                     route: Object.assign({}, route, routeChange), scope: scopeText === null ? scope : scopeText,
                     expected: expected }
        }
        const invalid = "SWITCH_CONTRACT_INVALID"
        return [
            row("valid", {}, {}, null, ""),
            row("transport absent", {}, { transport: "" }, null, ""),
            row("not an object", null, {}, null, invalid),
            row("other name", { name: "ky.switch-intent.v2" }, {}, null, invalid),
            row("enabled as text", { enabled: "true" }, {}, null, invalid),
            row("sequence as text", { expected_seq: "4" }, {}, null, invalid),
            row("sequence negative", { expected_seq: -1 }, {}, null, invalid),
            row("sequence at the limit", { expected_seq: 9007199254740991 }, {}, null, invalid),
            row("sequence fractional", { expected_seq: 1.5 }, {}, null, invalid),
            row("other lookup path", { lookup_path: "/api/other/{request_id}" }, {}, null, invalid),
            row("remaining 0", { max_remaining_ms: 0 }, {}, null, invalid),
            row("remaining 5001", { max_remaining_ms: 5001 }, {}, null, invalid),
            row("node with a slash", {}, { node: "SG/01" }, null, invalid),
            row("node of 41 characters", {}, { node: "N".repeat(41) }, null, invalid),
            row("openvpn route", {}, { protocol: "openvpn", transport: "udp" }, null, invalid),
            row("reality over udp", {}, { transport: "udp" }, null, invalid),
            row("no scope", {}, {}, "", invalid)
        ]
    }

    function test_contract(row) {
        compare(KyConnectRules.contractProblem(row.contract, row.route, row.scope), row.expected)
    }

    readonly property var intent: ({ key: "00000000-0000-4000-8000-000000000001", expectedSeq: 4, node: "SG01",
                                     protocol: "xray-reality", transport: "tcp", job: 0, deadline: "" })
    readonly property var bound: ({ contract: "ky.switch-intent.v1", request_id: "00000000-0000-4000-8000-000000000001",
                                    seq: 5, job_id: 9, deadline: "2026-12-15T12:00:00Z",
                                    route: { name: "SG01", protocol: "xray-reality", transport: "tcp" } })

    function test_boundReply_data() {
        function row(tag, change, intentChange, expected) {
            return { tag: tag, reply: change === null ? null : Object.assign({}, bound, change),
                     intent: Object.assign({}, intent, intentChange), expected: expected }
        }
        return [
            row("bound", {}, {}, true),
            row("deadline with fraction and offset", { deadline: "2026-12-15T12:00:00.250+08:00" }, {}, true),
            row("seq equal to the expected", { seq: 4 }, {}, false),
            row("seq two ahead", { seq: 6 }, {}, false),
            row("another request", { request_id: "00000000-0000-4000-8000-000000000002" }, {}, false),
            row("another contract", { contract: "ky.switch-intent.v2" }, {}, false),
            row("job 0", { job_id: 0 }, {}, false),
            row("job as text", { job_id: "9" }, {}, false),
            row("job changed", {}, { job: 8 }, false),
            row("job kept", {}, { job: 9 }, true),
            row("deadline without zone", { deadline: "2026-12-15T12:00:00" }, {}, false),
            row("deadline that does not parse", { deadline: "2026-13-45T12:00:00Z" }, {}, false),
            row("deadline changed", {}, { deadline: "2026-12-15T12:00:01Z" }, false),
            row("route an array", { route: [] }, {}, false),
            row("route of another node", { route: { node: "JP01", protocol: "xray-reality", transport: "tcp" } },
                {}, false),
            row("route name and node disagree", { route: { name: "SG01", node: "JP01", protocol: "xray-reality",
                                                           transport: "tcp" } }, {}, false),
            row("route of another transport", { route: { name: "SG01", protocol: "xray-reality", transport: "udp" } },
                {}, false),
            row("null", null, {}, false)
        ]
    }

    function test_boundReply(row) {
        compare(KyConnectRules.boundReply(row.intent, row.reply), row.expected)
    }

    function test_contractStatus_data() {
        const now = Date.parse("2026-12-15T12:00:00Z")
        function row(tag, reply, expected) {
            return { tag: tag, reply: reply, now: now, expected: expected }
        }
        const later = "2026-12-15T12:10:00Z"
        return [
            row("expired", { status: "expired" }, "SWITCH_EXPIRED"),
            row("superseded", { status: "superseded" }, "SWITCH_SUPERSEDED"),
            row("cleanup pending", { status: "cleanup_pending" }, "SWITCH_CLEANUP_PENDING"),
            row("failed", { status: "failed" }, "SWITCH_FAILED"),
            row("unknown", { status: "queued" }, "SWITCH_STATUS_UNCONFIRMED"),
            row("missing", {}, "SWITCH_STATUS_UNCONFIRMED"),
            row("pending", { status: "pending" }, ""),
            row("running", { status: "running" }, ""),
            row("ready", { status: "ready", config: "vpn://k", expires_at: later }, ""),
            row("ready without config", { status: "ready", expires_at: later }, "SWITCH_READY_UNCONFIRMED"),
            row("ready with empty config", { status: "ready", config: "", expires_at: later },
                "SWITCH_READY_UNCONFIRMED"),
            row("ready expired", { status: "ready", config: "vpn://k", expires_at: "2026-12-15T11:59:59Z" },
                "SWITCH_READY_UNCONFIRMED"),
            row("ready expiring now", { status: "ready", config: "vpn://k", expires_at: "2026-12-15T12:00:00Z" },
                "SWITCH_READY_UNCONFIRMED")
        ]
    }

    function test_contractStatus(row) {
        compare(KyConnectRules.contractStatusProblem(row.reply, row.now), row.expected)
    }

    function test_resultJob_data() {
        return [
            { tag: "absent", reply: { status: "pending" }, known: 0, ok: true, job: 0 },
            { tag: "null", reply: { job_id: null }, known: 3, ok: true, job: 3 },
            { tag: "empty text", reply: { job_id: "" }, known: 0, ok: true, job: 0 },
            { tag: "first", reply: { job_id: 7 }, known: 0, ok: true, job: 7 },
            { tag: "same", reply: { job_id: 7 }, known: 7, ok: true, job: 7 },
            { tag: "largest", reply: { job_id: 9007199254740991 }, known: 0, ok: true, job: 9007199254740991 },
            { tag: "true", reply: { job_id: true }, known: 0, ok: false },
            { tag: "zero", reply: { job_id: 0 }, known: 0, ok: false },
            { tag: "2^53", reply: { job_id: 9007199254740992 }, known: 0, ok: false },
            { tag: "changed", reply: { job_id: 8 }, known: 7, ok: false },
            { tag: "text", reply: { job_id: "7" }, known: 0, ok: false },
            { tag: "fraction", reply: { job_id: 7.5 }, known: 0, ok: false }
        ]
    }

    function test_resultJob(row) {
        const result = KyConnectRules.resultJob(row.reply, row.known)
        compare(result.ok, row.ok)
        if (row.ok)
            compare(result.job, row.job)
    }

    function test_resultStep_data() {
        return [
            { tag: "ready", reply: { status: "ready", config: "vpn://k" }, job: 0, step: "import" },
            { tag: "ready without config", reply: { status: "ready" }, job: 7, step: "incomplete" },
            { tag: "failed", reply: { status: "failed" }, job: 7, step: "failed" },
            { tag: "pending with job", reply: { status: "pending" }, job: 7, step: "poll" },
            { tag: "completed with job", reply: { status: "completed" }, job: 7, step: "poll" },
            { tag: "pending without job", reply: { status: "pending" }, job: 0, step: "incomplete" },
            { tag: "unknown", reply: { status: "later" }, job: 7, step: "incomplete" }
        ]
    }

    function test_resultStep(row) {
        compare(KyConnectRules.resultStep(row.reply, row.job), row.step)
    }

    function test_pollSchedule() {
        const delays = []
        for (let polls = 0; polls < 9; ++polls)
            delays.push(KyConnectRules.pollDelayMs(polls))
        compare(delays, [300, 500, 700, 900, 1100, 1300, 1500, 1500, 1500])
    }

    function test_candidateSupport_data() {
        const openvpn = { node: "SG02", protocol: "openvpn", transport: "udp", endpoint: "203.0.113.7", port: 1194 }
        function row(tag, change, mode, traffic, expected) {
            return { tag: tag, candidate: Object.assign({}, openvpn, change), mode: mode, traffic: traffic,
                     expected: expected }
        }
        return [
            row("openvpn over udp", {}, "udp", "smart", true),
            row("openvpn in global mode", {}, "udp", "global", true),
            row("openvpn in tcp mode", {}, "tcp", "smart", false),
            row("openvpn over tcp", { transport: "tcp" }, "udp", "smart", false),
            row("leading zero", { endpoint: "203.0.113.07" }, "udp", "smart", false),
            row("part over 255", { endpoint: "203.0.113.256" }, "udp", "smart", false),
            row("first part 0", { endpoint: "0.1.2.3" }, "udp", "smart", false),
            row("loopback", { endpoint: "127.0.0.1" }, "udp", "smart", false),
            row("multicast", { endpoint: "224.0.0.1" }, "udp", "smart", false),
            // A server named by DNS name is looked up by the connection.
            row("host name", { endpoint: "vpn.example.org" }, "udp", "smart", true),
            row("host name ending in a number", { endpoint: "vpn.10" }, "udp", "smart", false),
            row("port 70000", { port: 70000 }, "udp", "smart", false),
            row("port 0", { port: 0 }, "udp", "smart", false),
            row("port as text", { port: "1194" }, "udp", "smart", false),
            row("reality over tcp", { protocol: "xray-reality", transport: "tcp" }, "tcp", "smart", true),
            row("reality without transport", { protocol: "xray-reality", transport: undefined }, "auto", "global",
                true),
            row("reality in udp mode", { protocol: "xray-reality", transport: "tcp" }, "udp", "smart", false),
            row("wireguard", { protocol: "wireguard", transport: "udp" }, "tcp", "global", false)
        ]
    }

    function test_candidateSupport(row) {
        compare(KyConnectRules.supportedCandidate(row.candidate, row.mode, row.traffic), row.expected)
    }

    function test_familyConflict_data() {
        function config(container) { return JSON.stringify({ defaultContainer: container }) }
        const openvpn = { protocol: "openvpn" }
        const reality = { protocol: "xray-reality" }
        const other = { protocol: "wireguard" }
        return [
            { tag: "openvpn, openvpn", route: openvpn, config: config("corvel-openvpn"), conflict: false },
            { tag: "openvpn, xray", route: openvpn, config: config("corvel-xray"), conflict: true },
            { tag: "openvpn, unknown family", route: openvpn, config: config("corvel-ikev2"), conflict: true },
            { tag: "openvpn, unreadable", route: openvpn, config: "{", conflict: true },
            { tag: "reality, xray", route: reality, config: config("corvel-xray"), conflict: false },
            { tag: "reality, cwg2", route: reality, config: config("corvel-cwg2"), conflict: true },
            { tag: "reality, wireguard", route: reality, config: config("corvel-wireguard"), conflict: true },
            { tag: "reality, unknown family", route: reality, config: config("corvel-ikev2"), conflict: false },
            { tag: "reality, unreadable", route: reality, config: "not json", conflict: false },
            { tag: "other route, openvpn", route: other, config: config("corvel-openvpn"), conflict: false }
        ]
    }

    function test_familyConflict(row) {
        compare(KyConnectRules.profileConflictsWithRoute(row.route, row.config), row.conflict)
    }

    function test_enrollment_data() {
        const name = "0f".repeat(32)
        const many = {}
        for (let i = 0; i < 513; ++i)
            many[("0000" + i.toString(16)).slice(-4).repeat(16)] = true
        const limit = {}
        for (let i = 0; i < 512; ++i)
            limit[("0000" + i.toString(16)).slice(-4).repeat(16)] = true
        return [
            { tag: "absent", text: "", usable: true, size: 0 },
            { tag: "one scope", text: JSON.stringify({ [name]: true }), usable: true, size: 1 },
            { tag: "512 scopes", text: JSON.stringify(limit), usable: true, size: 512 },
            { tag: "513 scopes", text: JSON.stringify(many), usable: false },
            { tag: "upper-case name", text: JSON.stringify({ [name.toUpperCase()]: true }), usable: false },
            { tag: "short name", text: JSON.stringify({ "0f0f": true }), usable: false },
            { tag: "value not true", text: JSON.stringify({ [name]: 1 }), usable: false },
            { tag: "an array", text: "[]", usable: false },
            { tag: "not json", text: "{", usable: false }
        ]
    }

    function test_enrollment(row) {
        const enrollment = KyConnectRules.readEnrollment(row.text)
        compare(enrollment !== null, row.usable)
        if (row.usable)
            compare(Object.keys(enrollment).length, row.size)
    }

    // The main button: one table of labels and actions.
    function test_mainButton_data() {
        const base = { fallbackQueued: false, endAction: "", retryReady: false, connected: false, busy: false }
        function row(tag, change, label, action) {
            return { tag: tag, state: Object.assign({}, base, change), label: label, action: action }
        }
        return [
            row("idle", {}, "一键连接", "connect"),
            row("connected", { connected: true }, "断开连接", "stop"),
            row("busy", { busy: true }, "取消连接", "stop"),
            row("fallback queued", { fallbackQueued: true, busy: true }, "取消连接", "cancel-fallback"),
            row("stopping", { endAction: "cancel", busy: true }, "正在断开连接…", "repeat-stop"),
            row("stop unconfirmed", { endAction: "logout", retryReady: true, connected: true }, "重试断开",
                "repeat-stop"),
            // The kill switch's block kept without a tunnel: the disconnect lifts it.
            row("block held", { held: true }, "断开连接", "stop"),
            row("block held, connecting again", { held: true, busy: true }, "取消连接", "stop")
        ]
    }

    function test_mainButton(row) {
        compare(KyConnectRules.mainButtonLabel(row.state), row.label)
        compare(KyConnectRules.mainButtonAction(row.state), row.action)
    }

    function test_nativeErrors_data() {
        return [
            { tag: "805", code: 805, message: "当前线路未能访问网络，请选择其他节点。", failure: "TUNNEL_805" },
            { tag: "103, no service", code: 103, message: KyConnectRules.texts.serviceNotRunning,
              failure: "SERVICE_NOT_RUNNING" },
            { tag: "104", code: 104, message: "连接失败（104），请换一个地区或连接方式。", failure: "TUNNEL_104" }
        ]
    }

    function test_nativeErrors(row) {
        const failure = KyConnectRules.nativeErrorFailure(row.code)
        compare(failure.message, row.message)
        compare(failure.code, row.failure)
    }

    function test_timingRecord() {
        const timing = { active: true, start: 1000, phase: "provisioning", phaseStart: 1500,
                         phases: { checking: 200, selecting: 300 } }
        compare(KyConnectRules.timingRecord(timing, 2000, false),
                { checking: 200, selecting: 300, provisioning: 500, totalMs: 1000, connected: false })
        const stale = { active: true, start: 1, phase: "checking", phaseStart: 1, phases: {} }
        compare(KyConnectRules.timingRecord(stale, 1e12, false).totalMs, 86400000)
    }

    // The reference a window started again finds of the profile a kept
    // block waits for: opened again only for the same account, while it is
    // the default server and one the window imported; every other profile
    // the window imported goes at start-up.
    function test_heldProfile_data() {
        const kept = KyConnectRules.heldProfileReference("srv-1", "tag-a")
        function row(tag, stored, accountTag, defaultServer, owned, reopens, cleaned) {
            return { tag: tag, stored: stored, accountTag: accountTag, defaultServer: defaultServer, owned: owned,
                     reopens: reopens, cleaned: cleaned }
        }
        return [
            row("kept for this account", kept, "tag-a", "srv-1", ["srv-1", "srv-2"], true, ["srv-2"]),
            row("another account's", kept, "tag-b", "srv-1", ["srv-1"], false, []),
            row("nobody signed in", kept, "", "srv-1", ["srv-1"], false, []),
            row("no longer the default server", kept, "tag-a", "srv-2", ["srv-1", "srv-2"], false, ["srv-2"]),
            row("no longer imported by the window", kept, "tag-a", "srv-1", ["srv-2"], false, ["srv-2"]),
            row("nothing kept", "", "tag-a", "srv-1", ["srv-1"], false, ["srv-1"]),
            row("unreadable", "{\"server\":", "tag-a", "srv-1", ["srv-1"], false, ["srv-1"]),
            row("server not text", "{\"server\":7,\"account\":\"tag-a\"}", "tag-a", "7", ["7"], false, ["7"]),
            row("no account", "{\"server\":\"srv-1\"}", "", "srv-1", ["srv-1"], false, ["srv-1"]),
            row("owned list not a list", kept, "tag-a", "srv-1", null, false, [])
        ]
    }

    function test_heldProfile(row) {
        compare(KyConnectRules.heldProfileReopens(row.stored, row.accountTag, row.defaultServer, row.owned), row.reopens)
        compare(KyConnectRules.profilesToClean(row.owned, row.stored), row.cleaned)
    }

    function test_heldProfileReference() {
        compare(JSON.parse(KyConnectRules.heldProfileReference("srv-1", "tag-a")), { server: "srv-1", account: "tag-a" })
        compare(KyConnectRules.heldProfileReference("", "tag-a"), "")
        compare(KyConnectRules.heldProfileReference("srv-1", ""), "")
    }
}

TestCase {
    id: flows
    name: "ConnectFlows"
    when: windowShown

    readonly property string candidatesPath: "/api/connect-candidates"
    readonly property string scope: "5c".repeat(32)
    property var phases: []

    property var tampering: null

    function init() {
        if (tampering !== null)
            tampering.signal.disconnect(tampering.handler)
        tampering = null
        harness.prepare(flows)
        phases = []
    }

    // Signed in, with the controllers the road uses; the import adds
    // "srv-new" to the stored servers.
    function ready(extra) {
        const properties = { kyDevice: "windows-dev", imports: mocks.imports, install: mocks.install,
                             subscription: mocks.subscription, ipSplitTunneling: mocks.ipSplitTunneling,
                             appSplitTunneling: mocks.appSplitTunneling, updates: mocks.updates }
        for (const key in extra)
            properties[key] = extra[key]
        const account = harness.signedIn(flows, { email: "a@b.org", account_code: "KY-1" }, properties)
        account.kyNode = "SG01"
        account.kyCountry = "SG"
        mocks.servers.ids = ["srv-old"]
        mocks.imports.config = JSON.stringify({ defaultContainer: "corvel-xray" })
        mocks.imports.answers.importConfig = function() {
            mocks.servers.ids = mocks.servers.ids.concat(["srv-new"])
            mocks.imports.importFinished()
        }
        mocks.connection.answers.kySha256 = function(text) { return text === "KY-1|windows-dev" ? scope : "" }
        account.kyMessageChanged.connect(function() { phases.push(account.kyPhase + ": " + account.kyMessage) })
        return account
    }

    function candidate(change) {
        return Object.assign({ node: "SG01", country: "SG", protocol: "xray-reality", transport: "tcp" }, change || {})
    }

    function readyReply(change) {
        return Object.assign({ job_id: 7, status: "ready", config: "vpn://key", expires_at: "2030-01-01T00:00:00Z" },
                             change || {})
    }

    // The backend of an attempt without the contract.
    function backend(candidates, provision) {
        BackendStubs.script("api", "GET", "/api/entitlement", harness.reply({ active: true, subscription: null }))
        BackendStubs.script("api", "POST", "/api/devices", harness.reply({ ok: true }))
        BackendStubs.script("api", "GET", candidatesPath, harness.reply({ candidates: candidates || [candidate()] }))
        BackendStubs.script("api", "GET", "/api/windows/connect-candidates",
                            harness.reply({ candidates: candidates || [candidate()] }))
        BackendStubs.script("api", "POST", "/api/provision-exact",
                            provision || harness.reply({ job_id: 7, status: "pending" }))
        BackendStubs.script("api", "GET", "/api/provision/7", harness.reply(readyReply()))
    }

    function callsDone(account) {
        return account.kyRequests.every(function(r) { return r.done })
    }

    // Runs the clock in small steps, each after the calls in flight have
    // answered, until the condition holds.
    function drive(account, condition, limitMs, stepMs) {
        const step = stepMs === undefined ? 50 : stepMs
        for (let spent = 0; spent <= limitMs; spent += step) {
            tryVerify(function() { return callsDone(account) }, 15000, "a call was never answered")
            mocks.clock.advance(0)
            if (condition())
                return
            mocks.clock.advance(step)
        }
        verify(condition(), "the road did not get there")
    }

    function phaseIs(account, phase) {
        return function() { return account.kyPhase === phase }
    }

    function nativeState(connecting, connected) {
        mocks.connection.isConnectionInProgress = connecting
        mocks.connection.isDisconnecting = false
        mocks.connection.isConnected = connected
        mocks.connection.connectionStateChanged()
    }

    // What the connection reports, by name: "up", "starting", "stopping"
    // (its tunnel being stopped), "down", "e<code>" (it ends in that error,
    // reported before the state, as the controller does), "returned" (the
    // service answers again) and "tick <ms>" of the clock.
    function nativeEvent(event) {
        if (event === "up") {
            nativeState(false, true)
        } else if (event === "starting") {
            nativeState(true, false)
        } else if (event === "down") {
            nativeState(false, false)
        } else if (event === "stopping") {
            mocks.connection.isConnected = false
            mocks.connection.isConnectionInProgress = true
            mocks.connection.isDisconnecting = true
            mocks.connection.connectionStateChanged()
        } else if (event === "returned") {
            mocks.connection.serviceReturned()
        } else if (event.indexOf("tick ") === 0) {
            mocks.clock.advance(Number(event.substring(5)))
        } else {
            mocks.connection.isConnected = false
            mocks.connection.isConnectionInProgress = false
            mocks.connection.isDisconnecting = false
            mocks.connection.connectionErrorOccurred(Number(event.substring(1)))
            mocks.connection.connectionStateChanged()
        }
    }

    // Runs the events, noting every line and error the window shows on the way.
    function runNativeEvents(road, events, seen) {
        const note = function() {
            seen.lines.push(road.kyStateLine)
            if (shell.kyError.length > 0)
                seen.errors.push(shell.kyError)
        }
        for (let i = 0; i < events.length; ++i) {
            nativeEvent(events[i])
            note()
            mocks.clock.advance(0)
            note()
        }
    }

    // Only the words of a connection being restored under the block.
    function verifyOnlyRestoringSaid(seen) {
        compare(seen.errors, [])
        for (let i = 0; i < seen.lines.length; ++i)
            verify([KyConnectRules.texts.resuming, KyConnectRules.texts.killSwitchHeld].indexOf(seen.lines[i]) >= 0,
                   "said: " + seen.lines[i])
    }

    // The clock's milliseconds until the next open, in steps of 10, up to the limit.
    function msUntilOpened(limitMs) {
        for (let spent = 0; spent <= limitMs; spent += 10) {
            if (mocks.connection.calls.indexOf("openConnection") >= 0)
                return spent
            mocks.clock.advance(10)
        }
        return -1
    }

    function failedWith(account, code) {
        return function() { return account.kyFailureCode === code && account.kyPhase !== "stopping" }
    }

    function requestCount(method, path) {
        return harness.requests(method, path).length
    }

    // Every phase with its message, to the native start and the connection.
    function test_road() {
        const account = ready()
        backend()
        account.kyConnectFlow.kyConnect()
        drive(account, function() { return mocks.connection.calls.indexOf("openConnection") >= 0 }, 3000)
        compare(phases, ["checking: 正在核对最新套餐…", "registering: 正在准备连接…", "selecting: 正在查找SG线路…",
                         "provisioning: 正在准备线路配置…", "importing: 正在载入连接配置…", "connecting: 正在连接SG…"])
        compare(harness.bodyOf("POST", "/api/devices"), { device_id: "windows-dev", device_name: "KYVPN Windows" })
        compare(harness.requests("GET", candidatesPath)[0].target,
                candidatesPath + "?device_id=windows-dev&country=SG&mode=tcp")
        compare(harness.bodyOf("POST", "/api/provision-exact"), { device_id: "windows-dev", node: "SG01",
                                                                  protocol: "xray-reality", transport: "tcp",
                                                                  require_active_device: true })
        compare(mocks.servers.defaultServerId, "srv-new")
        compare(account.kyOwnedProfiles, ["srv-new"])
        compare(mocks.connection.stored.ownedProfiles, "[\"srv-new\"]")
        compare(mocks.imports.calls[0], "extractConfigFromData vpn://key")
        const tail = mocks.connection.calls.slice(-2)
        compare(tail, ["kyAllowConnection true", "openConnection"])
        // Routing preparation before any server call.
        compare(mocks.connection.stored.trafficMode, "smart")
        compare([mocks.settings.primaryDns, mocks.settings.secondaryDns], KyConnectRules.publicDns)
        verify(mocks.settings.killSwitch)
        verify(mocks.settings.calls.indexOf("toggleCorvelDns false") >= 0)
        nativeState(true, false)
        compare(account.kyPhase, "connecting")
        nativeState(false, true)
        compare(account.kyPhase, "idle")
        compare(account.kyMessage, "已连接")
        compare(account.kyAttemptDeadline, 0)
        compare(account.kySwitchDeadline, 0)
        compare(mocks.connection.stored.country, "SG")
        compare(mocks.connection.stored.mode, "auto")
        compare(account.kyConnectFlow.kyWatchdogTimer, 0)
        compare(account.kyConnectFlow.kyMainButtonLabel, "断开连接")
        const timing = account.kyConnectFlow.kyLastTiming
        verify(timing.connected)
        verify(timing.totalMs >= timing.provisioning)

        // Registered in this sign-in: the candidates are read alongside the
        // entitlement, and no second registration is sent.
        nativeState(false, false)
        compare(account.kyPhase, "idle")
        mocks.clock.advance(0)
        BackendStubs.reset()
        backend()
        BackendStubs.script("api", "GET", "/api/entitlement", [{ status: 200, delayMs: 3000,
                                                                 body: JSON.stringify({ active: true }) }])
        account.kyConnectFlow.kyConnect()
        tryVerify(function() {
            return requestCount("GET", candidatesPath) === 1 && requestCount("GET", "/api/entitlement") === 1
        }, 2500)
        compare(account.kyPhase, "checking")
        drive(account, function() { return account.kyPhase === "connecting" }, 3000)
        compare(requestCount("POST", "/api/devices"), 0)
        compare(requestCount("GET", candidatesPath), 1)
    }

    // Polls 300, 500 ... 1500, 1500 ms apart until the budget ends.
    function test_polls() {
        const account = ready()
        backend()
        BackendStubs.script("api", "GET", "/api/provision/7", harness.reply({ job_id: 7, status: "pending" }))
        account.kyConnectFlow.kyConnect()
        const started = mocks.clock.bootMs()
        const delays = []
        let last = -1
        drive(account, function() {
            const flow = account.kyConnectFlow
            if (flow.kyPollTimer !== 0 && flow.kyPollTimer !== last) {
                last = flow.kyPollTimer
                const entry = mocks.clock.queue.entries.find(function(e) { return e.id === flow.kyPollTimer })
                delays.push(entry.due - mocks.clock.bootMs())
            }
            return account.kyPhase === "idle"
        }, 47000, 25)
        compare(delays.slice(0, 9), [300, 500, 700, 900, 1100, 1300, 1500, 1500, 1500])
        compare(account.kyFailureCode, "CONNECTION_TIMEOUT")
        compare(shell.kyError, "连接超时，请重试或切换线路。")
        const ended = mocks.clock.bootMs() - started
        verify(ended >= 45000 && ended <= 45100, "ended at " + ended)
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        compare(account.kyConnectFlow.kyWatchdogTimer, 0, "no watchdog while idle")
        // A late poll answer changes nothing.
        const calls = mocks.connection.calls.length
        mocks.clock.advance(5000)
        compare(account.kyPhase, "idle")
        compare(mocks.connection.calls.length, calls)
    }

    function contractReply(change) {
        return { candidates: [candidate()], switch_contract: Object.assign({
            name: "ky.switch-intent.v1", enabled: true, expected_seq: 4,
            lookup_path: "/api/switch-requests/{request_id}", max_remaining_ms: 5000 }, change || {}) }
    }

    function boundReply(change) {
        return Object.assign({ contract: "ky.switch-intent.v1", request_id: "00000000-0000-4000-8000-000000000001",
                               seq: 5, job_id: 9, deadline: "2026-12-15T12:00:00Z",
                               route: { name: "SG01", protocol: "xray-reality", transport: "tcp" },
                               status: "ready", config: "vpn://key", expires_at: "2030-01-01T00:00:00Z" },
                             change || {})
    }

    function enrolled(count) {
        const names = {}
        for (let i = 0; i < count; ++i)
            names[i === 0 ? scope : ("0000" + i.toString(16)).slice(-4).repeat(16)] = true
        return JSON.stringify(names)
    }

    // One table over the request-intent contract.
    function test_contract_data() {
        const lookup = "/api/switch-requests/00000000-0000-4000-8000-000000000001"
        const ok = function(change) { return [{ status: 200, body: JSON.stringify(boundReply(change)) }] }
        return [
            { tag: "bound and ready", reply: contractReply(), post: ok(), code: "NONE", posts: 1, lookups: 0 },
            { tag: "lost post, lookups until ready", reply: contractReply(),
              post: [{ status: 503, body: "{}" }], lookup: [{ status: 404, body: "{}" }, { status: 500, body: "{}" },
                                                             { status: 200, body: JSON.stringify(boundReply()) }],
              code: "NONE", posts: 1, lookups: 3 },
            { tag: "seq equal to the expected", reply: contractReply(), post: ok({ seq: 4 }),
              code: "SWITCH_BINDING_UNCONFIRMED", posts: 1 },
            { tag: "invalid contract", reply: contractReply({ max_remaining_ms: 9000 }),
              code: "SWITCH_CONTRACT_INVALID", posts: 0 },
            { tag: "enrolled without a contract", reply: { candidates: [candidate()] }, stored: enrolled(1),
              code: "SWITCH_CONTRACT_REQUIRED", posts: 0 },
            { tag: "enrolled with the contract off", reply: contractReply({ enabled: false }), stored: enrolled(1),
              code: "SWITCH_CONTRACT_REQUIRED", posts: 0 },
            { tag: "512 scopes", reply: contractReply(), stored: enrolled(512).replace(scope, "ee".repeat(32)),
              code: "SWITCH_ENROLLMENT_LIMIT", posts: 0 },
            { tag: "unusable enrollment", reply: contractReply(), stored: "[1]",
              code: "SWITCH_ENROLLMENT_UNCONFIRMED", posts: 0 },
            { tag: "expired", reply: contractReply(), post: ok({ status: "expired" }), code: "SWITCH_EXPIRED",
              posts: 1 },
            { tag: "cleanup pending", reply: contractReply(), post: ok({ status: "cleanup_pending" }),
              code: "SWITCH_CLEANUP_PENDING", posts: 1 },
            { tag: "unknown status", reply: contractReply(), post: ok({ status: "waiting" }),
              code: "SWITCH_STATUS_UNCONFIRMED", posts: 1 },
            { tag: "ready without config", reply: contractReply(), post: ok({ config: "" }),
              code: "SWITCH_READY_UNCONFIRMED", posts: 1 },
            { tag: "ready already expired", reply: contractReply(),
              post: ok({ expires_at: "2020-01-01T00:00:00Z" }), code: "SWITCH_READY_UNCONFIRMED", posts: 1 },
            { tag: "request id not a v4 uuid", reply: contractReply(), requestId: "00000000-0000-1000-8000-000000000001",
              code: "SWITCH_REQUEST_ID_INVALID", posts: 0 }
        ]
    }

    function test_contract(row) {
        const account = ready()
        backend()
        BackendStubs.script("api", "GET", candidatesPath, harness.reply(row.reply))
        if (row.post !== undefined)
            BackendStubs.script("api", "POST", "/api/provision-exact", row.post)
        const lookup = "/api/switch-requests/00000000-0000-4000-8000-000000000001"
        if (row.lookup !== undefined)
            BackendStubs.script("api", "GET", lookup, row.lookup)
        if (row.stored !== undefined)
            mocks.connection.stored.switchV1Enrollment = row.stored
        if (row.requestId !== undefined)
            mocks.connection.answers.kyCreateRequestId = row.requestId
        // The enrollment is written before the request goes out.
        let sentAtSave = -1
        mocks.connection.answers.kyStorePreference = function(key) {
            if (key === "switchV1Enrollment")
                sentAtSave = requestCount("POST", "/api/provision-exact")
            return true
        }
        account.kyConnectFlow.kyConnect()
        drive(account, function() {
            return account.kyPhase === "connecting" || (account.kyPhase === "idle" && account.kyFailureCode !== "NONE")
        }, 10000)
        compare(account.kyFailureCode, row.code)
        compare(requestCount("POST", "/api/provision-exact"), row.posts)
        if (row.lookups !== undefined) {
            compare(requestCount("GET", lookup), row.lookups)
            if (row.lookups > 0)
                compare(harness.requests("GET", lookup)[0].target, lookup + "?device_id=windows-dev")
        }
        if (row.posts > 0) {
            compare(sentAtSave, 0)
            compare(JSON.parse(mocks.connection.stored.switchV1Enrollment)[scope], true)
            const body = harness.bodyOf("POST", "/api/provision-exact")
            compare(body.switch_contract, "ky.switch-intent.v1")
            compare(body.request_id, "00000000-0000-4000-8000-000000000001")
            compare(body.expected_seq, 4)
            verify(body.remaining_ms > 0 && body.remaining_ms <= 5000)
        }
        if (row.code === "NONE") {
            compare(account.kyConnectFlow.kyJob, 9)
            verify(!account.kySwitchOutcomeUnknown)
        }
    }

    // The enrollment cannot be saved: nothing is sent, and the attempt ends
    // at its deadline.
    function test_enrollmentNotSaved() {
        const account = ready()
        backend()
        BackendStubs.script("api", "GET", candidatesPath, harness.reply(contractReply()))
        mocks.connection.answers.kyStorePreference = function(key) { return key !== "switchV1Enrollment" }
        account.kyConnectFlow.kyConnect()
        drive(account, phaseIs(account, "idle"), 46000, 500)
        compare(requestCount("POST", "/api/provision-exact"), 0)
        compare(account.kyFailureCode, "CONNECTION_TIMEOUT")
    }

    // One table over provisioning results, the import and routing preparation.
    function test_results_data() {
        const pending = function(job) { return harness.reply({ job_id: job, status: "pending" }) }
        const incomplete = "线路配置不完整，请在设置中复制诊断信息。"
        const protection = "无法应用网络保护设置，已停止连接。请在设置中退出应用后重试。"
        return [
            { tag: "job true", provision: pending(true), code: "PROFILE_JOB_CHANGED", error: incomplete },
            { tag: "job 0", provision: pending(0), code: "PROFILE_JOB_CHANGED", error: incomplete },
            { tag: "job 2^53", provision: pending(9007199254740992), code: "PROFILE_JOB_CHANGED", error: incomplete },
            { tag: "job changed", poll: harness.reply(readyReply({ job_id: 8 })), code: "PROFILE_JOB_CHANGED",
              error: incomplete },
            { tag: "failed", provision: harness.reply({ job_id: 7, status: "failed" }), code: "CONNECTION_FAILED",
              error: "线路配置生成失败，请重试或更换线路。" },
            { tag: "pending without a job", provision: harness.reply({ status: "pending" }),
              code: "CONNECTION_FAILED", error: incomplete },
            { tag: "refused", provision: harness.reply({ detail: "device limit exceeded" }, 403), code: "HTTP_403",
              error: "设备名额已满，请在我的设备中停用旧设备。" },
            { tag: "no candidates", candidates: [], code: "CONNECTION_FAILED",
              error: "当前地区没有可用线路，请换一个地区或连接方式。" },
            { tag: "first candidate without protocol", candidates: [{ node: "SG01" }], code: "CONNECTION_FAILED",
              error: "当前地区没有可用线路，请换一个地区或连接方式。" },
            { tag: "only another node", candidates: [candidate({ node: "SG02" })], code: "CONNECTION_FAILED",
              error: "所选节点不支持当前连接方式，或已离线。请更换节点或连接方式。" },
            { tag: "family conflict", config: JSON.stringify({ defaultContainer: "corvel-cwg" }),
              code: "PROFILE_PROTOCOL_MISMATCH", error: incomplete },
            { tag: "key unreadable", extract: false, code: "CONNECTION_FAILED", error: "无法载入线路配置，请重试。" },
            { tag: "clean-up refused", cleanupBlocked: true, code: "CONNECTION_FAILED",
              error: "上一条线路尚未清理完成，请稍候再试。" },
            { tag: "import error", importError: 302, code: "CONNECTION_FAILED", error: "配置载入失败（302），请重试。" },
            { tag: "no new server", noNewServer: true, code: "CONNECTION_FAILED",
              error: "未能确认新配置，连接已取消，请重试。" },
            { tag: "traffic mode not saved", storeFails: "trafficMode", code: "CONNECTION_FAILED",
              error: "无法保存分流设置，请重试。" },
            { tag: "site split tunnelling stays on", tamper: [mocks.ipSplitTunneling, "isSplitTunnelingEnabled", true],
              code: "CONNECTION_FAILED", error: protection },
            { tag: "application split tunnelling stays on",
              tamper: [mocks.appSplitTunneling, "isSplitTunnelingEnabled", true], code: "CONNECTION_FAILED",
              error: protection },
            { tag: "kill switch not on", answer: ["isKillSwitchEnabled", false], code: "CONNECTION_FAILED",
              error: protection },
            { tag: "dns not read back", tamper: [mocks.settings, "secondaryDns", "9.9.9.9"],
              code: "CONNECTION_FAILED", error: protection },
            { tag: "settings throw", answer: ["toggleCorvelDns", function() { throw new Error("gone") }],
              code: "CONNECTION_FAILED", error: protection },
            { tag: "device id unavailable", device: "windows-", code: "CONNECTION_FAILED",
              error: "未能获取本机设备标识，请重启应用。" }
        ]
    }

    function test_results(row) {
        const account = ready(row.device !== undefined ? { kyDevice: row.device } : {})
        if (row.mode !== undefined)
            shell.kyMode = row.mode
        backend(row.candidates, row.provision)
        if (row.poll !== undefined)
            BackendStubs.script("api", "GET", "/api/provision/7", row.poll)
        if (row.provision === undefined && row.poll === undefined)
            BackendStubs.script("api", "POST", "/api/provision-exact", harness.reply(readyReply()))
        if (row.mode === "udp")
            BackendStubs.script("api", "POST", "/api/windows/provision-exact", harness.reply(readyReply()))
        if (row.config !== undefined)
            mocks.imports.config = row.config
        if (row.extract === false)
            mocks.imports.answers.extractConfigFromData = false
        if (row.importError !== undefined)
            mocks.imports.answers.importConfig = function() { mocks.imports.importErrorOccurred(row.importError, false) }
        if (row.noNewServer)
            mocks.imports.answers.importConfig = function() { mocks.imports.importFinished() }
        if (row.storeFails !== undefined)
            mocks.connection.answers.kyStorePreference = function(key) { return key !== row.storeFails }
        if (row.tamper !== undefined) {
            // The controller keeps its own value whatever it is asked.
            const target = row.tamper[0]
            const name = row.tamper[1]
            target[name] = row.tamper[2]
            tampering = { signal: target[name + "Changed"], handler: function() {
                if (target[name] !== row.tamper[2])
                    target[name] = row.tamper[2]
            } }
            tampering.signal.connect(tampering.handler)
        }
        if (row.answer !== undefined)
            mocks.settings.answers[row.answer[0]] = row.answer[1]
        if (row.cleanupBlocked)
            mocks.imports.answers.extractConfigFromData = function() {
                mocks.connection.isConnectionInProgress = true
                return true
            }
        account.kyConnectFlow.kyConnect()
        drive(account, function() { return account.kyFailureCode !== "NONE" }, 5000)
        if (row.cleanupBlocked) {
            compare(account.kyPhase, "stopping")
            nativeState(false, false)
            mocks.clock.advance(0)
        }
        compare(account.kyFailureCode, row.code)
        compare(shell.kyError, row.error)
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        verify(mocks.connection.calls.indexOf("kyAllowConnection false") >= 0)
        verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
        compare(account.kyPhase, "idle")
        compare(account.kyMessage, row.cleanupBlocked ? "已断开连接" : "未连接")
        verify(!account.kyImporting)
        if (row.noNewServer)
            compare(account.kyOwnedProfiles, [])
    }

    // Connected through the road, with the route SG01.
    function connectedAccount() {
        const account = ready()
        backend()
        account.kyConnectFlow.kyConnect()
        drive(account, phaseIs(account, "connecting"), 3000)
        mocks.connection.calls = []
        return account
    }

    // One table over the native state while connecting.
    function test_nativeState_data() {
        return [
            { tag: "disconnected before the native start", events: ["down"], code: "NONE", phase: "connecting" },
            { tag: "dropped after the native start", events: ["connecting", "down"], code: "TUNNEL_DISCONNECTED",
              phase: "idle", error: "连接已断开，点击连接可重试。" },
            { tag: "connecting again on the same turn", events: ["connecting", "down", "connecting"],
              code: "NONE", phase: "connecting" },
            { tag: "cancelled on the same turn", events: ["connecting", "down", "cancel"], code: "NONE",
              phase: "idle" },
            { tag: "error 805", events: ["connecting", "e805"], code: "TUNNEL_805", phase: "stopping",
              error: "当前线路未能访问网络，请选择其他节点。" },
            { tag: "error 0", events: ["connecting", "e0"], code: "NONE", phase: "connecting" },
            { tag: "error 103", events: ["e103"], code: "SERVICE_NOT_RUNNING", phase: "idle",
              error: KyConnectRules.texts.serviceNotRunning },
            { tag: "error 104", events: ["e104"], code: "TUNNEL_104", phase: "idle",
              error: "连接失败（104），请换一个地区或连接方式。" },
            // Restored by the window, which says only that.
            { tag: "connected then dropped", events: ["connecting", "up", "down"], code: "TUNNEL_DISCONNECTED",
              phase: "idle", error: "" }
        ]
    }

    function test_nativeState(row) {
        const account = connectedAccount()
        for (let i = 0; i < row.events.length; ++i) {
            const event = row.events[i]
            if (event === "connecting")
                nativeState(true, false)
            else if (event === "up")
                nativeState(false, true)
            else if (event === "down")
                nativeState(false, false)
            else if (event === "cancel")
                account.kyStop("cancel")
            else
                mocks.connection.connectionErrorOccurred(Number(event.substring(1)))
        }
        mocks.clock.advance(0)
        compare(account.kyFailureCode, row.code)
        compare(account.kyPhase, row.phase)
        if (row.error !== undefined)
            compare(shell.kyError, row.error)
        if (row.code !== "NONE") {
            const record = mocks.connection.calls.find(function(c) { return c.indexOf("kyRecordConnectionFailure") === 0 })
            verify(record !== undefined)
        }
    }

    // The service keeps the kill switch's block once the tunnel died: the
    // window says the internet is blocked and offers the disconnect, which
    // goes to the connection (its disconnect lifts the block); a connect
    // under way or a connection says what it always says.
    function test_killSwitchHeldIsSaidAndDisconnectOffered() {
        const account = connectedAccount()
        const road = account.kyConnectFlow
        nativeState(true, false)
        nativeState(false, true)
        compare(road.kyStateLine, "已连接")
        mocks.connection.killSwitchHeld = true
        compare(road.kyKillSwitchHolds, false)
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        verify(road.kyKillSwitchHolds)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        compare(road.kyMainButtonLabel, "断开连接")
        mocks.connection.calls = []
        road.kyMainButtonActivated()
        verify(mocks.connection.calls.indexOf("disconnectByUser") >= 0)
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        // The connection learns that the block is lifted.
        mocks.connection.killSwitchHeld = false
        compare(road.kyKillSwitchHolds, false)
        compare(road.kyStateLine, "已断开连接")
        compare(road.kyMainButtonLabel, "一键连接")
    }

    // A block another user set, who may have left the machine: the window
    // says whose it is and still offers the disconnect.
    function test_anotherUsersHeldBlockIsSaid() {
        const account = ready()
        const road = account.kyConnectFlow
        mocks.connection.heldBlockAnotherUsers = true
        mocks.connection.killSwitchHeld = true
        verify(road.kyKillSwitchHolds)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeldForAnotherUser)
        compare(road.kyMainButtonLabel, "断开连接")
        mocks.connection.heldBlockAnotherUsers = false
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
    }

    // Held and connecting again from the list or the tray: the attempt's own
    // words, and the button cancels it.
    function test_killSwitchHeldGivesWayToAConnect() {
        const account = ready()
        const road = account.kyConnectFlow
        mocks.connection.killSwitchHeld = true
        verify(road.kyKillSwitchHolds)
        backend()
        road.kyConnect()
        compare(road.kyKillSwitchHolds, false)
        compare(road.kyStateLine, "正在核对最新套餐…")
        compare(road.kyMainButtonLabel, "取消连接")
    }

    // A tunnel that dies is no disconnect of the user's: the window stops
    // it keeping the block, says the internet is blocked, and tries again,
    // waiting longer after each failed try, until a try connects; only the
    // user's disconnect ends the tries and lifts the block.
    function test_aFailureKeepsTheBlockAndTheWindowRestores() {
        const account = connectedAccount()
        const road = account.kyConnectFlow
        nativeState(false, true)
        compare(road.kyStateLine, "已连接")
        mocks.connection.killSwitchHeld = true
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(mocks.connection.calls.indexOf("disconnectByUser"), -1)
        verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
        verify(road.kyKillSwitchHolds)
        verify(road.kyBlockHeld)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)

        // The first try at once, then each wait longer.
        for (let tries = -1; tries < KyConnectRules.restoreDelaysMs.length + 1; ++tries) {
            const waitMs = tries < 0 ? KyConnectRules.firstRestoreDelayMs : KyConnectRules.restoreDelayMs(tries)
            const asked = harness.requests().length
            mocks.connection.calls = []
            mocks.clock.advance(waitMs - 1)
            compare(account.kyPhase, "idle", "try " + tries + " came early")
            mocks.clock.advance(1)
            // The profile in use is opened again, the backend not asked:
            // under the block only the tunnel's own server is reachable.
            compare(account.kyPhase, "connecting", "try " + tries)
            compare(mocks.connection.calls.slice(-2), ["kyAllowConnection true", "openConnection"])
            compare(harness.requests().length, asked)
            compare(road.kyStateLine, KyConnectRules.texts.resuming)
            // The banner keeps saying that the internet is blocked.
            verify(road.kyBlockHeld)
            verify(!road.kyKillSwitchHolds)
            nativeState(true, false)
            mocks.connection.connectionErrorOccurred(805)
            nativeState(false, false)
            mocks.clock.advance(0)
            compare(mocks.connection.tunnelEnds(), ["stopTunnel"], "try " + tries)
            verify(road.kyKillSwitchHolds, "try " + tries)
        }
        compare(KyConnectRules.restoreDelayMs(99), 30000)

        // The server returns: the next try connects without a press.
        mocks.clock.advance(KyConnectRules.restoreDelayMs(99))
        compare(account.kyPhase, "connecting")
        nativeState(true, false)
        nativeState(false, true)
        compare(road.kyStateLine, "已连接")
        verify(!road.kyBlockHeld)
        compare(road.kyRestoreTries, 0)

        // Down again, and the user disconnects while a try waits.
        nativeState(false, false)
        mocks.clock.advance(0)
        verify(road.kyKillSwitchHolds)
        verify(road.kyRestoreTimer !== 0)
        mocks.connection.calls = []
        road.kyDisconnectHeldBlock()
        compare(mocks.connection.tunnelEnds(), ["disconnectByUser"])
        compare(road.kyRestoreTimer, 0)
        mocks.clock.advance(0)
        mocks.connection.killSwitchHeld = false
        mocks.clock.advance(60000)
        compare(account.kyPhase, "idle")
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        compare(road.kyStateLine, "已断开连接")
    }

    // An end nobody asked for of a connection that was up, as each road's
    // connection reports it (a tunnel process ended, a loss judged, the
    // service lost or started again, a stop the dead service never
    // confirms): the attempt that had it is over at once, with no failure
    // said and no budget of its own run out, and the first try to restore
    // it comes within a second.
    function test_anUnaskedEndIsOverAtOnce_data() {
        return [
            { tag: "OpenVPN ended", events: ["stopping", "down", "e701", "stopping", "down"] },
            { tag: "tun2socks ended", events: ["stopping", "down", "e804", "stopping", "down"] },
            { tag: "the proxy core ended", events: ["stopping", "down", "e805", "stopping", "down"] },
            { tag: "a loss judged, no error", events: ["stopping", "down", "stopping", "down"] },
            { tag: "dropped at once", events: ["down", "stopping", "down"] },
            { tag: "the service lost", events: ["e103", "stopping"] },
            { tag: "the service lost, its stop never confirmed", events: ["stopping"] },
            { tag: "the service started again", events: ["stopping", "tick 5000", "returned"] }
        ]
    }

    function test_anUnaskedEndIsOverAtOnce(row) {
        const account = connectedAccount()
        const road = account.kyConnectFlow
        nativeState(true, false)
        nativeState(false, true)
        compare(road.kyStateLine, "已连接")
        mocks.connection.killSwitchHeld = true
        const seen = { lines: [], errors: [] }
        runNativeEvents(road, row.events, seen)
        verifyOnlyRestoringSaid(seen)
        compare(mocks.connection.calls.indexOf("disconnectByUser"), -1)
        const waited = msUntilOpened(2000)
        verify(waited >= 0 && waited <= 1000, "the first try came after " + waited + " ms")
        compare(account.kyPhase, "connecting")
        compare(road.kyStateLine, KyConnectRules.texts.resuming)
        compare(shell.kyError, "")
        nativeState(true, false)
        nativeState(false, true)
        compare(road.kyStateLine, "已连接")
        compare(road.kyRestoreTries, 0)
    }

    // While the window restores a connection under the block it says only
    // that: a try that ends (no server, its tunnel gone, its own time out,
    // the service not running) says no failure and no "try again" while the
    // next try is coming; the next try waits the growing wait, and comes at
    // once when the service answers again.
    function test_theHeldStateSaysOnlyThatItRestores_data() {
        return [
            { tag: "a try finds no server", attempt: ["starting", "e805", "down"], nextMs: 2000 },
            // As the connection reports a try whose probe found no way through.
            { tag: "a try's tunnel stopped for its probe", attempt: ["starting", "stopping", "down", "e805", "down"],
              nextMs: 2000 },
            { tag: "a try's tunnel ends", attempt: ["starting", "stopping", "down", "e804"], nextMs: 2000 },
            { tag: "a try's own time runs out", attempt: ["starting", "tick 90000", "down"], nextMs: 2000 },
            { tag: "a try refused, the service not running", attempt: ["e103"], nextMs: 2000 },
            { tag: "the service returns while the next try waits", attempt: ["e103", "tick 1000", "returned"],
              nextMs: KyConnectRules.firstRestoreDelayMs }
        ]
    }

    function test_theHeldStateSaysOnlyThatItRestores(row) {
        const account = connectedAccount()
        const road = account.kyConnectFlow
        nativeState(true, false)
        nativeState(false, true)
        mocks.connection.killSwitchHeld = true
        const seen = { lines: [], errors: [] }
        runNativeEvents(road, ["down"], seen)
        mocks.connection.calls = []
        verify(msUntilOpened(1000) >= 0)
        compare(account.kyPhase, "connecting")
        mocks.connection.calls = []
        runNativeEvents(road, row.attempt, seen)
        verifyOnlyRestoringSaid(seen)
        compare(account.kyPhase, "idle")
        verify(road.kyKillSwitchHolds)
        compare(mocks.connection.calls.indexOf("disconnectByUser"), -1)
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
        mocks.clock.advance(row.nextMs - 1)
        compare(mocks.connection.calls.indexOf("openConnection"), -1, "the next try came early")
        mocks.clock.advance(1)
        verify(mocks.connection.calls.indexOf("openConnection") >= 0, "no next try")
        compare(road.kyStateLine, KyConnectRules.texts.resuming)
        compare(shell.kyError, "")
    }

    // Without the profile of the connection that went down (a window
    // started again cleans its profiles away), a try takes the whole road.
    function test_aRestoreWithoutTheProfileTakesTheWholeRoad() {
        const account = ready()
        const road = account.kyConnectFlow
        mocks.connection.killSwitchHeld = true
        verify(road.kyRestoreWanted)
        backend()
        mocks.clock.advance(KyConnectRules.restoreDelayMs(0))
        compare(account.kyPhase, "checking")
        compare(road.kyStateLine, KyConnectRules.texts.resuming)
        verify(account.kyRequests.length > 0)
    }

    function heldTag(email) {
        return Qt.md5("KestrelYard held profile\n" + email)
    }

    // A window started again under a kept block (the client was killed):
    // its start-up keeps the profile the block waits for, and once the same
    // account is signed in again from its kept session, that profile is
    // opened again without the backend (out of reach under the block), with
    // the growing waits, until its server answers. Another account, or a
    // profile that is no longer the default server, takes the whole road.
    function test_aRestartedWindowReopensTheKeptProfile_data() {
        return [
            { tag: "same account", email: "a@example.org", defaultServer: "srv-kept", reopens: true },
            { tag: "same account, address in other case", email: "A@Example.org", defaultServer: "srv-kept",
              reopens: true },
            { tag: "another account", email: "b@example.org", defaultServer: "srv-kept", reopens: false },
            { tag: "no longer the default server", email: "a@example.org", defaultServer: "srv-old", reopens: false }
        ]
    }

    function test_aRestartedWindowReopensTheKeptProfile(row) {
        mocks.connection.stored = { ownedProfiles: "[\"srv-kept\",\"srv-stale\"]",
                                    heldProfile: KyConnectRules.heldProfileReference("srv-kept", heldTag("a@example.org")) }
        mocks.servers.ids = ["srv-old", "srv-kept", "srv-stale"]
        mocks.servers.defaultServerId = row.defaultServer
        mocks.connection.killSwitchHeld = true
        mocks.connection.answers.kyReadSession = JSON.stringify({ ok: true, token: "tok-s", email: row.email })
        BackendStubs.script("api", "GET", "/api/me", harness.reply({ email: row.email, status: "active" }))
        const account = harness.makeAccount(flows, {})
        const road = account.kyConnectFlow
        account.kyStart()
        compare(mocks.servers.calls.filter(function(c) { return c.indexOf("removeServer") === 0 }),
                ["removeServer srv-stale"])
        compare(account.kyOwnedProfiles, ["srv-kept"])
        compare(mocks.connection.stored.ownedProfiles, "[\"srv-kept\"]")
        verify(road.kyKillSwitchHolds)
        verify(!road.kyRestoreWanted)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        drive(account, function() { return account.kyAuthenticated }, 1000)
        verify(account.kyAuthenticated)
        tryVerify(function() { return callsDone(account) }, 15000)
        const asked = harness.requests().length
        if (!row.reopens) {
            backend()
            mocks.clock.advance(KyConnectRules.restoreDelayMs(0))
            compare(account.kyPhase, "checking")
            verify(harness.requests().length > asked || !callsDone(account))
            return
        }
        for (let tries = 0; tries < 3; ++tries) {
            mocks.connection.calls = []
            mocks.clock.advance(KyConnectRules.restoreDelayMs(tries) - 1)
            compare(account.kyPhase, "idle", "try " + tries + " came early")
            mocks.clock.advance(1)
            compare(account.kyPhase, "connecting", "try " + tries)
            compare(mocks.connection.calls.slice(-2), ["kyAllowConnection true", "openConnection"])
            compare(account.kyRequests.length === 0 || callsDone(account), true)
            compare(harness.requests().length, asked, "try " + tries + " asked the backend")
            compare(road.kyStateLine, KyConnectRules.texts.resuming)
            verify(road.kyBlockHeld)
            nativeState(true, false)
            mocks.connection.connectionErrorOccurred(805)
            nativeState(false, false)
            mocks.clock.advance(0)
            compare(mocks.connection.tunnelEnds(), ["stopTunnel"], "try " + tries)
            verify(road.kyKillSwitchHolds, "try " + tries)
            compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        }
        // The server answers again: connected without a press.
        mocks.clock.advance(KyConnectRules.restoreDelayMs(3))
        compare(account.kyPhase, "connecting")
        nativeState(true, false)
        nativeState(false, true)
        compare(road.kyStateLine, "已连接")
        compare(harness.requests().length, asked)
        verify(!road.kyBlockHeld)
    }

    // Under a real held block the backend is out of reach, so a window
    // started again cannot check its kept session. With no answer at all it
    // restores the connection for that session's account from the kept
    // profile, and checks the session through the tunnel once it is up: an
    // accepted session signs in, a refused one signs out and stops the
    // tunnel keeping the block. A session the backend refuses at once, or no
    // answer without a held block, restores nothing.
    function test_anUncheckedSessionUnderTheBlockRestoresTheKeptProfile_data() {
        return [
            { tag: "no answer under the block, accepted through the tunnel", held: true, drop: true, then: 200,
              reopens: true },
            { tag: "no answer under the block, refused through the tunnel", held: true, drop: true, then: 401,
              reopens: true },
            { tag: "refused (401) under the block", held: true, drop: false, reopens: false },
            { tag: "no answer, no block held", held: false, drop: true, reopens: false }
        ]
    }

    function test_anUncheckedSessionUnderTheBlockRestoresTheKeptProfile(row) {
        mocks.connection.stored = { ownedProfiles: "[\"srv-kept\"]",
                                    heldProfile: KyConnectRules.heldProfileReference("srv-kept", heldTag("a@example.org")) }
        mocks.servers.ids = ["srv-kept"]
        mocks.servers.defaultServerId = "srv-kept"
        mocks.connection.killSwitchHeld = row.held
        mocks.connection.answers.kyReadSession = JSON.stringify({ ok: true, token: "tok-s", email: "A@Example.org" })
        if (row.drop)
            BackendStubs.dropConnections("api", 1000)
        else
            BackendStubs.script("api", "GET", "/api/me", harness.reply({}, 401))
        const account = harness.makeAccount(flows, {})
        const road = account.kyConnectFlow
        account.kyStart()
        mocks.clock.advance(0)
        verify(account.kyRestoring)
        // A lost answer is sent again after a wait of the clock's.
        for (let spent = 0; spent <= 120000 && (account.kyRestoring || !callsDone(account)); spent += 500) {
            tryVerify(function() { return account.kyRequests.every(function(r) { return r.done || r.exchange === 0 }) },
                      15000, "a call was never answered")
            mocks.clock.advance(500)
        }
        verify(!account.kyAuthenticated)
        compare(account.kyHeldSessionUnchecked, row.reopens)
        compare(mocks.connection.calls.indexOf("kyClearSession") >= 0, !row.drop)
        compare(road.kyRestoreWanted, row.reopens)
        if (row.held)
            compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        BackendStubs.reset()
        mocks.connection.calls = []
        mocks.clock.advance(KyConnectRules.restoreDelayMs(0))
        if (!row.reopens) {
            compare(account.kyPhase, "idle")
            compare(mocks.connection.calls.indexOf("openConnection"), -1)
            compare(harness.requests().length, 0)
            return
        }
        // The kept profile is opened again without the backend.
        compare(account.kyPhase, "connecting")
        compare(mocks.connection.calls.slice(-2), ["kyAllowConnection true", "openConnection"])
        compare(harness.requests().length, 0)
        verify(road.kyBlockHeld)
        // A try that finds no server ends in the block; the next waits longer.
        nativeState(true, false)
        mocks.connection.connectionErrorOccurred(805)
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(mocks.connection.tunnelEnds(), ["stopTunnel"])
        verify(road.kyKillSwitchHolds)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        verify(account.kyHeldSessionUnchecked)
        mocks.connection.calls = []
        mocks.clock.advance(KyConnectRules.restoreDelayMs(1) - 1)
        compare(account.kyPhase, "idle")
        mocks.clock.advance(1)
        compare(account.kyPhase, "connecting")
        compare(mocks.connection.calls.slice(-2), ["kyAllowConnection true", "openConnection"])
        compare(harness.requests().length, 0)
        BackendStubs.script("api", "GET", "/api/me", row.then === 200
                            ? harness.reply({ email: "a@example.org", status: "active" }) : harness.reply({}, 401))
        mocks.connection.calls = []
        nativeState(true, false)
        nativeState(false, true)
        // Up: the session is checked through the tunnel.
        drive(account, function() { return !account.kyRestoring && callsDone(account) }, 5000)
        compare(requestCount("GET", "/api/me"), 1)
        verify(!account.kyHeldSessionUnchecked)
        if (row.then === 200) {
            verify(account.kyAuthenticated)
            compare(account.kyEmail, "a@example.org")
            compare(road.kyStateLine, "已连接")
            compare(mocks.connection.tunnelEnds(), [])
            return
        }
        verify(!account.kyAuthenticated)
        verify(mocks.connection.calls.indexOf("kyClearSession") >= 0)
        compare(mocks.connection.tunnelEnds(), ["stopTunnel"])
        nativeState(false, false)
        mocks.clock.advance(0)
        verify(road.kyKillSwitchHolds)
        verify(!road.kyRestoreWanted)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        mocks.clock.advance(KyConnectRules.restoreDelayMs(5))
        compare(mocks.connection.tunnelEnds(), ["stopTunnel"])
        compare(account.kyPhase, "idle")
    }

    // A session still unchecked once its connection is up (the check through
    // the tunnel got no answer) is checked again by itself, each wait longer
    // than the last (a wait of the clock's), until an answer decides it:
    // accepted signs in, refused signs out and stops the tunnel keeping the
    // block. The user's disconnect ends the checks.
    function test_anUncheckedSessionIsCheckedAgainWhileConnected_data() {
        return [
            { tag: "answered at last", then: 200 },
            { tag: "refused at last", then: 401 },
            { tag: "the user disconnects", then: 0 }
        ]
    }

    // Runs the clock until a check that gets no answer has ended (a lost
    // answer is sent again after a wait of the clock's), and no further.
    function untilUnansweredCheckEnds(account) {
        for (let spent = 0; spent <= 120000; spent += 500) {
            tryVerify(function() { return account.kyRequests.every(function(r) { return r.done || r.exchange === 0 }) },
                      15000, "a call was never answered")
            if (!account.kyRestoring && callsDone(account))
                return
            mocks.clock.advance(500)
        }
        verify(false, "the check did not end")
    }

    function test_anUncheckedSessionIsCheckedAgainWhileConnected(row) {
        mocks.connection.stored = { ownedProfiles: "[\"srv-kept\"]",
                                    heldProfile: KyConnectRules.heldProfileReference("srv-kept", heldTag("a@example.org")) }
        mocks.servers.ids = ["srv-kept"]
        mocks.servers.defaultServerId = "srv-kept"
        mocks.connection.killSwitchHeld = true
        mocks.connection.answers.kyReadSession = JSON.stringify({ ok: true, token: "tok-s", email: "a@example.org" })
        BackendStubs.dropConnections("api", 100000)
        const account = harness.makeAccount(flows, {})
        const road = account.kyConnectFlow
        const checkEnds = function() { return !account.kyRestoring && callsDone(account) }
        account.kyStart()
        mocks.clock.advance(0)
        untilUnansweredCheckEnds(account)
        verify(account.kyHeldSessionUnchecked)
        mocks.clock.advance(KyConnectRules.restoreDelayMs(0))
        compare(account.kyPhase, "connecting")
        // Up, and the check through the tunnel gets no answer either.
        nativeState(true, false)
        nativeState(false, true)
        verify(account.kyRestoring)
        untilUnansweredCheckEnds(account)
        verify(!account.kyAuthenticated)
        verify(account.kyHeldSessionUnchecked)
        compare(road.kyStateLine, "已连接")
        // Signed out, the home page says how the connection stands.
        verify(road.kyUncheckedSessionConnects)
        for (let tries = 0; tries < 4; ++tries) {
            mocks.clock.advance(KyConnectRules.restoreDelayMs(tries) - 1)
            verify(!account.kyRestoring, "check " + tries + " came early")
            mocks.clock.advance(1)
            verify(account.kyRestoring, "check " + tries)
            untilUnansweredCheckEnds(account)
            verify(account.kyHeldSessionUnchecked, "check " + tries)
            compare(mocks.connection.tunnelEnds(), [], "check " + tries)
        }
        mocks.connection.calls = []
        if (row.then === 0) {
            road.kyMainButtonActivated()
            nativeState(false, false)
            drive(account, function() { return account.kyPhase === "idle" }, 10000)
            compare(mocks.connection.tunnelEnds(), ["disconnectByUser"])
            mocks.clock.advance(KyConnectRules.restoreDelayMs(10) * 3)
            verify(!account.kyRestoring, "checked after the user's disconnect")
            return
        }
        BackendStubs.reset()
        BackendStubs.script("api", "GET", "/api/me", row.then === 200
                            ? harness.reply({ email: "a@example.org", status: "active" }) : harness.reply({}, 401))
        mocks.clock.advance(KyConnectRules.restoreDelayMs(4))
        verify(account.kyRestoring)
        drive(account, checkEnds, 10000)
        compare(requestCount("GET", "/api/me"), 1)
        verify(!account.kyHeldSessionUnchecked)
        verify(!road.kyUncheckedSessionConnects)
        if (row.then === 200) {
            verify(account.kyAuthenticated)
            compare(road.kyStateLine, "已连接")
            compare(mocks.connection.tunnelEnds(), [])
        } else {
            verify(!account.kyAuthenticated)
            compare(mocks.connection.tunnelEnds(), ["stopTunnel"])
            nativeState(false, false)
            mocks.clock.advance(0)
            verify(road.kyKillSwitchHolds)
        }
        // Decided: no check after it.
        mocks.clock.advance(KyConnectRules.restoreDelayMs(10) * 3)
        compare(requestCount("GET", "/api/me"), 1)
    }

    // The reference is kept from the import on; the user's disconnect and
    // sign-out forget it, and a failure does not.
    function test_theKeptProfileIsForgottenOnlyByTheUser_data() {
        return [
            { tag: "a failure", end: "failure", forgotten: false },
            { tag: "the user's disconnect", end: "disconnect", forgotten: true },
            { tag: "the sign-out", end: "logout", forgotten: true }
        ]
    }

    function test_theKeptProfileIsForgottenOnlyByTheUser(row) {
        const account = connectedAccount()
        compare(mocks.connection.stored.heldProfile,
                KyConnectRules.heldProfileReference("srv-new", heldTag("a@b.org")))
        nativeState(true, false)
        nativeState(false, true)
        if (row.end === "failure") {
            mocks.connection.killSwitchHeld = true
            nativeState(false, false)
            mocks.clock.advance(0)
            verify(account.kyConnectFlow.kyKillSwitchHolds)
        } else {
            account.kyUserStop(row.end === "logout" ? "logout" : "cancel")
            nativeState(false, false)
            BackendStubs.script("api", "POST", "/api/logout", harness.reply({}))
            drive(account, function() { return account.kyPhase === "idle" }, 5000)
        }
        compare(mocks.connection.stored.heldProfile === "", row.forgotten)
        if (row.end === "logout")
            compare(account.kyOwnedProfiles, [])
    }

    // The user's sign-out in a held state signs out, also when the tunnel's
    // stop is never confirmed (the service that ran it died): the block goes
    // with the user's disconnect, and the account with it.
    function test_signOutInAHeldStateSignsOut_data() {
        return [
            { tag: "the stop ends", stop: ["stopping", "down"] },
            { tag: "the stop is never confirmed", stop: ["stopping"] }
        ]
    }

    function test_signOutInAHeldStateSignsOut(row) {
        const account = connectedAccount()
        const road = account.kyConnectFlow
        nativeState(true, false)
        nativeState(false, true)
        mocks.connection.killSwitchHeld = true
        nativeEvent("stopping")
        mocks.clock.advance(0)
        verify(road.kyKillSwitchHolds)
        BackendStubs.script("api", "POST", "/api/logout", harness.reply({}))
        mocks.connection.calls = []
        account.kyUserStop("logout")
        for (let i = 0; i < row.stop.length; ++i)
            nativeEvent(row.stop[i])
        drive(account, function() { return !account.kyAuthenticated }, KyRules.stopBudgetMs + 2000)
        compare(mocks.connection.calls.indexOf("stopTunnel"), -1)
        verify(mocks.connection.calls.indexOf("disconnectByUser") >= 0)
        verify(mocks.connection.calls.indexOf("kyClearSession") >= 0)
        compare(account.kyEndAction, "")
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
    }

    // Signed out (a restarted window before its sign-in) the block is said
    // and its disconnect offered, and nothing is tried without an account.
    function test_heldWhileSignedOutIsSaidButNotRestored() {
        const account = harness.makeAccount(flows, {})
        mocks.connection.calls = []
        const road = account.kyConnectFlow
        mocks.connection.killSwitchHeld = true
        verify(road.kyKillSwitchHolds)
        verify(!road.kyRestoreWanted)
        compare(road.kyStateLine, KyConnectRules.texts.killSwitchHeld)
        compare(road.kyMainButtonLabel, "断开连接")
        mocks.clock.advance(60000)
        compare(harness.requests().length, 0)
        road.kyMainButtonActivated()
        compare(mocks.connection.tunnelEnds(), ["disconnectByUser"])
    }

    // A slow native connect is not torn down by the budget once started.
    function test_slowNativeConnectKept() {
        const account = connectedAccount()
        nativeState(true, false)
        mocks.clock.advance(60000)
        compare(account.kyPhase, "connecting")
        compare(account.kyFailureCode, "NONE")
        compare(mocks.connection.tunnelEnds(), [])
        nativeState(false, true)
        compare(account.kyPhase, "idle")
        compare(account.kyMessage, "已连接")
    }

    // A native connect that never ends, started by the road or from outside
    // it ("Restoring the connection…"), ends with the attempt's time-out once
    // its own time is up: the phase ends and the button works again.
    function test_nativeConnectEndsWithinItsBudget_data() {
        return [ { tag: "started by the road", outside: false }, { tag: "started outside", outside: true } ]
    }

    function test_nativeConnectEndsWithinItsBudget(row) {
        const account = row.outside ? ready() : connectedAccount()
        mocks.clock.advance(1000)
        nativeState(true, false)
        compare(account.kyPhase, "connecting")
        if (row.outside)
            compare(account.kyMessage, KyConnectRules.texts.resuming)
        mocks.clock.advance(KyConnectRules.nativeConnectMs - 100)
        compare(account.kyPhase, "connecting")
        verify(account.kyFailureCode !== "CONNECTION_TIMEOUT")
        mocks.clock.advance(200)
        compare(account.kyFailureCode, "CONNECTION_TIMEOUT")
        compare(shell.kyError, KyConnectRules.texts.timedOut)
        compare(account.kyPhase, "stopping")
        verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(account.kyConnectFlow.kyMainButtonLabel, KyConnectRules.texts.connect)
        compare(account.kyConnectFlow.kyWatchdogTimer, 0)
    }

    // A start from the tray while idle gets a fresh 45 s deadline.
    function test_outsideStartGetsADeadline() {
        const account = ready()
        mocks.clock.advance(1000)
        nativeState(true, false)
        compare(account.kyPhase, "connecting")
        compare(account.kyMessage, "正在恢复连接…")
        compare(account.kyAttemptDeadline, mocks.clock.bootMs() + 45000)
        verify(account.kyConnectFlow.kyWatchdogTimer !== 0)
    }

    // The failure record, and a failure with the tunnel up.
    function test_failureWithTheTunnelUp() {
        const account = connectedAccount()
        nativeState(true, false)
        mocks.clock.advance(100)
        mocks.connection.connectionErrorOccurred(805)
        const record = mocks.connection.calls.filter(function(c) { return c.indexOf("kyRecordConnectionFailure") === 0 })
        compare(record.length, 1)
        const parts = record[0].split(" ")
        compare(parts[1], "connecting")
        compare(parts[2], "TUNNEL_805")
        const durations = JSON.parse(parts.slice(3).join(" "))
        verify(durations.totalMs >= durations.connecting)
        verify(durations.connecting >= 100)
        compare(durations.connected, false)
        compare(account.kyEndAction, "cancel")
        compare(account.kyPhase, "stopping")
        compare(account.kyMessage, "Disconnecting, please wait.")
        compare(account.kyPhaseDeadline, mocks.clock.bootMs() + 5000)
        verify(mocks.connection.calls.indexOf("kyAllowConnection false") >= 0)
        verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
        compare(account.kyConnectFlow.kyLastFailurePhase, "connecting")
        verify(/^\d{4}-\d\d-\d\dT/.test(account.kyConnectFlow.kyLastFailureTime))
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(account.kyEndAction, "")
        compare(account.kyFailureCode, "TUNNEL_805")
    }

    // The diagnostics report shows the road's last failure.
    function test_diagnosticsShowTheLastFailure() {
        const account = connectedAccount()
        const before = account.kyUsageFlow.kyCaptureDiagnostic()
        compare(before.lastFailurePhase, "")
        compare(before.lastFailureCode, "NONE")
        nativeState(true, false)
        mocks.clock.advance(100)
        mocks.connection.connectionErrorOccurred(805)
        const after = account.kyUsageFlow.kyCaptureDiagnostic()
        compare(after.lastFailurePhase, "connecting")
        compare(after.lastFailureCode, "TUNNEL_805")
        compare(after.lastFailureTime, account.kyConnectFlow.kyLastFailureTime)
        const report = KyDiagnostics.render(after, "en")
        verify(/: connecting$/m.test(report), report)
        verify(/: TUNNEL_805$/m.test(report), report)
    }

    // One table over the stops.
    function test_stops() {
        const account = connectedAccount()
        nativeState(false, true)
        mocks.connection.calls = []
        account.kyUserStop("cancel")
        compare(account.kyMessage, "正在断开连接…")
        compare(account.kyConnectFlow.kyMainButtonLabel, "正在断开连接…")
        mocks.clock.advance(0)
        const calls = mocks.connection.calls.length
        const sent = harness.requests().length
        mocks.clock.advance(2000)
        account.kyConnectFlow.kyMainButtonActivated()
        compare(shell.kyNotice, KyRules.texts.confirmingStop)
        mocks.clock.advance(0)
        compare(mocks.connection.calls.length, calls)
        compare(harness.requests().length, sent)
        mocks.clock.advance(3500)
        compare(account.kyFailureCode, "DISCONNECT_RECOVERY_TIMEOUT")
        compare(shell.kyError, KyRules.texts.stopUnconfirmed)
        verify(account.kyDisconnectRetryReady)
        compare(account.kyConnectFlow.kyMainButtonLabel, "重试断开")
        account.kyConnectFlow.kyMainButtonActivated()
        verify(!account.kyDisconnectRetryReady)
        compare(mocks.connection.calls.slice(-2), ["kyAllowConnection false", "disconnectByUser"])
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(account.kyMessage, "已断开连接")
        compare(shell.kyError, "", "the stop-failure banner clears with the stop")
        compare(account.kyConnectFlow.kyMainButtonLabel, "一键连接")
    }

    function test_continuationWaits_data() {
        return [
            { tag: "update waits for the import", action: "update", busy: "import", waits: true },
            { tag: "update waits for the validation", action: "update", busy: "validation", waits: true },
            { tag: "quit does not wait", action: "quit", busy: "import", waits: false }
        ]
    }

    function test_continuationWaits(row) {
        const account = ready()
        if (row.busy === "import")
            account.kyImporting = true
        else
            account.kyValidating = true
        account.kyStop(row.action)
        if (!row.waits) {
            drive(account, function() { return account.kyEndAction === "" }, 2000)
            verify(mocks.pages.calls.indexOf("closeApplication") >= 0)
            return
        }
        mocks.clock.advance(0)
        compare(account.kyEndAction, row.action)
        compare(mocks.updates.calls.length, 0)
        if (row.busy === "import")
            mocks.imports.importErrorOccurred(1, false)
        else
            mocks.install.configValidated(true)
        mocks.clock.advance(0)
        compare(account.kyEndAction, "")
        compare(mocks.updates.calls, ["launchKyUpdate zh"])
    }

    function test_update_data() {
        return [
            { tag: "launched", launched: true },
            { tag: "refused", launched: false }
        ]
    }

    function test_update(row) {
        const account = ready()
        mocks.connection.isConnected = true
        mocks.updates.answers.launchKyUpdate = row.launched
        account.kyStop("update")
        mocks.clock.advance(0)
        compare(mocks.updates.calls, [])
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(mocks.updates.calls, ["launchKyUpdate zh"])
        compare(mocks.pages.calls.indexOf("closeApplication") >= 0, row.launched)
        // The refusal is the update flow's keyed text in the window's language.
        const flow = account.kyUpdateFlow
        compare(shell.kyError, row.launched ? "" : flow.kyT(flow.kyLaunchFailedText))
        verify(row.launched || shell.kyError.length > 0)
    }

    // The tray: one table.
    function test_tray_data() {
        return [
            { tag: "connect, signed out", signedIn: false, signal: "connect", error: "请先登录后再连接。",
              entitlement: 0, raised: true },
            { tag: "connect, signed in", signedIn: true, signal: "connect", error: "", entitlement: 1, raised: true },
            { tag: "connect while connected", signedIn: true, connected: true, signal: "connect", error: "",
              entitlement: 0, raised: true },
            { tag: "disconnect", signedIn: true, connected: true, signal: "disconnect", error: "", entitlement: 0,
              endAction: "cancel" },
            { tag: "quit", signedIn: true, signal: "quit", error: "", entitlement: 0, confirm: "quit" }
        ]
    }

    function test_tray(row) {
        let account = null
        if (row.signedIn) {
            account = ready()
            backend()
            BackendStubs.script("api", "GET", "/api/entitlement", [{ ending: "hang" }])
        } else {
            account = harness.makeAccount(flows, { kyDevice: "windows-dev" })
        }
        mocks.connection.isConnected = row.connected === true
        if (row.signal === "connect")
            mocks.connection.kyTrayConnectRequested()
        else if (row.signal === "disconnect")
            mocks.connection.kyTrayDisconnectRequested()
        else
            mocks.connection.kyTrayQuitRequested()
        if (row.entitlement > 0)
            tryVerify(function() { return requestCount("GET", "/api/entitlement") === row.entitlement }, 5000)
        compare(requestCount("GET", "/api/entitlement"), row.entitlement)
        compare(shell.kyError, row.error)
        compare(mocks.pages.calls.indexOf("raiseMainWindow") >= 0, row.raised === true)
        compare(account.kyEndAction, row.endAction === undefined ? "" : row.endAction)
        compare(shell.confirmations.length > 0 ? shell.confirmations[0][0] : "", row.confirm || "")
        if (row.confirm)
            compare(shell.confirmations[0].slice(1), ["断开连接并退出？", "这将断开 VPN 并退出 KYVPN。"])
        account.kyAbort(true)
    }

    // The switching flow's reconnect goes through the road.
    function test_switchReconnectRunsTheRoad() {
        const account = connectedAccount()
        nativeState(false, true)
        account.kySwitchFlow.kyPaidPlan = true
        account.kySwitchFlow.kySupported = function(c) { return c.protocol === "xray-reality" }
        BackendStubs.reset()
        backend([candidate({ node: "JP01", country: "JP" })])
        account.kySwitchFlow.kyPickNode({ node: "JP01", country: "JP", online: true, udp: false })
        drive(account, function() { return account.kyEndAction === "switch" }, 2000)
        nativeState(false, false)
        drive(account, phaseIs(account, "connecting"), 3000)
        compare(account.kyNode, "JP01")
        compare(account.kyRouteNode, "JP01")
        compare(account.kyAttemptDeadline, account.kySwitchDeadline, "the reconnect keeps the switch budget")
        compare(requestCount("POST", "/api/provision-exact"), 1)
    }

    // A UDP failure takes the one TCP attempt; the failure is only recorded.
    function test_udpFailureFallsBackToTcp() {
        const account = ready()
        shell.kyMode = "udp"
        backend([candidate({ protocol: "openvpn", transport: "udp", endpoint: "203.0.113.7", port: 1194 }),
                 candidate()])
        BackendStubs.script("api", "POST", "/api/windows/provision-exact", harness.reply(readyReply()))
        mocks.imports.config = JSON.stringify({ defaultContainer: "corvel-openvpn" })
        // The key does not carry the candidate's endpoint.
        mocks.connection.answers.kyOpenVpnUdpProfileMatches = false
        account.kyConnectFlow.kyConnect()
        drive(account, function() { return shell.kyMode === "tcp" }, 3000)
        verify(mocks.connection.calls.some(function(c) {
            return c.indexOf("kyRecordConnectionFailure provisioning OPENVPN_UDP_PROFILE_INVALID") === 0
        }))
        mocks.imports.config = JSON.stringify({ defaultContainer: "corvel-xray" })
        compare(shell.kyError, "")
        BackendStubs.script("api", "POST", "/api/provision-exact", harness.reply(readyReply()))
        drive(account, phaseIs(account, "connecting"), 3000)
        verify(!account.kySwitchFlow.kyTcpFallbackQueued)
        compare(account.kyRouteProtocol, "xray-reality")
        // Connected over TCP: the window says that it changed the user's UDP.
        nativeState(true, false)
        nativeState(false, true)
        compare(account.kyPhase, "idle")
        compare(shell.kyNotice, KySwitch.texts.switchedToTcp)
        compare(shell.kyMode, "tcp")
    }

    // The TCP attempt of a fallback that finds no route puts the user's UDP
    // back: the next press asks for the location as the user set it.
    function test_failedFallbackPutsTheUsersUdpBack() {
        const account = ready()
        shell.kyMode = "udp"
        backend([])
        account.kyConnectFlow.kyConnect()
        drive(account, function() {
            return requestCount("GET", candidatesPath) > 0 && account.kyPhase === "idle"
                    && !account.kySwitchFlow.kyTcpFallbackQueued
        }, 5000)
        compare(shell.kyError, KyConnectRules.texts.noRoute)
        compare(shell.kyMode, "udp")
        compare(mocks.connection.stored.mode, "udp")
        const udpReads = requestCount("GET", "/api/windows/connect-candidates")
        account.kyConnectFlow.kyConnect()
        drive(account, function() { return requestCount("GET", "/api/windows/connect-candidates") > udpReads }, 3000)
        const reads = harness.requests("GET", "/api/windows/connect-candidates")
        compare(reads[reads.length - 1].target,
                "/api/windows/connect-candidates?device_id=windows-dev&country=SG&mode=udp")
    }

    // The TCP attempt of a fallback that fails too shows what ended the
    // user's own UDP attempt, not its own words.
    function test_failedFallbackNamesTheUdpAttemptsCause() {
        const account = ready()
        shell.kyMode = "udp"
        backend([candidate({ protocol: "openvpn", transport: "udp", endpoint: "vpn.example", port: 1194 })])
        BackendStubs.script("api", "POST", "/api/windows/provision-exact", harness.reply(readyReply()))
        mocks.imports.config = JSON.stringify({ defaultContainer: "corvel-openvpn" })
        mocks.connection.answers.kyOpenVpnUdpProfileMatches = false
        account.kyConnectFlow.kyConnect()
        drive(account, function() {
            return requestCount("GET", candidatesPath) > 0 && account.kyPhase === "idle"
                    && !account.kySwitchFlow.kyTcpFallbackQueued
        }, 5000)
        compare(shell.kyError, KyConnectRules.texts.profileIncomplete)
        compare(shell.kyMode, "udp")
        compare(account.kySwitchFlow.kyTcpFallbackCause, "")
    }

    // A connection that went down without the user's asking and is being
    // restored is no attempt of the user's: its failure keeps the user's
    // UDP, and no TCP attempt starts by itself.
    function test_restoredConnectionKeepsTheUsersTransport_data() {
        return [ { tag: "the route fails", end: "e805", code: "TUNNEL_805" },
                 { tag: "the tunnel drops", end: "down", code: "TUNNEL_DISCONNECTED" },
                 { tag: "the restore times out", end: "timeout", code: "CONNECTION_TIMEOUT" } ]
    }

    function test_restoredConnectionKeepsTheUsersTransport(row) {
        const account = connectedAccount()
        nativeState(false, true)
        shell.kyMode = "udp"
        nativeState(true, false)
        compare(account.kyMessage, KyConnectRules.texts.resuming)
        if (row.end === "e805")
            mocks.connection.connectionErrorOccurred(805)
        else if (row.end === "down")
            nativeState(false, false)
        else
            mocks.clock.advance(KyConnectRules.nativeConnectMs + 100)
        mocks.clock.advance(0)
        compare(account.kyFailureCode, row.code)
        verify(!account.kySwitchFlow.kyTcpFallbackQueued)
        compare(account.kyEndAction === "protocol", false)
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(shell.kyMode, "udp")
        verify(mocks.connection.stored.mode !== "tcp")
        compare(mocks.connection.calls.indexOf("openConnection"), -1)
    }

    // The window never shows a retry beside a give-up: a connection that
    // restores itself after a failure clears the failure's words, and a
    // native banner during the retry waits for the road's own.
    function test_retryNeverBesideAGiveUp() {
        const account = connectedAccount()
        mocks.connection.connectionErrorOccurred(805)
        nativeState(false, false)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(shell.kyError, KyConnectRules.texts.route805)
        nativeState(true, false)
        compare(account.kyMessage, KyConnectRules.texts.resuming)
        compare(shell.kyError, "")
        const shown = []
        account.kyConnectFlow.kyOfferNativeBanner("ErrorCode: 805. The route failed.", function(banner) {
            shown.push(banner)
        })
        mocks.clock.advance(0)
        compare(shown, [])
        compare(shell.kyError, "")
    }

    // Bad input: defined outcomes, nothing stored twice, no watchdog idle.
    function test_badInput_data() {
        const many = []
        for (let i = 0; i < 10000; ++i)
            many.push(candidate({ node: "N" + i }))
        many.push(candidate())
        return [
            { tag: "10,000 candidates", candidates: many, code: "NONE" },
            { tag: "1 MiB configuration", ready: readyReply({ config: "vpn://" + "A".repeat(1 << 20) }), code: "NONE" },
            { tag: "config of a wrong type", ready: readyReply({ config: { key: 1 } }), code: "CONNECTION_FAILED" },
            { tag: "candidates of a wrong type", candidatesReply: { candidates: "SG01" }, code: "CONNECTION_FAILED" },
            { tag: "status of a wrong type", ready: readyReply({ status: ["ready"] }), code: "CONNECTION_FAILED" }
        ]
    }

    function test_badInput(row) {
        const account = ready()
        backend(row.candidates)
        if (row.candidatesReply !== undefined)
            BackendStubs.script("api", "GET", candidatesPath, harness.reply(row.candidatesReply))
        if (row.ready !== undefined)
            BackendStubs.script("api", "POST", "/api/provision-exact", harness.reply(row.ready))
        account.kyConnectFlow.kyConnect()
        drive(account, function() {
            return account.kyPhase === "connecting" || (account.kyPhase === "idle" && account.kyFailureCode !== "NONE")
        }, 5000)
        compare(account.kyFailureCode, row.code)
        compare(mocks.imports.calls.filter(function(c) { return c === "importConfig" }).length,
                row.code === "NONE" ? 1 : 0)
        if (row.code !== "NONE")
            compare(account.kyConnectFlow.kyWatchdogTimer, 0)
    }

    // A provisioning reply after a failure changes nothing.
    function test_replyAfterFailure() {
        const account = ready()
        backend()
        BackendStubs.script("api", "POST", "/api/provision-exact", [{ status: 200, delayMs: 400,
                                                                     body: JSON.stringify(readyReply()) }])
        account.kyConnectFlow.kyConnect()
        tryVerify(function() { return requestCount("POST", "/api/provision-exact") === 1 }, 5000)
        account.kyConnectFlow.kyFail("stop here", "CONNECTION_FAILED")
        drive(account, function() { return true }, 0)
        wait(500)
        mocks.clock.advance(0)
        compare(mocks.imports.calls, [])
        compare(account.kyPhase, "idle")
        compare(shell.kyError, "stop here")
        compare(account.kyConnectFlow.kyWatchdogTimer, 0)
        compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kyRecordConnectionFailure") === 0 }).length,
                1)
    }

    // While the stored profiles wait for the credential store nothing is
    // imported or removed: the window says so, and a connect waits for them.
    function test_serverListStillLoading() {
        const account = ready()
        backend()
        mocks.servers.serverListState = "loading"
        compare(shell.kyNotice, KyRules.texts.serverListLoading)
        account.kyConnectFlow.kyConnect()
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(harness.requests().length, 0)
        compare(mocks.servers.calls.filter(function(c) { return c.indexOf("removeServer") === 0 }), [])
        mocks.servers.serverListState = "ready"
        compare(shell.kyNotice, "")
        account.kyConnectFlow.kyConnect()
        compare(account.kyPhase, "checking")
    }

    // The clean-up of the profiles this surface imported waits for the list:
    // done while it loads, the removals would be refused and their record lost.
    function test_profileCleanupWaitsForTheList() {
        const account = ready()
        mocks.servers.ids = ["srv-old", "srv-owned"]
        account.kyOwnedProfiles = ["srv-owned"]
        mocks.servers.serverListState = "loading"
        verify(!account.kyCleanProfiles())
        compare(account.kyOwnedProfiles, ["srv-owned"])
        compare(mocks.servers.calls.filter(function(c) { return c.indexOf("removeServer") === 0 }), [])
        mocks.servers.serverListState = "ready"
        compare(mocks.servers.calls.filter(function(c) { return c.indexOf("removeServer") === 0 }),
                ["removeServer srv-owned"])
        compare(account.kyOwnedProfiles, [])
        compare(mocks.servers.ids, ["srv-old"])
    }

    // A pending device removal or account deletion opens its page instead.
    function test_connectBlocked() {
        const account = ready()
        mocks.connection.receipts = [{ version: 1, request_id: "00000000-0000-4000-8000-000000000009",
                                       owner: "KY-1", token: "tok-1", state: "unconfirmed" }]
        account.kyDeletionFlow.kyRefreshWindowsDeletion("")
        account.kyConnectFlow.kyConnect()
        compare(shell.kyPage, "deletion")
        compare(account.kyPhase, "idle")
        compare(harness.requests().length, 0)
    }
}
}
