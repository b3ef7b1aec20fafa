import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyUsageRules.js" as KyUsageRules
import "qrc:/ui/qml/lib/KyDiagnostics.js" as KyDiagnostics

// Connected time per local day, the details page's words and the values of
// the diagnostics report; then the recording against the mock connection
// and the manual clock. The process runs in Central European time (set by
// the test's environment), whose 29 March 2026 lasts 23 hours.
Item {
    id: root

    AccountTestRoot {
        id: harness
    }

    readonly property var mocks: harness.mocks
    readonly property var shell: harness.shell

    function at(year, month, day, hour, minute, second) {
        return new Date(year, month - 1, day, hour || 0, minute || 0, second || 0).getTime()
    }

TestCase {
    id: rules
    name: "UsageRules"

    function initTestCase() {
        // Everything below reads local days; the zone comes from the test's environment.
        compare(new Date(2026, 0, 15).getTimezoneOffset(), -60, "the test runs in Central European time")
        compare(new Date(2026, 6, 15).getTimezoneOffset(), -120, "the test runs in Central European time")
    }

    function test_sanitize_data() {
        return [
            { tag: "valid day", stored: { "2026-03-10": 120 }, expected: { "2026-03-10": 120 } },
            { tag: "thirtieth of February", stored: { "2026-02-30": 120, "2026-02-28": 5 },
              expected: { "2026-02-28": 5 } },
            { tag: "leap day", stored: { "2028-02-29": 1, "2026-02-29": 1 }, expected: { "2028-02-29": 1 } },
            { tag: "negative value", stored: { "2026-03-10": -1 }, expected: {} },
            { tag: "value as text", stored: { "2026-03-10": "120" }, expected: {} },
            { tag: "not finite", stored: { "2026-03-10": Infinity }, expected: {} },
            { tag: "zero kept", stored: { "2026-03-10": 0 }, expected: { "2026-03-10": 0 } },
            { tag: "capped", stored: { "2026-03-10": 100000 }, expected: { "2026-03-10": 90000 } },
            { tag: "month 13", stored: { "2026-13-01": 3 }, expected: {} },
            { tag: "short name", stored: { "2026-3-10": 3 }, expected: {} },
            { tag: "time in name", stored: { "2026-03-10T00:00": 3 }, expected: {} },
            { tag: "array", stored: [120], expected: {} },
            { tag: "null", stored: null, expected: {} },
            { tag: "text", stored: "{\"2026-03-10\":1}", expected: {} }
        ]
    }

    function test_sanitize(row) {
        compare(KyUsageRules.sanitize(row.stored), row.expected)
    }

    function test_usageBetween_data() {
        return [
            { tag: "across midnight", history: {}, start: at(2026, 3, 10, 23, 59, 30), end: at(2026, 3, 11, 0, 0, 30),
              expected: { "2026-03-10": 30, "2026-03-11": 30 } },
            { tag: "added to what is there", history: { "2026-03-10": 100 }, start: at(2026, 3, 10, 8),
              end: at(2026, 3, 10, 8, 1), expected: { "2026-03-10": 160 } },
            { tag: "capped per day", history: { "2026-03-10": 89990 }, start: at(2026, 3, 10, 8),
              end: at(2026, 3, 10, 8, 1), expected: { "2026-03-10": 90000 } },
            { tag: "backwards adds nothing", history: { "2026-03-10": 5 }, start: at(2026, 3, 10, 9),
              end: at(2026, 3, 10, 8), expected: { "2026-03-10": 5 } },
            { tag: "empty interval", history: {}, start: at(2026, 3, 10, 9), end: at(2026, 3, 10, 9), expected: {} },
            { tag: "not a time", history: { "2026-03-10": 5 }, start: NaN, end: at(2026, 3, 10, 9),
              expected: { "2026-03-10": 5 } },
            { tag: "text times", history: {}, start: "1", end: "2", expected: {} },
            { tag: "beyond the date range", history: {}, start: 0, end: 9e15, expected: {} },
            { tag: "invalid members dropped", history: { "2026-02-30": 9, "2026-03-10": "9" },
              start: at(2026, 3, 10, 8), end: at(2026, 3, 10, 8, 0, 1), expected: { "2026-03-10": 1 } },
            { tag: "23-hour day counts 23 hours", history: {}, start: at(2026, 3, 29), end: at(2026, 3, 30),
              expected: { "2026-03-29": 82800 } },
            { tag: "25-hour day counts 25 hours", history: {}, start: at(2026, 10, 25), end: at(2026, 10, 26),
              expected: { "2026-10-25": 90000 } },
            // Counting starts 8 days before the end; the day that began
            // before that is dropped with the rest.
            { tag: "ten days long", history: {}, start: at(2026, 3, 1, 12), end: at(2026, 3, 11, 12),
              expected: { "2026-03-04": 86400, "2026-03-05": 86400, "2026-03-06": 86400, "2026-03-07": 86400,
                          "2026-03-08": 86400, "2026-03-09": 86400, "2026-03-10": 86400, "2026-03-11": 43200 } },
            { tag: "nine days later", history: { "2026-03-01": 600, "2026-03-02": 60, "2026-03-03": 30 },
              start: at(2026, 3, 11, 10), end: at(2026, 3, 11, 10, 0, 10), expected: { "2026-03-11": 10 } },
            { tag: "a day that began eight days before is kept", history: { "2026-03-03": 30 },
              start: at(2026, 3, 10, 23, 59, 59), end: at(2026, 3, 11),
              expected: { "2026-03-03": 30, "2026-03-10": 1 } },
            { tag: "one that began earlier is dropped", history: { "2026-03-03": 30 }, start: at(2026, 3, 11),
              end: at(2026, 3, 11, 0, 0, 1), expected: { "2026-03-11": 1 } }
        ]
    }

    function test_usageBetween(row) {
        compare(KyUsageRules.usageBetween(row.history, row.start, row.end), row.expected)
    }

    function test_usageBetweenLeavesTheHistoryAlone() {
        const history = { "2026-03-10": 5 }
        KyUsageRules.usageBetween(history, at(2026, 3, 10, 8), at(2026, 3, 10, 9))
        compare(history, { "2026-03-10": 5 })
    }

    function test_lastSevenDays_data() {
        return [
            { tag: "ordinary week", now: at(2026, 3, 12, 15), history: { "2026-03-12": 61.9, "2026-03-06": 7,
                                                                           "2026-03-05": 99 },
              running: 0,
              expected: [["3/6", 7, 86400], ["3/7", 0, 86400], ["3/8", 0, 86400], ["3/9", 0, 86400],
                         ["3/10", 0, 86400], ["3/11", 0, 86400], ["3/12", 61, 86400]] },
            { tag: "running connection counted", now: at(2026, 3, 12, 0, 1), history: {},
              running: at(2026, 3, 11, 23, 59),
              expected: [["3/6", 0, 86400], ["3/7", 0, 86400], ["3/8", 0, 86400], ["3/9", 0, 86400],
                         ["3/10", 0, 86400], ["3/11", 60, 86400], ["3/12", 60, 86400]] },
            { tag: "clock changes", now: at(2026, 3, 30, 9), history: { "2026-03-29": 41400 }, running: 0,
              expected: [["3/24", 0, 86400], ["3/25", 0, 86400], ["3/26", 0, 86400], ["3/27", 0, 86400],
                         ["3/28", 0, 86400], ["3/29", 41400, 82800], ["3/30", 0, 86400]] },
            { tag: "across the new year", now: at(2027, 1, 2, 9), history: { "2026-12-31": 3600 }, running: 0,
              expected: [["12/27", 0, 86400], ["12/28", 0, 86400], ["12/29", 0, 86400], ["12/30", 0, 86400],
                         ["12/31", 3600, 86400], ["1/1", 0, 86400], ["1/2", 0, 86400]] }
        ]
    }

    function test_lastSevenDays(row) {
        const rows = KyUsageRules.lastSevenDays(row.history, row.now, row.running)
        compare(rows.map(function(r) { return [r.label, r.seconds, r.daySeconds] }), row.expected)
    }

    function test_fraction_data() {
        return [
            { tag: "half of a 23-hour day", seconds: 41400, day: 82800, expected: 0.5 },
            { tag: "half of a 24-hour day", seconds: 43200, day: 86400, expected: 0.5 },
            { tag: "more than the day", seconds: 90000, day: 86400, expected: 1 },
            { tag: "negative", seconds: -5, day: 86400, expected: 0 },
            { tag: "text", seconds: "5", day: 86400, expected: 0 },
            { tag: "not a number", seconds: NaN, day: 86400, expected: 0 },
            { tag: "day of no length", seconds: 43200, day: 0, expected: 0.5 },
            { tag: "day of invalid length", seconds: 43200, day: NaN, expected: 0.5 }
        ]
    }

    function test_fraction(row) {
        compare(KyUsageRules.fraction(row.seconds, row.day), row.expected)
    }

    function unit(name) {
        return { hours: "h", minutes: "min", seconds: "s" }[name]
    }

    function test_label_data() {
        return [
            { tag: "nothing", seconds: 0, spaced: true, expected: "0 s" },
            { tag: "seconds", seconds: 59.9, spaced: true, expected: "59 s" },
            { tag: "a minute", seconds: 60, spaced: true, expected: "1 min" },
            { tag: "minutes", seconds: 3599, spaced: true, expected: "59 min" },
            { tag: "an hour", seconds: 3600, spaced: true, expected: "1 h 0 min" },
            { tag: "hours", seconds: 90000, spaced: true, expected: "25 h 0 min" },
            { tag: "hours and minutes", seconds: 7500, spaced: false, expected: "2h5min" },
            { tag: "invalid", seconds: NaN, spaced: true, expected: "0 s" }
        ]
    }

    function test_label(row) {
        compare(KyUsageRules.label(row.seconds, unit, row.spaced), row.expected)
    }

    function test_durations_data() {
        return [
            { tag: "just seen", connected: true, since: 5000, now: 5000, clock: "00:00:00", details: "0 min 0 s" },
            { tag: "minutes", connected: true, since: 5000, now: 5000 + 754999, clock: "00:12:34",
              details: "12 min 34 s" },
            { tag: "hours", connected: true, since: 5000, now: 5000 + 3723000, clock: "01:02:03",
              details: "62 min 3 s" },
            { tag: "clock behind", connected: true, since: 5000, now: 4000, clock: "00:00:00", details: "0 min 0 s" },
            { tag: "not connected", connected: false, since: 0, now: 5000, clock: "00:00:00", details: "\u2014" }
        ]
    }

    function test_durations(row) {
        compare(KyUsageRules.clockText(row.since, row.now), row.clock)
        compare(KyUsageRules.durationText(row.connected, row.since, row.now, unit, true), row.details)
    }

    function test_detailsStatus_data() {
        return [
            { tag: "traffic change", input: { endAction: "traffic", connected: true, busy: true },
              expected: { key: "traffic" } },
            { tag: "route switch", input: { endAction: "switch", connected: false, busy: true },
              expected: { key: "switch" } },
            { tag: "other stop", input: { endAction: "logout", connected: true, busy: false },
              expected: { key: "stopping" } },
            { tag: "connected", input: { endAction: "", connected: true, busy: true }, expected: { key: "connected" } },
            { tag: "busy", input: { endAction: "", connected: false, busy: true, message: "正在准备连接…" },
              expected: { key: "busy", text: "正在准备连接…" } },
            { tag: "idle", input: { endAction: "", connected: false, busy: false }, expected: { key: "idle" } }
        ]
    }

    function test_detailsStatus(row) {
        compare(KyUsageRules.detailsStatus(row.input), row.expected)
    }

    function test_protocolLabel_data() {
        return [
            { tag: "auto, not connected", input: { connected: false, mode: "auto", routeProtocol: "openvpn" },
              expected: { key: "auto" } },
            { tag: "tcp, not connected", input: { connected: false, mode: "tcp", routeProtocol: "" },
              expected: { key: "tcp" } },
            { tag: "udp, not connected", input: { connected: false, mode: "udp", routeProtocol: "" },
              expected: { key: "udp" } },
            { tag: "unknown mode", input: { connected: false, mode: "quic", routeProtocol: "" },
              expected: { key: "auto" } },
            { tag: "reality", input: { connected: true, mode: "udp", routeProtocol: "xray-reality" },
              expected: { key: "tcp" } },
            { tag: "openvpn", input: { connected: true, mode: "tcp", routeProtocol: "openvpn" },
              expected: { key: "udp" } },
            { tag: "other", input: { connected: true, mode: "auto", routeProtocol: "ikev2" },
              expected: { text: "ikev2" } },
            { tag: "none", input: { connected: true, mode: "auto", routeProtocol: "" },
              expected: { key: "unknown" } }
        ]
    }

    function test_protocolLabel(row) {
        compare(KyUsageRules.protocolLabel(row.input), row.expected)
    }

    function test_diagnosticState_data() {
        return [
            { tag: "connected during a stop", input: { connected: true, endAction: "traffic", phase: "stopping" },
              state: "connected", label: "已连接" },
            { tag: "stopping", input: { connected: false, endAction: "cancel", phase: "stopping" },
              state: "disconnecting", label: "正在断开连接…" },
            { tag: "idle", input: { connected: false, endAction: "", phase: "idle" },
              state: "disconnected", label: "未连接" },
            { tag: "checking", input: { connected: false, endAction: "", phase: "checking" },
              state: "checking", label: "正在核对最新套餐…" },
            { tag: "provisioning", input: { connected: false, endAction: "", phase: "provisioning" },
              state: "preparing", label: "正在准备连接…" }
        ]
    }

    function test_diagnosticState(row) {
        const state = KyUsageRules.diagnosticState(row.input)
        compare(state, row.state)
        compare(KyUsageRules.diagnosticLabel(state), row.label)
    }

    // Each value captured is one the report shows as it is.
    function test_captureDiagnostic_data() {
        const full = {
            version: "5.0.2.323", now: Date.UTC(2026, 2, 10, 8, 30, 0, 250), connected: true, endAction: "",
            phase: "idle", country: "JP", mode: "udp", trafficMode: "global", routeNode: "JP01",
            routeProtocol: "openvpn", errorCode: "HTTP_503", failurePhase: "provisioning",
            failureCode: "CONNECTION_TIMEOUT", failureTime: "2026-03-10T08:00:00.000Z",
            timings: { prepare: 120, provision: 3000, total: 3120 }
        }
        return [
            { tag: "everything known", input: full,
              expected: { version: "5.0.2.323", time: "2026-03-10T08:30:00.250Z", state: "connected", country: "JP",
                          transport: "udp", routing: "global", rules: "2026-09-16", node: "JP01",
                          protocol: "openvpn", error: "HTTP_503", lastFailurePhase: "provisioning",
                          lastFailureCode: "CONNECTION_TIMEOUT", lastFailureTime: "2026-03-10T08:00:00.000Z",
                          phaseTimings: { prepare: 120, provision: 3000, total: 3120 } } },
            { tag: "nothing yet", input: { now: Date.UTC(2026, 2, 10), connected: false, endAction: "", phase: "idle",
                                           country: "SG", mode: "auto", trafficMode: "smart", routeNode: "",
                                           routeProtocol: "", errorCode: "NONE" },
              expected: { version: "", time: "2026-03-10T00:00:00.000Z", state: "disconnected", country: "SG",
                          transport: "auto", routing: "smart", rules: "2026-09-16", node: "", protocol: "",
                          error: "NONE", lastFailurePhase: "", lastFailureCode: "NONE", lastFailureTime: "",
                          phaseTimings: {} } },
            { tag: "values of wrong types", input: { now: "soon", connected: false, endAction: "", phase: "checking",
                                                     country: 7, mode: null, trafficMode: 1, routeNode: {},
                                                     routeProtocol: [], errorCode: 5, failurePhase: true,
                                                     failureCode: {}, failureTime: 3, timings: [1] },
              expected: { version: "", time: "", state: "checking", country: "", transport: "", routing: "smart",
                          rules: "2026-09-16", node: "", protocol: "", error: "NONE", lastFailurePhase: "",
                          lastFailureCode: "NONE", lastFailureTime: "", phaseTimings: {} } }
        ]
    }

    function test_captureDiagnostic(row) {
        const snapshot = KyUsageRules.captureDiagnostic(row.input)
        compare(snapshot, row.expected)
        if (row.tag === "everything known")
            compare(KyDiagnostics.sanitise(snapshot), snapshot)
    }
}

TestCase {
    id: flows
    name: "UsageFlows"
    when: windowShown

    function init() { harness.prepare(flows) }

    // Signed in, the wall clock at the given local time.
    function signedIn(time) {
        const account = harness.signedIn(flows, { email: "a@b.org", account_code: "KY-1" })
        mocks.clock.wall = time
        return account
    }

    function setConnected(connected) {
        mocks.connection.isConnected = connected
        mocks.connection.connectionStateChanged()
        mocks.clock.advance(0)
    }

    function stored() {
        const text = mocks.connection.stored.usageHistory
        return text === undefined ? undefined : JSON.parse(text)
    }

    function test_aConnectionAcrossMidnight() {
        const account = signedIn(at(2026, 3, 10, 23, 59, 30))
        setConnected(true)
        verify(account.kyUsageFlow.kyCounting)
        mocks.clock.advance(60000)
        compare(account.kyUsageHistory, { "2026-03-10": 30, "2026-03-11": 30 })
        compare(stored(), { "2026-03-10": 30, "2026-03-11": 30 })
        compare(account.kyUsageFlow.kyConnectionDurationText(), "00:01:00")
        mocks.clock.advance(5500)
        setConnected(false)
        compare(stored(), { "2026-03-10": 30, "2026-03-11": 35.5 })
        verify(!account.kyUsageFlow.kyCounting)
        compare(account.kyUsageFlow.kyUsageCheckpoint, 0)
        // Nothing runs while idle and saved.
        const saves = mocks.connection.calls.length
        mocks.clock.advance(600000)
        compare(mocks.connection.calls.length, saves)
    }

    function test_aFailedSaveIsTriedAgainTheNextMinute() {
        const account = signedIn(at(2026, 3, 10, 12))
        let refuse = true
        mocks.connection.answers.kyStorePreference = function(key) { return !(refuse && key === "usageHistory") }
        setConnected(true)
        mocks.clock.advance(60000)
        verify(account.kyUsageFlow.kyUsageDirty)
        compare(stored(), undefined)
        setConnected(false)
        verify(account.kyUsageFlow.kyUsageDirty)
        refuse = false
        mocks.clock.advance(59000)
        verify(account.kyUsageFlow.kyUsageDirty)
        mocks.clock.advance(1000)
        verify(!account.kyUsageFlow.kyUsageDirty)
        compare(stored(), { "2026-03-10": 60 })
        const saves = mocks.connection.calls.filter(function(c) { return c.indexOf("usageHistory") >= 0 }).length
        mocks.clock.advance(180000)
        compare(mocks.connection.calls.filter(function(c) { return c.indexOf("usageHistory") >= 0 }).length, saves)
    }

    function test_nineDaysLaterOldDaysAreGone() {
        mocks.connection.stored.usageHistory = JSON.stringify({ "2026-03-01": 600, "2026-03-02": 60,
                                                                "2026-02-30": 5, "2026-03-03": "7" })
        const account = signedIn(at(2026, 3, 11, 10))
        account.kyReadPreferences()
        compare(account.kyUsageHistory, { "2026-03-01": 600, "2026-03-02": 60 })
        setConnected(true)
        mocks.clock.advance(60000)
        compare(stored(), { "2026-03-11": 60 })
    }

    function test_signedOutCountsNothing() {
        const account = harness.makeAccount(flows)
        setConnected(true)
        verify(!account.kyUsageFlow.kyCounting)
    }

    function test_aTrafficReuseRecordsAndRestartsTheClock() {
        const account = signedIn(at(2026, 3, 10, 12))
        setConnected(true)
        mocks.clock.advance(30000)
        account.kyUsageFlow.kyRestartUsageClock()
        compare(stored(), { "2026-03-10": 30 })
        compare(account.kyUsageFlow.kyConnectionDurationText(), "00:00:00")
        verify(account.kyUsageFlow.kyCounting)
    }

    function test_rowsRefreshWhileThePageShows() {
        const account = signedIn(at(2026, 3, 29, 20))
        const flow = account.kyUsageFlow
        account.kyUsageHistory = { "2026-03-29": 40000 }
        flow.kyApplicationActive = true
        flow.kyUsagePageShown = true
        compare(flow.kyUsageRows[6].label, "3/29")
        compare(flow.kyUsageRows[6].seconds, 40000)
        compare(flow.kyUsageRows[6].daySeconds, 82800)
        let changes = 0
        flow.kyUsageRowsChanged.connect(function() { changes += 1 })
        mocks.clock.advance(3000)
        compare(changes, 0, "unchanged rows are not replaced")
        setConnected(true)
        mocks.clock.advance(1000)
        compare(changes, 1)
        compare(flow.kyUsageRows[6].seconds, 40001)
        mocks.clock.advance(1399000)
        compare(flow.kyUsageRows[6].seconds, 41400)
        compare(flow.kyUsageFraction(flow.kyUsageRows[6].seconds, flow.kyUsageRows[6].daySeconds), 0.5)
        changes = 0
        flow.kyApplicationActive = false
        mocks.clock.advance(5000)
        compare(changes, 0, "no refresh while the application is inactive")
    }

    function test_detailsAndDiagnosticsWords_data() {
        return [
            { tag: "connected", language: "en", connected: true, routeProtocol: "xray-reality",
              status: "Secure connection active", protocol: "TCP", routing: "Smart routing",
              node: "SG01", state: "connected" },
            { tag: "idle", language: "zh", connected: false, routeProtocol: "", status: "当前未连接",
              protocol: "自动选择", routing: "智能分流", node: "SG01", state: "disconnected" }
        ]
    }

    function test_detailsAndDiagnosticsWords(row) {
        const account = signedIn(at(2026, 3, 10, 12))
        shell.kyLanguage = row.language
        account.kyNode = "SG01"
        account.kyRouteNode = row.connected ? "SG01" : ""
        account.kyRouteProtocol = row.routeProtocol
        setConnected(row.connected)
        const flow = account.kyUsageFlow
        compare(flow.kyDetailsStatus(), row.status)
        compare(flow.kyProtocolLabel(), row.protocol)
        compare(flow.kyRoutingLabel(), row.routing)
        compare(flow.kyNodeLabel(), row.node)
        compare(flow.kyCaptureDiagnostic().state, row.state)
        compare(flow.kyCaptureDiagnostic().version, "5.0.2.323")
        mocks.clock.advance(61000)
        compare(flow.kyDuration(), row.connected ? "1 min 1 s" : "\u2014")
        shell.kyLanguage = "zh"
    }
}
}
