import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyConnectRules.js" as KyConnectRules

// The connect road as a new user meets it: the client's own connection,
// import and server controllers, with no service running.
Item {
    id: root

    AccountTestRoot {
        id: harness
    }

    readonly property var mocks: harness.mocks
    readonly property var shell: harness.shell

TestCase {
    id: road
    name: "ConnectRoadNative"
    when: windowShown

    readonly property string candidatesPath: "/api/connect-candidates"
    readonly property string scope: "5c".repeat(32)
    property var seenErrors: []

    function init() {
        if (NativeUnavailable.length > 0) {
            if (BackendStubs.required)
                fail("the keyring-backed store cannot be had: " + NativeUnavailable)
            skip("the keyring-backed store cannot be had: " + NativeUnavailable)
        }
        harness.prepare(road)
    }

    function ready() {
        const properties = { kyDevice: "windows-dev", connection: Native.connection, servers: Native.servers,
                             imports: Native.imports, install: mocks.install, subscription: mocks.subscription,
                             ipSplitTunneling: mocks.ipSplitTunneling, appSplitTunneling: mocks.appSplitTunneling,
                             updates: mocks.updates }
        const account = harness.signedIn(road, { email: "a@b.org", account_code: "KY-1" }, properties)
        account.kyNode = "SG01"
        account.kyCountry = "SG"
        return account
    }

    function backend() {
        const candidates = { candidates: [{ node: "SG01", country: "SG", protocol: "xray-reality", transport: "tcp" }] }
        BackendStubs.script("api", "GET", "/api/entitlement", harness.reply({ active: true, subscription: null }))
        BackendStubs.script("api", "POST", "/api/devices", harness.reply({ ok: true }))
        BackendStubs.script("api", "GET", candidatesPath, harness.reply(candidates))
        BackendStubs.script("api", "POST", "/api/provision-exact",
                            harness.reply({ job_id: 7, status: "ready", config: NativeKey,
                                            expires_at: "2030-01-01T00:00:00Z" }))
    }

    function callsDone(account) {
        return account.kyRequests.every(function(r) { return r.done })
    }

    // Runs the manual clock in small steps, each after the calls in flight
    // have answered, until the condition holds.
    function drive(account, condition, limitMs) {
        for (let spent = 0; spent <= limitMs; spent += 50) {
            tryVerify(function() { return callsDone(account) }, 15000, "a call was never answered")
            mocks.clock.advance(0)
            if (condition())
                return
            mocks.clock.advance(50)
        }
        verify(condition(), "the road did not get there; phase " + account.kyPhase + ", error " + shell.kyError + " seen " + JSON.stringify(seenErrors) + " clock " + JSON.stringify(mocks.clock.failures))
    }

    // The service's absence is found by the connection's own check before
    // anything starts (a process of its name elsewhere proves nothing): the
    // attempt ends at once, in words, and the main button is free again.
    function test_serviceNotRunning() {
        const account = ready()
        backend()
        seenErrors = []
        Native.connection.connectionErrorOccurred.connect(function(code) { seenErrors.push(Number(code)) })
        account.kyConnectFlow.kyConnect()
        drive(account, function() { return account.kyPhase === "connecting" || account.kyFailureCode !== "NONE" }, 5000)
        for (let spent = 0; spent < 2000 && account.kyFailureCode === "NONE"; spent += 50) {
            tryVerify(function() { return callsDone(account) }, 15000, "a call was never answered")
            mocks.clock.advance(50)
        }
        verify(account.kyFailureCode !== "NONE", "no failure; errors seen " + JSON.stringify(seenErrors))
        compare(seenErrors, [103])
        compare(account.kyFailureCode, "SERVICE_NOT_RUNNING")
        compare(shell.kyError, KyConnectRules.texts.serviceNotRunning)
        mocks.clock.advance(0)
        compare(account.kyPhase, "idle")
        compare(account.kyEndAction, "")
        compare(Native.connection.isConnectionInProgress, false)
        compare(account.kyConnectFlow.kyMainButtonLabel, KyConnectRules.texts.connect)
        compare(account.kyConnectFlow.kyLastFailurePhase, "connecting")
    }
}
}
