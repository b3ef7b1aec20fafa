import QtQuick
import "lib/KyLocales.js" as KyLocales

// The window's update parts: the status text, the settings page's button
// and status line, the reminder and the update dialog's state, over the
// published "UpdateController". The account script owns it; its stop flow
// ends in kyLaunch for the end action "update".
QtObject {
    id: flow

    property var account: null
    // The billing flow's busy flag; the window binds it.
    property bool billingBusy: false

    readonly property var updates: account ? account.updates : null
    readonly property var shell: account ? account.shell : null
    readonly property var connection: account ? account.connection : null
    readonly property var clock: account ? account.clock : null

    readonly property int kyReminderMs: 1000
    readonly property real kyReminderQuietMs: 6 * 60 * 60 * 1000
    readonly property string kyLaunchFailedText: "Unable to start the update. No changes were made."

    // The updater's status map; empty without a controller.
    property var kyStatus: ({})
    readonly property string kyState: kyText(kyStatus.state)
    readonly property bool kyStatusBusy: kyStatus.busy === true

    // The update dialog.
    property bool kyDialogOpen: false
    // Reminder key → boot time it was last shown.
    property var kyReminders: ({})
    property int kyReminderTimer: 0
    property var kyReminderClock: null

    readonly property var kyConnections: Connections {
        target: flow.updates
        ignoreUnknownSignals: true
        function onKyStatusChanged() { flow.kyReadStatus() }
    }

    onUpdatesChanged: kyReadStatus()
    onClockChanged: kyStartReminder()
    Component.onCompleted: {
        kyReadStatus()
        kyStartReminder()
    }
    Component.onDestruction: kyStopReminder()

    function kyText(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function kyLanguage() {
        return shell && shell.kyLanguage ? String(shell.kyLanguage) : "en"
    }

    function kyT(key) {
        return KyLocales.update58(key, kyLanguage())
    }

    function kyReadStatus() {
        const status = updates && updates.kyStatus ? updates.kyStatus : null
        kyStatus = status !== null && typeof status === "object" ? status : {}
    }

    // ---- Texts ----

    function kyPercent(status) {
        const received = Math.max(0, Number(status.received) || 0)
        const bytes = Math.max(1, Number(status.bytes) || 0)
        return Math.min(100, Math.floor(received * 100 / bytes))
    }

    function kyStatusText(status) {
        const state = kyText(status.state)
        switch (state) {
        case "checking": return kyT("Checking for updates…")
        case "current": return kyT("You're up to date.")
        case "check-error": return kyT("Unable to check for updates. Try again.")
        case "not-ready": return kyT("The next update is being prepared. Try again later.")
        case "available": return kyT("Update available") + " · " + kyText(status.version)
        case "downloading": return kyT("Downloading update…") + " " + kyPercent(status) + "%"
        case "verifying": return kyT("Verifying update…")
        case "ready": return kyT("Restart to update")
        case "download-error": return kyT("Update download failed. Check your connection and try again.")
        case "verify-error": return kyT("The update could not be verified. No changes were made.")
        case "install-error": return kyT(kyLaunchFailedText)
        }
        return ""
    }

    readonly property string kyCurrentText: kyStatusText(kyStatus)

    // ---- The settings page's button and status line ----

    // A connection step, an import, a validation, a pending update start-up
    // or billing keeps the window busy.
    function kyWindowBusy() {
        if (!account)
            return true
        const connecting = connection && (connection.isConnectionInProgress === true
                                          || connection.kyUpdateStartupPending === true)
        return connecting || account.kyEndAction.length > 0 || account.kyImporting || account.kyValidating
                || billingBusy
    }

    readonly property string kyButtonText: kyState === "ready" ? kyT("Restart to update")
                                           : kyState === "available" ? kyT("Download update")
                                           : kyT("Check for updates")
    readonly property bool kyButtonEnabled: updates !== null && !kyStatusBusy && !kyWindowBusy()

    function kyButtonPressed() {
        if (!updates || !kyButtonEnabled)
            return
        if (kyState === "available")
            updates.update()
        else if (kyState === "ready")
            kyDialogOpen = true
        else if (!kyStatusBusy)
            updates.checkForUpdates()
    }

    readonly property bool kyStatusLineVisible: kyState !== "ready" && kyCurrentText.length > 0
                                                && (kyStatus.manual === true || kyState === "available"
                                                    || kyState === "downloading" || kyState === "verifying")
    readonly property bool kyStatusLineError: kyState.indexOf("error") >= 0

    // ---- The reminder ----

    function kyStartReminder() {
        if (clock === kyReminderClock && kyReminderTimer !== 0)
            return
        kyStopReminder()
        if (!clock)
            return
        kyReminderClock = clock
        kyReminderTimer = clock.every(kyReminderMs, kyRemind)
    }

    function kyStopReminder() {
        if (kyReminderTimer !== 0 && kyReminderClock)
            kyReminderClock.cancel(kyReminderTimer)
        kyReminderTimer = 0
        kyReminderClock = null
    }

    // The window is in front and idle: nothing else is open or running.
    function kyMayRemind() {
        return shell !== null && shell.visible === true && shell.active === true && shell.kyPage !== "checkout"
                && shell.kyDialogOpen !== true && shell.kyBusy !== true && !kyDialogOpen && !kyWindowBusy()
                && !account.kyAnyBusy()
    }

    function kyRemind() {
        if (kyState !== "available" && kyState !== "ready")
            return
        if (!kyMayRemind())
            return
        const key = kyState + ":" + kyText(kyStatus.version) + ":" + kyText(kyStatus.releaseId)
        const now = clock.bootMs()
        const shown = kyReminders[key]
        if (shown !== undefined && now - shown < kyReminderQuietMs)
            return
        const reminders = Object.assign({}, kyReminders)
        reminders[key] = now
        kyReminders = reminders
        kyDialogOpen = true
    }

    // ---- The update dialog ----

    readonly property string kyDialogTitle: kyState === "ready" ? kyT("Restart to update") : kyT("Update available")
    readonly property string kyDialogVersion: "KYVPN · " + kyText(kyStatus.version)
    readonly property string kyDialogText: kyState === "ready"
        ? kyT("The update is verified. Restarting will disconnect KYVPN. Your settings and saved sign-in choices are kept.")
        : kyT("Download the latest verified update. Your settings and saved sign-in choices are kept.")
    readonly property string kyLaterText: kyT("Later")
    readonly property string kyProceedText: kyState === "ready" ? kyT("Restart to update") : kyT("Download update")
    readonly property bool kyProceedEnabled: kyState === "available" || kyState === "ready"

    function kyLater() {
        kyDialogOpen = false
    }

    function kyProceed() {
        if (!updates)
            return
        if (kyState === "available") {
            kyDialogOpen = false
            updates.update()
        } else if (kyState === "ready") {
            kyDialogOpen = false
            account.kyStop("update")
        }
    }

    // The stop flow's end: the tunnel is down; hand over to the installer.
    function kyLaunch() {
        if (updates && updates.launchKyUpdate(kyLanguage()) === true) {
            if (account.pages)
                account.pages.closeApplication()
            return
        }
        if (shell && typeof shell.kyShowError === "function")
            shell.kyShowError(kyT(kyLaunchFailedText))
        else
            account.kySetError(kyT(kyLaunchFailedText))
    }
}
