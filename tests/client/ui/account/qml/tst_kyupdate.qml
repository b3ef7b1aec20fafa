import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/Components"

// The window's update parts on the mock "UpdateController" and the manual
// clock: the status texts, the settings page's button and status line, the
// reminder, the update dialog and the hand-over at the end of the stop flow.
Item {
    id: root

    width: 400
    height: 700

    // What the window's components read from the window.
    readonly property string kyFontFamily: "Sans"
    readonly property color kyInk: "#173F4E"
    readonly property color kyMuted: "#6C858E"
    readonly property color kyAccent: "#087E7A"
    readonly property color kyDanger: "#C4372F"
    readonly property color kyLine: "#C7DADB"
    readonly property int kyRadius: 12
    property string kyError: ""
    function kyTr(text) { return text }

    AccountTestRoot {
        id: harness
    }

    Component {
        id: sectionComponent
        KyUpdateSection { width: 360 }
    }

    Component {
        id: dialogComponent
        KyUpdateDialog {}
    }

    readonly property var mocks: harness.mocks
    readonly property var shell: harness.shell

    TestCase {
        name: "KyUpdate"
        when: windowShown

        readonly property real sixHours: 6 * 60 * 60 * 1000

        function init() {
            harness.prepare(this)
            shell.kyLanguage = "en"
        }

        function makeFlow(status) {
            mocks.updates.kyStatus = status
            const account = harness.makeAccount(this, { updates: mocks.updates })
            return account.kyUpdateFlow
        }

        function setStatus(status) {
            mocks.updates.kyStatus = status
        }

        function test_statusText_data() {
            return [
                { tag: "checking", status: { state: "checking" }, text: "Checking for updates…" },
                { tag: "current", status: { state: "current" }, text: "You're up to date." },
                { tag: "check-error", status: { state: "check-error" }, text: "Unable to check for updates. Try again." },
                { tag: "not-ready", status: { state: "not-ready" },
                  text: "The next update is being prepared. Try again later." },
                { tag: "available", status: { state: "available", version: "5.0.3.0" },
                  text: "Update available · 5.0.3.0" },
                { tag: "downloading 37%", status: { state: "downloading", received: 3700, bytes: 10000 },
                  text: "Downloading update… 37%" },
                { tag: "downloading rounds down", status: { state: "downloading", received: 999, bytes: 1000 },
                  text: "Downloading update… 99%" },
                { tag: "downloading, bytes 0", status: { state: "downloading", received: 5, bytes: 0 },
                  text: "Downloading update… 100%" },
                { tag: "verifying", status: { state: "verifying" }, text: "Verifying update…" },
                { tag: "ready", status: { state: "ready" }, text: "Restart to update" },
                { tag: "download-error", status: { state: "download-error" },
                  text: "Update download failed. Check your connection and try again." },
                { tag: "verify-error", status: { state: "verify-error" },
                  text: "The update could not be verified. No changes were made." },
                { tag: "install-error", status: { state: "install-error" },
                  text: "Unable to start the update. No changes were made." },
                { tag: "idle", status: { state: "idle" }, text: "" },
                { tag: "no status", status: {}, text: "" },
                { tag: "Chinese", status: { state: "current" }, language: "zh", text: "已是最新版本。" },
                { tag: "a language without the row", status: { state: "current" }, language: "sv",
                  text: "You're up to date." }
            ]
        }

        function test_statusText(row) {
            if (row.language)
                shell.kyLanguage = row.language
            const flow = makeFlow({})
            setStatus(row.status)
            compare(flow.kyCurrentText, row.text)
        }

        // busyBy: what else keeps the window busy.
        function test_button_data() {
            return [
                { tag: "idle", state: "idle", text: "Check for updates", enabled: true, call: "checkForUpdates" },
                { tag: "current", state: "current", text: "Check for updates", enabled: true, call: "checkForUpdates" },
                { tag: "available", state: "available", text: "Download update", enabled: true, call: "update" },
                { tag: "ready opens the dialog", state: "ready", text: "Restart to update", enabled: true, call: "",
                  dialog: true },
                { tag: "checking", state: "checking", busy: true, text: "Check for updates", enabled: false },
                { tag: "downloading", state: "downloading", busy: true, text: "Check for updates", enabled: false },
                { tag: "connecting", state: "available", busyBy: "connecting", text: "Download update", enabled: false },
                { tag: "importing", state: "current", busyBy: "importing", text: "Check for updates", enabled: false },
                { tag: "validating", state: "current", busyBy: "validating", text: "Check for updates", enabled: false },
                { tag: "pending handshake", state: "ready", busyBy: "handshake", text: "Restart to update",
                  enabled: false },
                { tag: "billing", state: "current", busyBy: "billing", text: "Check for updates", enabled: false },
                { tag: "stopping", state: "current", busyBy: "stopping", text: "Check for updates", enabled: false }
            ]
        }

        function test_button(row) {
            const flow = makeFlow({ state: row.state, busy: row.busy === true, version: "5.0.3.0" })
            const account = flow.account
            if (row.busyBy === "connecting")
                mocks.connection.isConnectionInProgress = true
            else if (row.busyBy === "importing")
                account.kyImporting = true
            else if (row.busyBy === "validating")
                account.kyValidating = true
            else if (row.busyBy === "handshake")
                mocks.connection.kyUpdateStartupPending = true
            else if (row.busyBy === "billing")
                flow.billingBusy = true
            else if (row.busyBy === "stopping")
                account.kyEndAction = "logout"
            compare(flow.kyButtonText, row.text)
            compare(flow.kyButtonEnabled, row.enabled)
            flow.kyButtonPressed()
            compare(mocks.updates.calls, row.enabled && row.call ? [row.call] : [])
            compare(flow.kyDialogOpen, row.enabled && row.dialog === true)
        }

        function test_statusLine_data() {
            return [
                { tag: "manual check-error", status: { state: "check-error", manual: true }, visible: true, error: true },
                { tag: "automatic check-error", status: { state: "check-error", manual: false }, visible: false,
                  error: true },
                { tag: "manual current", status: { state: "current", manual: true }, visible: true, error: false },
                { tag: "automatic current", status: { state: "current" }, visible: false, error: false },
                { tag: "available", status: { state: "available", version: "5.0.3.0" }, visible: true, error: false },
                { tag: "downloading", status: { state: "downloading", received: 1, bytes: 2 }, visible: true,
                  error: false },
                { tag: "verifying", status: { state: "verifying" }, visible: true, error: false },
                { tag: "ready", status: { state: "ready", manual: true }, visible: false, error: false },
                { tag: "download-error", status: { state: "download-error", manual: true }, visible: true,
                  error: true },
                { tag: "unknown state", status: { state: "idle", manual: true }, visible: false, error: false }
            ]
        }

        function test_statusLine(row) {
            const flow = makeFlow(row.status)
            compare(flow.kyStatusLineVisible, row.visible)
            compare(flow.kyStatusLineError, row.error)
        }

        function test_reminderOncePerKey() {
            const flow = makeFlow({ state: "available", version: "5.0.3.0", releaseId: 7 })
            mocks.clock.advance(1000)
            verify(flow.kyDialogOpen)
            flow.kyLater()
            mocks.clock.advance(sixHours - 2000)
            verify(!flow.kyDialogOpen)
            // Ready for the same release is another key.
            setStatus({ state: "ready", version: "5.0.3.0", releaseId: 7 })
            mocks.clock.advance(1000)
            verify(flow.kyDialogOpen)
            flow.kyLater()
            setStatus({ state: "available", version: "5.0.3.0", releaseId: 7 })
            mocks.clock.advance(2000)
            verify(flow.kyDialogOpen) // six hours after it was first shown
        }

        function test_reminderWaits_data() {
            return [
                { tag: "checkout page", set: function(flow) { shell.kyPage = "checkout" } },
                { tag: "another dialog", set: function(flow) { shell.kyDialogOpen = true } },
                { tag: "hidden", set: function(flow) { shell.visible = false } },
                { tag: "inactive", set: function(flow) { shell.active = false } },
                { tag: "busy indicator", set: function(flow) { shell.kyBusy = true } },
                { tag: "connecting", set: function(flow) { mocks.connection.isConnectionInProgress = true } },
                { tag: "signing in", set: function(flow) { flow.account.kyLoginBusy = true } },
                { tag: "nothing to offer", set: function(flow) { setStatus({ state: "current" }) } }
            ]
        }

        function test_reminderWaits(row) {
            const flow = makeFlow({ state: "available", version: "5.0.3.0", releaseId: 7 })
            row.set(flow)
            mocks.clock.advance(5000)
            verify(!flow.kyDialogOpen)
        }

        function test_dialog_data() {
            return [
                { tag: "available", state: "available", title: "Update available",
                  text: "Download the latest verified update. Your settings and saved sign-in choices are kept.",
                  proceed: "Download update", enabled: true },
                { tag: "ready", state: "ready", title: "Restart to update",
                  text: "The update is verified. Restarting will disconnect KYVPN. Your settings and saved sign-in choices are kept.",
                  proceed: "Restart to update", enabled: true },
                { tag: "downloading", state: "downloading", title: "Update available",
                  text: "Download the latest verified update. Your settings and saved sign-in choices are kept.",
                  proceed: "Download update", enabled: false }
            ]
        }

        function test_dialog(row) {
            const flow = makeFlow({ state: row.state, version: "5.0.3.0" })
            compare(flow.kyDialogTitle, row.title)
            compare(flow.kyDialogVersion, "KYVPN · 5.0.3.0")
            compare(flow.kyDialogText, row.text)
            compare(flow.kyLaterText, "Later")
            compare(flow.kyProceedText, row.proceed)
            compare(flow.kyProceedEnabled, row.enabled)
        }

        // The settings page's section as drawn: the button's text and
        // enabling, and the status line's colour.
        function test_sectionDrawsTheFlow() {
            const flow = makeFlow({ state: "check-error", manual: true })
            const section = createTemporaryObject(sectionComponent, root, { flow: flow })
            const button = findChild(section, "settingsUpdateButton")
            const line = findChild(section, "settingsUpdateStatus")
            compare(button.text, "Check for updates")
            verify(line.visible)
            compare(line.text, "Unable to check for updates. Try again.")
            compare(line.color, root.kyDanger)
            mouseClick(button)
            compare(mocks.updates.calls, ["checkForUpdates"])
            setStatus({ state: "checking", busy: true, manual: true })
            compare(line.color, root.kyMuted)
            verify(!button.actionEnabled)
            mouseClick(button)
            compare(mocks.updates.calls, ["checkForUpdates"])
        }

        // The dialog opens with the flow, proceeds through it and closes as "Later".
        function test_dialogDrawsTheFlow() {
            const flow = makeFlow({ state: "available", version: "5.0.3.0" })
            flow.kyDialogOpen = true
            const dialog = createTemporaryObject(dialogComponent, root, { flow: flow })
            tryVerify(function() { return dialog.opened })
            compare(findChild(dialog.contentItem, "updateDialogVersion").text, "KYVPN · 5.0.3.0")
            const proceed = findChild(dialog.footer, "updateDialogProceed")
            compare(proceed.text, "Download update")
            proceed.activated()
            compare(mocks.updates.calls, ["update"])
            verify(!flow.kyDialogOpen)
            flow.kyDialogOpen = true
            findChild(dialog.footer, "updateDialogLater").activated()
            tryVerify(function() { return !flow.kyDialogOpen })
        }

        function test_proceedAvailableDownloads() {
            const flow = makeFlow({ state: "available", version: "5.0.3.0" })
            flow.kyDialogOpen = true
            flow.kyProceed()
            compare(mocks.updates.calls, ["update"])
            verify(!flow.kyDialogOpen)
        }

        function test_proceedReadyHandsOver_data() {
            return [
                { tag: "started: the client quits", launched: true, quits: true, error: "" },
                { tag: "refused: the error shows", launched: false, quits: false,
                  error: "Unable to start the update. No changes were made." }
            ]
        }

        function test_proceedReadyHandsOver(row) {
            // A language without the update's texts: they read in English.
            shell.kyLanguage = "sv"
            const flow = makeFlow({ state: "ready", version: "5.0.3.0" })
            mocks.connection.isConnected = true
            mocks.updates.answers.launchKyUpdate = row.launched
            flow.kyDialogOpen = true
            flow.kyProceed()
            verify(!flow.kyDialogOpen)
            compare(flow.account.kyEndAction, "update")
            verify(mocks.connection.calls.indexOf("kyAllowConnection false") >= 0)
            verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
            mocks.clock.advance(0)
            compare(mocks.updates.calls, []) // the tunnel is still up
            mocks.connection.isConnected = false
            mocks.connection.connectionStateChanged()
            mocks.clock.advance(0)
            compare(mocks.updates.calls, ["launchKyUpdate sv"])
            compare(mocks.pages.calls.indexOf("closeApplication") >= 0, row.quits)
            compare(shell.kyError, row.error)
        }
    }
}
