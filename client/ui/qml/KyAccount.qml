import QtQuick
import KyBackendTransport 1.0
import "lib/KyBackend.js" as KyBackend
import "lib/KyAccountRules.js" as KyRules
import "lib/KyConnectRules.js" as KyConnectRules
import "lib/KyReceiptRules.js" as KyReceipts
import "lib/KyText.js" as KyText

// The window's account script: every call of the product surface to the
// vendor's backend goes through kyRequest, which picks the origin, adds the
// headers, bounds the time on the boot clock, sends a lost read again where
// that is safe, drops answers for a sign-in session or connection attempt
// that has ended, and hands the caller one uniform result. The window creates
// it and hands it the controllers, the shell and a clock; pages bind to it.
QtObject {
    id: account

    // What the window hands over.
    property var shell: null
    property var clock: null
    property var connection: null
    property var imports: null
    property var servers: null
    property var settings: null
    property var ipSplitTunneling: null
    property var appSplitTunneling: null
    property var install: null
    property var subscription: null
    property var pages: null
    property var updates: null
    property string apiOrigin: ""
    property string websiteOrigin: ""

    // The sign-in session's bearer token; empty when signed out.
    property string kyToken: ""
    // Requests bind to these: a full abort raises both, a partial one the epoch.
    property int kySession: 0
    property int kyEpoch: 0
    property string kyLastErrorCode: "NONE"
    // The live request records.
    property var kyRequests: []
    // Sends them; answers come back by exchange id.
    readonly property KyBackendTransport kyTransport: KyBackendTransport {
        onAnswered: (exchange, status, body, date) => account.kyReplied(exchange, status, body, date)
    }

    // State the connect, switch and deletion flows drive; neutral until then.
    property string kyRouteProtocol: ""
    property string kyRouteTransport: ""
    property real kyAttemptDeadline: 0
    property real kySwitchDeadline: 0
    property bool kyAttemptRejectedExpired: false
    // A deletion of the signed-in account awaits its outcome: only its own
    // calls go out.
    property bool kyDeletionPending: KyReceipts.deletionPending(kyToken, kyAccountCode, kyDeletionReceipts)
    property string kyDeletionRequestId: kyDeletionFlow ? kyDeletionFlow.kySelectedId : ""
    property int kyProtocolCheckGeneration: 0

    readonly property int kyRequestBudgetMs: 20000
    readonly property int kyAttemptCallBudgetMs: 15000
    readonly property int kySweepMs: 500
    readonly property int kyRetryStepMs: 1000
    readonly property int kyMaximumSends: 3

    // After the shared state of an abort changed and before its calls are
    // silenced; the flows clear what they own here.
    signal kyAborted(bool all)

    property int kySweepTimer: 0
    property var kySweepClock: null

    onClockChanged: kyStartSweep()
    Component.onCompleted: {
        kyStartSweep()
        kyShowServerListState()
    }

    // The stored profiles are read once the system's credential store
    // answers; until then nothing can be imported or removed, and the window
    // says why.
    readonly property string kyServerListState: servers !== null && typeof servers.serverListState === "string"
                                                ? servers.serverListState : "ready"
    property bool kyCleanupAfterLoad: false
    onKyServerListStateChanged: {
        kyShowServerListState()
        if (kyServerListState !== "loading" && kyCleanupAfterLoad) {
            kyCleanupAfterLoad = false
            kyCleanProfiles()
        }
    }

    function kyShowServerListState() {
        const loading = KyRules.texts.serverListLoading
        if (kyServerListState === "loading")
            kySetNotice(loading)
        else if (shell && shell.kyNotice === loading)
            kySetNotice("")
    }
    Component.onDestruction: kyStopSweep()

    function kyStopSweep() {
        if (kySweepTimer && kySweepClock && typeof kySweepClock.cancel === "function")
            kySweepClock.cancel(kySweepTimer)
        kySweepTimer = 0
        kySweepClock = null
    }

    function kyStartSweep() {
        kyStopSweep()
        if (clock && typeof clock.every === "function") {
            kySweepClock = clock
            kySweepTimer = clock.every(kySweepMs, kySweep)
        }
    }

    function kyTr(text) {
        return shell && typeof shell.kyTr === "function" ? shell.kyTr(text) : String(text)
    }

    function kyUiCopy(zh, zhHant, en) {
        return shell && typeof shell.kyUiCopy === "function" ? shell.kyUiCopy(zh, zhHant, en) : String(en)
    }

    function kyErrorText(status) {
        return KyBackend.errorText(status, kyTr)
    }

    function kyApiError(status, data) {
        return KyBackend.apiError(status, data, kyTr, kyUiCopy)
    }

    function kyNow() {
        return clock.bootMs()
    }

    function kyInBudget(scope) {
        return scope === "connection" && (kyAttemptDeadline > 0 || kySwitchDeadline > 0)
    }

    function kyIsStale(record) {
        return record.session !== kySession || (record.scope === "connection" && record.epoch !== kyEpoch)
    }

    // A call that ends before it is sent answers on the next turn of the
    // event loop, unless its session or attempt has ended by then.
    function kyRefuse(callback, scope, status, problem) {
        const session = kySession
        const epoch = kyEpoch
        clock.after(0, function() {
            if (session !== kySession || (scope === "connection" && epoch !== kyEpoch))
                return
            kyCall(callback, status, {}, problem, "")
        })
    }

    function kyCall(callback, status, data, problem, date) {
        if (typeof callback !== "function")
            return
        try {
            callback(status, data, problem, date)
        } catch (error) {
            console.warn("KyAccount: a request callback failed:", error)
        }
    }

    // method "GET" or "POST"; path beginning "/api/"; body an object or null;
    // callback (status, data, problem, date) at most once; scope "connection"
    // (default) or "account"; receiptToken replaces the session token on the
    // two deletion receipt calls.
    function kyRequest(method, path, body, callback, scope, receiptToken) {
        method = String(method)
        path = String(path)
        scope = scope === "account" ? "account" : "connection"
        const hasReceipt = receiptToken !== undefined && receiptToken !== null && receiptToken !== ""
        const sendPath = KyBackend.routePath(method, path, body, kyRouteProtocol, kyRouteTransport)
        if (hasReceipt && (typeof receiptToken !== "string" || !KyBackend.isReceiptEndpoint(method, path))) {
            kyRefuse(callback, scope, 0, KyBackend.texts.invalidReceiptScope)
            return
        }
        if (kyDeletionPending
                && !KyBackend.passesDeletionGate(method, path, kyDeletionRequestId, kyToken.length > 0)) {
            const copy = KyBackend.copies.deletionProcessing
            kyRefuse(callback, scope, 409, kyUiCopy(copy[0], copy[1], copy[2]))
            return
        }
        const now = kyNow()
        const inBudget = kyInBudget(scope)
        let deadline = now + kyRequestBudgetMs
        if (inBudget)
            deadline = Math.min(now + kyAttemptCallBudgetMs, kySwitchDeadline > 0 ? kySwitchDeadline : kyAttemptDeadline)
        const website = KyBackend.isWebsiteCall(method, path)
        if (KyBackend.isPlaceholderOrigin(website ? websiteOrigin : apiOrigin)) {
            kyRefuse(callback, scope, 0, kyTr(KyBackend.texts.noBackend))
            return
        }
        let bodyText = ""
        if (body !== null && body !== undefined) {
            try {
                bodyText = JSON.stringify(body)
            } catch (error) {
                bodyText = undefined
            }
        }
        const record = {
            exchange: 0,
            done: false,
            session: kySession,
            epoch: kyEpoch,
            scope: scope,
            deadline: deadline,
            locale: KyBackend.isMailCall(method, path) ? KyBackend.mailLocale(shell ? shell.kyLanguage : "") : "",
            sends: 0,
            resendAt: 0,
            method: method,
            url: (website ? websiteOrigin : apiOrigin) + sendPath,
            path: sendPath,
            body: bodyText,
            token: hasReceipt ? receiptToken : kyToken,
            retry: KyBackend.mayRetry(method, path, hasReceipt, inBudget),
            callback: callback
        }
        kyRequests.push(record)
        if (bodyText === undefined) {
            kyEnd(record, 0, {}, kyTr(KyBackend.texts.sendFailed), "")
            return
        }
        kySend(record)
    }

    function kySend(record) {
        if (record.done)
            return
        if (kyIsStale(record)) {
            record.done = true
            return
        }
        if (kyNow() >= record.deadline) {
            kyExpire(record)
            return
        }
        record.sends += 1
        record.resendAt = 0
        const headers = KyBackend.headers(record.method, record.path, record.token, record.body.length > 0,
                                          record.locale)
        record.exchange = kyTransport.send(record.method, record.url, headers, record.body)
        if (record.exchange === 0)
            kyEnd(record, 0, {}, kyTr(KyBackend.texts.sendFailed), "")
    }

    function kyReplied(exchange, status, text, date) {
        const record = kyRequests.find(function(candidate) { return candidate.exchange === exchange })
        if (!record || record.done)
            return
        record.exchange = 0
        if (kyIsStale(record)) {
            record.done = true
            return
        }
        const left = record.deadline - kyNow()
        if (status === 0 && record.retry && record.sends < kyMaximumSends && left > kyRetryStepMs) {
            const wait = kyRetryStepMs * record.sends
            record.resendAt = kyNow() + wait
            clock.after(wait, function() { kyResendIfDue(record) })
            return
        }
        const reply = KyBackend.readReply(text)
        let problem = ""
        if (reply.problem === "unrecognised")
            problem = kyTr(KyBackend.texts.unrecognised)
        else if (reply.problem === "incomplete")
            problem = kyTr(KyBackend.texts.incomplete)
        kyEnd(record, status, reply.data, problem, String(date))
    }

    function kyResendIfDue(record) {
        if (!record.done && record.resendAt > 0 && kyNow() >= record.resendAt)
            kySend(record)
    }

    function kyEnd(record, status, data, problem, date) {
        if (record.done)
            return
        record.done = true
        if (kyIsStale(record))
            return
        if (record.scope === "connection" && kyAttemptRejectedExpired)
            return
        kyLastErrorCode = KyBackend.lastErrorCode(kyLastErrorCode, status)
        kyCall(record.callback, status, data, problem, date)
    }

    function kyExpire(record) {
        kyEnd(record, 0, {}, kyTr(KyBackend.texts.timedOut), "")
        kyHangUp(record)
    }

    function kyHangUp(record) {
        if (record.exchange !== 0)
            kyTransport.abort(record.exchange)
        record.exchange = 0
    }

    function kySweep() {
        const now = kyNow()
        const records = kyRequests.slice()
        for (let i = 0; i < records.length; ++i) {
            const record = records[i]
            if (record.done)
                continue
            if (now >= record.deadline)
                kyExpire(record)
            else if (record.resendAt > 0 && now >= record.resendAt)
                kySend(record)
        }
        kyRequests = kyRequests.filter(function(record) { return !record.done })
        kyClockNow = now
        kyCheckPhaseDeadline(now)
    }

    // Cancels without calling back: with all false the connection attempt's
    // calls, with all true the whole sign-in session's.
    function kyAbort(all) {
        kyAttemptDeadline = 0
        if (all)
            kySwitchDeadline = 0
        kyProtocolCheckGeneration += 1
        kyEpoch += 1
        if (all) {
            kySession += 1
            if (connection && typeof connection.kyCloseSecureCheckout === "function")
                connection.kyCloseSecureCheckout()
        }
        kyAborted(all)
        const records = kyRequests.slice()
        for (let i = 0; i < records.length; ++i) {
            const record = records[i]
            if (record.done || !(all || record.scope === "connection"))
                continue
            record.done = true
            kyHangUp(record)
        }
    }

    // ---- The account: start-up, sign-in, the kept session, sign-out ----

    // Account state of the surface.
    property bool kyKeepSession: false
    property bool kySavedSession: false
    property bool kyRestoring: false
    property bool kyRestoreRetry: false
    property bool kyStartupRestorePending: true
    property string kyEmail: ""
    property string kyAccountName: ""
    property string kyAccountCode: ""
    property string kyRegistrationMethod: "email"
    property bool kyLoginBusy: false
    property bool kyPasswordBusy: false
    property bool kyFeedbackBusy: false
    property bool kyEmailCodeBusy: false
    property bool kyRecoveryBusy: false
    property bool kyBindingBusy: false
    property bool kyLogoutBusy: false
    property bool kyLogoutDone: false
    property string kyAfterLogoutNotice: ""
    property var kyCapabilities: ({})
    property string kyDevice: ""
    readonly property bool kyAuthenticated: kyToken.length > 0 && !kyRestoring
    // The kept session could not be checked for want of an answer while this
    // user's block is held (the block lets no backend through): the window
    // restores the connection for the account it names, and checks it again
    // once the connection is up. Its identity as the session was stored.
    property bool kyHeldSessionUnchecked: false
    property string kyHeldSessionIdentity: ""
    // Still unchecked once its connection is up (the check through the
    // tunnel got no answer that decides it): checked again by itself, each
    // wait longer than the last, until an answer decides it or the
    // connection ends.
    property int kySessionCheckTimer: 0
    property int kySessionCheckTries: 0

    // The forms' fields; the pages edit them, the flows read and clear them.
    property string kyLoginInput: ""
    property string kyPasswordInput: ""
    property string kyConfirmInput: ""
    property string kyCodeInput: ""
    property bool kyRegisterMode: false
    property string kyCurrentPasswordInput: ""
    property string kyNewPasswordInput: ""
    property string kyRepeatPasswordInput: ""
    property string kyRecoveryEmailInput: ""
    property string kyRecoveryCodeInput: ""
    property string kyRecoveryPasswordInput: ""
    property string kyRecoveryConfirmInput: ""
    property string kyBindingEmailInput: ""
    property string kyBindingCodeInput: ""

    // E-mail code state, one per flow: id, address, reference, expiry.
    property var kyRegisterChallenge: KyRules.noChallenge()
    property real kyRegisterResendAt: 0
    property var kyRecoveryChallenge: KyRules.noChallenge()
    property real kyRecoveryResendAt: 0
    property int kyRecoveryGeneration: 0
    property var kyBindingChallenge: KyRules.noChallenge()
    property real kyBindingResendAt: 0

    // Preferences read at start-up.
    property string kyCountry: "SG"
    property string kyNode: "SG01"
    property var kyFavorites: []
    property var kyOwnedProfiles: []
    property var kyDeviceReleaseRequests: ({})
    property var kyUsageHistory: ({})
    // The deletion receipts as the credential store last answered.
    property var kyDeletionReceipts: []
    // A deletion's clean-up removed the kept session already; the sign-out
    // that follows leaves the store alone.
    property bool kySessionStoreCleared: false
    property KyDeletion kyDeletionFlow: KyDeletion { account: account }
    property KyDevices kyDeviceFlow: KyDevices { account: account }
    property KySwitching kySwitchFlow: KySwitching {
        account: account
        onKyConnectRequested: account.kyConnectFlow.kyConnect()
    }
    // The connect road: attempts, the native state, failures, the main button.
    property KyConnect kyConnectFlow: KyConnect { account: account }
    readonly property bool kySwitchOutcomeUnknown: kyConnectFlow.kySwitchOutcomeUnknown
    property KyUpdate kyUpdateFlow: KyUpdate { account: account }
    property KyUsage kyUsageFlow: KyUsage { account: account }
    // The node of the route in use; the connect flow sets it.
    property string kyRouteNode: ""

    // The connection side the end actions drive.
    property string kyPhase: "idle"
    property string kyMessage: ""
    property string kyEndAction: ""
    // Whether the running end is the user's own disconnect, the only end
    // that lifts the kill switch's block; every other end keeps it.
    property bool kyEndByUser: false
    // The running end goes on without the tunnel's stop confirmed.
    property bool kyStopUnconfirmed: false
    property real kyPhaseDeadline: 0
    property bool kyDisconnectRetryReady: false
    property bool kyActionCancelled: false
    property bool kyImporting: false
    property bool kyValidating: false
    property string kyFailureCode: ""
    // The boot time of the last sweep, for countdowns on the pages.
    property real kyClockNow: 0

    // The plan read belongs to the plan flow; it listens here.
    signal kyAccountLoadRequested(bool force)
    // Everything the account's other flows hold goes on sign-out.
    signal kyAccountCleared()

    property Connections kyConnectionWatch: Connections {
        target: account.connection
        ignoreUnknownSignals: true
        function onConnectionStateChanged() { account.kySync() }
        function onConnectionErrorOccurred(code) { account.kyConnectFlow.kyHandleConnectionError(code) }
    }

    function kySetError(text) {
        if (shell)
            shell.kyError = String(text)
    }

    function kySetNotice(text) {
        if (shell)
            shell.kyNotice = String(text)
    }

    function kyShowPage(page) {
        if (shell)
            shell.kyPage = page
    }

    function kyPage() {
        return shell ? String(shell.kyPage) : ""
    }

    function kySaveText(key, value) {
        if (shell && typeof shell.kySave === "function")
            return shell.kySave(key, value)
        return connection.kyStorePreference(key, String(value))
    }

    function kyTunnelActive() {
        return connection.isConnected || connection.isConnectionInProgress
    }

    function kyAnyBusy() {
        return kyLoginBusy || kyPasswordBusy || kyFeedbackBusy || kyEmailCodeBusy || kyRecoveryBusy || kyBindingBusy
                || kyLogoutBusy
    }

    function kyClearBusyFlags() {
        kyLoginBusy = false
        kyPasswordBusy = false
        kyFeedbackBusy = false
        kyEmailCodeBusy = false
        kyRecoveryBusy = false
        kyBindingBusy = false
        kyLogoutBusy = false
    }

    function kyClearPasswordFields() {
        kyPasswordInput = ""
        kyConfirmInput = ""
        kyCurrentPasswordInput = ""
        kyNewPasswordInput = ""
        kyRepeatPasswordInput = ""
        kyRecoveryPasswordInput = ""
        kyRecoveryConfirmInput = ""
    }

    function kyHidePasswords() {
        if (shell && typeof shell.kyHidePasswords === "function")
            shell.kyHidePasswords()
    }

    // The stored session's answer, or null when the store could not be read.
    function kyStoredSession() {
        let stored = null
        try {
            stored = JSON.parse(String(connection.kyReadSession()))
        } catch (error) {
            return null
        }
        if (stored === null || typeof stored !== "object" || stored.ok !== true)
            return null
        if (stored.token !== undefined && typeof stored.token !== "string")
            return null
        return stored
    }

    // Start-up, once the window is complete: nothing connects before the
    // surface decides.
    function kyStart() {
        connection.kyAllowConnection(false)
        settings.toggleAutoConnect(false)
        kyDevice = KyRules.platformName + "-" + String(settings.getInstallationUuid())
        kyReadPreferences()
        kyRestoreAfterStartupCleanup()
    }

    function kyStoredPreference(key) {
        return String(connection.kyPreference(key, ""))
    }

    function kyReadPreferences() {
        const storedCountry = connection.kyPreference("country", "SG")
        kyCountry = KyRules.country(storedCountry)
        kyNode = KyRules.node(kyStoredPreference("node"), kyCountry)
        kyDeviceReleaseRequests = KyRules.plainObject(kyStoredPreference("deviceReleaseRequests"))
        kyUsageHistory = kyUsageFlow.kyReadHistory(KyRules.plainObject(kyStoredPreference("usageHistory")))
        kyFavorites = KyRules.textList(kyStoredPreference("favorites"), 50)
        kyOwnedProfiles = KyRules.textList(kyStoredPreference("ownedProfiles"), 0)
    }

    // A connection left up by an earlier run of the window is stopped first.
    function kyRestoreAfterStartupCleanup() {
        if (kyTunnelActive()) {
            kyStop("restore")
            return
        }
        kyStartupRestorePending = false
        kyCleanProfiles()
        kyAfterWindowShown(kyRestoreStoredAccount)
    }

    // What the credential store keeps: the deletion receipts, then the
    // session.
    function kyRestoreStoredAccount() {
        kyDeletionFlow.kyRestoreWindowsDeletion()
        kyRestoreSession()
    }

    // Runs the action on a later turn, once the window has shown its first
    // frame: the credential store starts up beside that frame, and what waits
    // for the store comes after it. A shell that does not tell counts as
    // shown.
    property var kyAwaitingWindow: null

    function kyAfterWindowShown(action) {
        if (shell && shell.kyFirstFrameShown === false) {
            kyAwaitingWindow = action
            return
        }
        clock.after(0, action)
    }

    property Connections kyWindowWatch: Connections {
        target: account.shell
        ignoreUnknownSignals: true
        function onKyFirstFrameShownChanged() {
            const action = account.kyAwaitingWindow
            if (!account.shell.kyFirstFrameShown || action === null)
                return
            account.kyAwaitingWindow = null
            account.clock.after(0, action)
        }
    }

    // Removes the profiles the surface imported; false while they may be in use.
    function kyCleanProfiles() {
        if (kyTunnelActive() || kyImporting || kyValidating)
            return false
        // Their removal would be refused and their record lost: the clean-up
        // waits for the list.
        if (kyServerListState === "loading") {
            kyCleanupAfterLoad = true
            return false
        }
        const owned = kyOwnedProfiles
        // The profile a kept block waits for stays until this account opens
        // it again, or the user's disconnect or sign-out forgets it.
        const removed = KyConnectRules.profilesToClean(owned, kyStoredPreference("heldProfile"))
        for (let i = 0; i < removed.length; ++i)
            servers.removeServer(removed[i])
        const kept = owned.filter(function(id) { return removed.indexOf(id) < 0 })
        kyOwnedProfiles = kept
        // Nothing to write when the stored list is that already.
        const keptText = JSON.stringify(kept)
        const stored = kyStoredPreference("ownedProfiles")
        if (removed.length > 0 || (stored !== keptText && !(kept.length === 0 && stored === "")))
            kySaveText("ownedProfiles", keptText)
        return true
    }

    // Whose a kept profile is: a digest of the signed-in account, so that
    // the settings file names no account; "" while nobody is signed in.
    function kyHeldAccountTag() {
        let identity = kyEmail.length > 0 ? kyEmail.toLowerCase() : kyAccountName
        if (identity.length === 0 && kyHeldSessionUnchecked)
            identity = kyHeldSessionIdentity.indexOf("@") >= 0 ? kyHeldSessionIdentity.toLowerCase()
                                                               : kyHeldSessionIdentity
        return identity.length > 0 ? Qt.md5("KestrelYard held profile\n" + identity) : ""
    }

    // The profile just imported is the one a block kept after this window's
    // end waits for.
    function kyKeepHeldProfile(serverId) {
        kySaveText("heldProfile", KyConnectRules.heldProfileReference(serverId, kyHeldAccountTag()))
    }

    // The user's disconnect, a sign-out or a new import: nothing waits for
    // the kept profile any more.
    function kyForgetHeldProfile() {
        if (kyStoredPreference("heldProfile").length > 0)
            kySaveText("heldProfile", "")
    }

    function kyRestoreSession() {
        if (kyLoginBusy || kyEndAction.length > 0 || kyToken.length > 0)
            return
        const stored = kyStoredSession()
        if (stored === null) {
            kySetError(KyRules.texts.storeUnreadable)
            return
        }
        if (typeof stored.token !== "string" || stored.token.length === 0)
            return
        kyKeepSession = true
        kySavedSession = true
        kyRestoreRetry = false
        kyLoginInput = KyRules.text(stored.email)
        kyRestoring = true
        kyLoginBusy = true
        kyToken = stored.token
        kySetError("")
        kyRequest("GET", "/api/me", null, function(status, data, problem) {
            kyRestoring = false
            kyLoginBusy = false
            if (status === 401 || status === 403) {
                kyToken = ""
                // Refused after the connection came up for it: the tunnel
                // stops and the block stays until the user's own disconnect.
                if (kyHeldSessionUnchecked) {
                    kyHeldSessionUnchecked = false
                    kyStopSessionChecks()
                    if (kyTunnelActive())
                        kyStop("cancel")
                }
                if (connection.kyClearSession()) {
                    kyKeepSession = false
                    kySavedSession = false
                }
                kySetError(KyRules.texts.signInExpired)
                return
            }
            const reply = data !== null && typeof data === "object" ? data : {}
            if (problem || status !== 200 || (typeof reply.email !== "string" && typeof reply.account_name !== "string")
                    || reply.status !== "active") {
                kyToken = ""
                kyRestoreRetry = true
                kySetError(KyRules.texts.restoreUnverified)
                if (status === 0 && kyConnectFlow.kyBlockHeld && connection.heldBlockAnotherUsers !== true) {
                    kyHeldSessionIdentity = KyRules.text(stored.email)
                    kyHeldSessionUnchecked = true
                }
                if (kyHeldSessionUnchecked && connection.isConnected === true)
                    kyScheduleSessionCheck()
                return
            }
            kyTakeAccount(reply)
            kyClearPasswordFields()
            kyRegisterMode = false
            kyEnterHome()
        }, "account")
    }

    // The next check of a session still unchecked while its connection is
    // up; the connection's end (the user's disconnect, or a loss, after which
    // the connection that comes up checks it at once) ends the checks.
    function kyScheduleSessionCheck() {
        if (kySessionCheckTimer !== 0)
            return
        const wait = KyConnectRules.restoreDelayMs(kySessionCheckTries)
        kySessionCheckTries += 1
        kySessionCheckTimer = clock.after(wait, function() {
            kySessionCheckTimer = 0
            if (kyHeldSessionUnchecked && !kyAuthenticated && connection.isConnected === true)
                kyRestoreSession()
        })
    }

    function kyStopSessionChecks() {
        if (kySessionCheckTimer !== 0)
            clock.cancel(kySessionCheckTimer)
        kySessionCheckTimer = 0
        kySessionCheckTries = 0
    }

    function kyTakeAccount(source) {
        const taken = KyRules.accountFrom(source)
        kyHeldSessionUnchecked = false
        kyStopSessionChecks()
        kyEmail = taken.email
        kyAccountName = taken.accountName
        kyAccountCode = taken.accountCode
    }

    // Signed in: home, not connected, and the account's reads start.
    function kyEnterHome() {
        kyShowPage("home")
        kyMessage = connection.isConnected ? KyConnectRules.texts.connected : KyRules.texts.notConnected
        kyLoadAccount(false)
        kyLoadCapabilities()
    }

    function kyLoadAccount(force) {
        kyAccountLoadRequested(force === true)
    }

    // The name a kept session is stored under.
    function kySessionName(identifier) {
        if (kyEmail.length > 0)
            return kyEmail
        if (kyAccountName.length > 0)
            return kyAccountName
        return identifier
    }

    function kyLogin(register) {
        register = register === true
        if (kyLoginBusy || kyEmailCodeBusy || kyEndAction.length > 0 || kyImporting || kyValidating)
            return
        kyHidePasswords()
        kySetError("")
        kySetNotice("")
        const method = kyRegistrationMethod === "account" ? "account" : "email"
        const request = KyRules.loginRequest({
            register: register, method: method, identifier: kyLoginInput, password: kyPasswordInput,
            confirmation: kyConfirmInput, code: kyCodeInput, challenge: kyRegisterChallenge, now: kyNow()
        })
        if (request.problem.length > 0) {
            kySetError(request.problem)
            return
        }
        if (!connection.kyClearSession()) {
            kySetError(KyRules.texts.clearFailed)
            return
        }
        kySavedSession = false
        kyAbort(true)
        kyLoginBusy = true
        const identifier = KyRules.text(kyLoginInput).trim()
        kyRequest("POST", request.path, request.body, function(status, data, problem) {
            kyLoginBusy = false
            const token = KyRules.replyToken(data)
            if (problem || status < 200 || status > 299 || token.length === 0) {
                kySetError(KyRules.loginFailure(register, method, status, problem, token.length > 0,
                                                kyErrorText))
                return
            }
            kyLogoutDone = false
            kyToken = token
            kyTakeAccount(data.user)
            kyDeletionFlow.kyRefreshWindowsDeletion("")
            kyClearPasswordFields()
            kyCodeInput = ""
            kyRegisterChallenge = KyRules.noChallenge()
            kyRegisterMode = false
            let notice = ""
            if (register && method === "account" && kyAccountCode.length > 0)
                notice = KyRules.texts.registered + kyAccountCode + KyRules.texts.registeredTail
            kySetNotice(notice)
            kyEnterHome()
            if (kyKeepSession) {
                if (connection.kySaveSession(kyToken, kySessionName(identifier))) {
                    kySavedSession = true
                } else {
                    kyKeepSession = false
                    kySetNotice(KyRules.texts.saveFailed)
                }
            }
        }, "account")
    }

    function kyCodeSecondsLeft(challenge) {
        return Math.max(0, Math.ceil((challenge.expires - kyClockNow) / 1000))
    }

    function kySendEmailCode() {
        if (!kyRegisterMode || kyRegistrationMethod !== "email" || kyAnyBusy() || kyNow() < kyRegisterResendAt)
            return
        const address = KyRules.emailKey(kyLoginInput)
        if (!KyRules.isEmail(address)) {
            kySetError(KyRules.texts.enterEmailFirst)
            return
        }
        if (address !== kyRegisterChallenge.address) {
            kyRegisterChallenge = KyRules.noChallenge()
            kyCodeInput = ""
        }
        const sentAt = kyNow()
        kyRegisterResendAt = sentAt + KyRules.resendMs
        kyEmailCodeBusy = true
        kySetError("")
        kyRequest("POST", "/api/auth/email/code", { email: address, delivery_version: 2 },
                  function(status, data, problem) {
            kyEmailCodeBusy = false
            const challenge = KyRules.challengeFromReply(status, data, problem, address, sentAt, true)
            if (challenge === null) {
                if (status !== 429 && status !== 503)
                    kyRegisterChallenge = KyRules.noChallenge()
                kySetError(KyRules.codeRequestFailure(status, problem))
                return
            }
            if (!kyRegisterMode || kyRegistrationMethod !== "email" || KyRules.emailKey(kyLoginInput) !== address)
                return
            kyRegisterChallenge = challenge
            kyCodeInput = ""
            kySetNotice(KyRules.texts.codeSent)
        }, "account")
    }

    function kySetKeepSession(keep) {
        if (kyLoginBusy || kyEndAction.length > 0)
            return
        if (!keep) {
            if (!connection.kyClearSession()) {
                kySetError(KyRules.texts.clearFailed)
                kyKeepSession = false
                kyKeepSession = true
                return
            }
            kyKeepSession = false
            kySavedSession = false
            return
        }
        if (!kyAuthenticated) {
            kyKeepSession = true
            return
        }
        if (connection.kySaveSession(kyToken, kySessionName(kyLoginInput))) {
            kyKeepSession = true
            kySavedSession = true
            return
        }
        kySetError(KyRules.texts.saveFailed)
        kyKeepSession = true
        kyKeepSession = false
    }

    function kyLoadCapabilities() {
        kyRequest("GET", "/api/client-capabilities", null, function(status, data, problem) {
            if (status === 401) {
                kyCapabilities = {}
                kyExpireLogin()
                return
            }
            const ok = status === 200 && !problem && data !== null && typeof data === "object" && !Array.isArray(data)
            kyCapabilities = ok ? data : {}
            const notice = KyRules.capabilityNotice(status, problem, kyCapabilities)
            // A notice the user still has to read, such as a new account
            // code, is not replaced.
            if (notice.length > 0 && (!shell || String(shell.kyNotice).length === 0))
                kySetNotice(notice)
        }, "account")
    }

    function kyCapability(name) {
        return kyCapabilities !== null && typeof kyCapabilities === "object" && kyCapabilities[name] === true
    }

    function kyExpireLogin() {
        kySetError(KyRules.texts.signInExpired)
        kyStop("logout")
    }

    function kyConfirmLogout() {
        if (shell && typeof shell.kyConfirm === "function")
            shell.kyConfirm("logout", kyTr(KyRules.texts.logoutTitle), kyTr(KyRules.texts.logoutText))
    }

    // ---- Ending: every stop forbids and closes the connection, waits for
    // the native side to report it down, then continues with its action ----

    // An end the user did not ask for as a disconnect (a failure, a switch,
    // a recovery, an expired sign-in, an update): the tunnel stops and the
    // kill switch's block stays.
    function kyStop(action) {
        kyEndTunnel(action, false)
    }

    // The user's own disconnect (the button, the tray, a confirmed quit or
    // sign-out, the account's deletion): the only end that lifts the block.
    function kyUserStop(action) {
        kyEndTunnel(action, true)
    }

    // Closes the tunnel the way the end means it.
    function kyCloseTunnel() {
        if (kyEndByUser)
            connection.disconnectByUser()
        else
            connection.stopTunnel()
    }

    function kyEndTunnel(action, byUser) {
        if (byUser) {
            kyForgetHeldProfile()
            kyConnectFlow.kyRestoreUnderway = false
            kyConnectFlow.kyRestoreAtOnce = false
        }
        kySwitchFlow.kyStopping(action)
        if (action !== "switch" && action !== "traffic" && action !== "protocol") {
            kySwitchDeadline = 0
            kyActionCancelled = true
        }
        if (kyEndAction === action && kyPhaseDeadline > 0 && kyNow() < kyPhaseDeadline) {
            // A press of the user's during a stop of the window's makes it
            // the user's disconnect.
            if (byUser && !kyEndByUser) {
                kyEndByUser = true
                kyCloseTunnel()
            }
            kySetNotice(KyRules.texts.confirmingStop)
            return
        }
        kyEndByUser = byUser
        kyStopUnconfirmed = false
        if (action === "logout") {
            connection.kyAllowConnection(false)
            kyCloseTunnel()
            const storeCleared = kySessionStoreCleared
            kySessionStoreCleared = false
            if (!storeCleared && !connection.kyClearSession()) {
                kySetError(KyRules.texts.clearFailed)
                return
            }
            kySavedSession = false
        }
        kyAbort(action === "logout" || action === "quit")
        if (action === "logout" || action === "quit")
            kyClearBusyFlags()
        kyEndAction = action
        kyDisconnectRetryReady = false
        kyPhase = "stopping"
        kyMessage = action === "traffic" ? KyRules.texts.switchingTraffic
                                         : (action === "switch" ? KyRules.texts.switchingNode : KyRules.texts.stopping)
        kyPhaseDeadline = kySwitchDeadline > 0 ? kySwitchDeadline : kyNow() + KyRules.stopBudgetMs
        connection.kyAllowConnection(false)
        kyCloseTunnel()
        clock.after(0, kyFinishStop)
    }

    // The server sign-out is due for a sign-out, and for a quit that keeps
    // no session.
    function kyServerSignOutDue(action) {
        if (kyToken.length === 0 || kyLogoutDone)
            return false
        return action === "logout" || !(kyKeepSession && kySavedSession)
    }

    // `unconfirmed`: the action goes on although the tunnel's stop is not
    // confirmed (see kyStopUnconfirmed).
    function kyFinishStop(unconfirmed) {
        let action = kyEndAction
        if (action.length === 0)
            return
        if (unconfirmed === true)
            kyStopUnconfirmed = true
        if (kyTunnelActive() && !kyStopUnconfirmed)
            return
        if (action !== "quit" && (kyImporting || kyValidating))
            return
        // A cancelled change does not reconnect.
        if (kyActionCancelled && ["switch", "traffic", "protocol"].indexOf(action) >= 0)
            action = "cancel"
        kyConnectFlow.kyClearStopFailureBanner()
        if (action === "logout" || action === "quit") {
            if (kyLogoutBusy)
                return
            if (kyServerSignOutDue(action)) {
                // The tunnel is down; what remains is the server's answer,
                // which has its own request deadline.
                kyPhaseDeadline = 0
                kyLogoutBusy = true
                kyRequest("POST", "/api/logout", {}, function(status, data, problem) {
                    kyLogoutBusy = false
                    kyLogoutDone = true
                    // 401: the server already refuses the token, so no session
                    // of it can still be valid there.
                    if ((problem || status !== 200) && status !== 401)
                        kySetError(KyRules.texts.logoutUnconfirmed)
                    kyFinishStop()
                }, "account")
                return
            }
        }
        kyEndAction = ""
        kyEndByUser = false
        kyStopUnconfirmed = false
        kyDisconnectRetryReady = false
        kyPhase = "idle"
        kyMessage = KyRules.texts.disconnected
        kyPhaseDeadline = 0
        if (action === "logout" || action === "quit")
            kyClearAccount()
        if (action === "quit")
            pages.closeApplication()
        else if (action === "restore")
            kyRestoreAfterStartupCleanup()
        else if (action === "release")
            kyDeviceFlow.kyContinueRelease()
        else if (action === "delete-account")
            kyDeletionFlow.kySubmitWindowsDeletion()
        else if (action === "update")
            kyUpdateFlow.kyLaunch()
        else
            kySwitchFlow.kyContinue(action)
    }

    function kyClearAccount() {
        kyForgetHeldProfile()
        kyHeldSessionUnchecked = false
        kyStopSessionChecks()
        kyCleanProfiles()
        kyToken = ""
        kyEmail = ""
        kyAccountName = ""
        kyAccountCode = ""
        kyClearPasswordFields()
        kyCapabilities = {}
        kyRouteNode = ""
        kyAccountCleared()
        if (shell)
            shell.kyPlanSummary = KyRules.texts.planNotRead
        kyShowPage("home")
        kySetNotice(kyAfterLogoutNotice)
        kyAfterLogoutNotice = ""
    }

    // The native state changed: a running stop closes what came up and
    // finishes when it can; a tunnel up while nobody is signed in is stopped.
    function kySync() {
        kyConnectFlow.kySync()
    }

    // After the request sweep: the budget, then the phase deadline.
    function kyCheckPhaseDeadline(now) {
        if (kyConnectFlow.kyRejectExpiredAttempt())
            return
        if (kyPhaseDeadline <= 0 || now < kyPhaseDeadline)
            return
        kyConnectFlow.kyPhaseDeadlinePassed()
    }

    function kyFail(message, code) {
        kyConnectFlow.kyFail(message, code)
    }

    function kyCheck(status, problem, reply) {
        return kyConnectFlow.kyCheck(status, problem, reply)
    }

    function kySwitchLookupPath(intent) {
        return kyConnectFlow.kySwitchLookupPath(intent)
    }

    // The button "重试断开": the user's press, so the user's disconnect.
    function kyRetryStop() {
        if (kyEndAction.length > 0)
            kyUserStop(kyEndAction)
    }

    // ---- Password change, recovery and linking a recovery e-mail ----

    function kyChangePassword() {
        if (!kyAuthenticated || kyTunnelActive() || kyAnyBusy() || kyEndAction.length > 0)
            return
        kyHidePasswords()
        kySetError("")
        if (kyCurrentPasswordInput.length === 0) {
            kySetError(KyRules.texts.currentPasswordRequired)
            return
        }
        const problem = KyRules.newPasswordProblem(kyNewPasswordInput, kyRepeatPasswordInput)
        if (problem.length > 0) {
            kySetError(problem)
            return
        }
        kyPasswordBusy = true
        const body = { current_password: kyCurrentPasswordInput, new_password: kyNewPasswordInput }
        kyRequest("POST", "/api/password/change", body, function(status, data, failure) {
            kyPasswordBusy = false
            kyCurrentPasswordInput = ""
            kyNewPasswordInput = ""
            kyRepeatPasswordInput = ""
            if (status === 401) {
                kyExpireLogin()
                return
            }
            if (failure || status < 200 || status > 299) {
                kySetError(failure ? failure : kyApiError(status, data))
                return
            }
            kyAfterLogoutNotice = KyRules.texts.passwordChanged
            kyStop("logout")
        }, "account")
    }

    function kyOpenPasswordRecovery() {
        if (kyToken.length > 0)
            return
        kyRecoveryGeneration += 1
        kyRecoveryBusy = false
        kyRecoveryChallenge = KyRules.noChallenge()
        kyRecoveryResendAt = 0
        kyRecoveryCodeInput = ""
        kyRecoveryPasswordInput = ""
        kyRecoveryConfirmInput = ""
        const typed = KyRules.text(kyLoginInput).trim()
        kyRecoveryEmailInput = KyRules.isEmail(typed) ? typed : ""
        kySetError("")
        kySetNotice("")
        kyShowPage("recovery")
    }

    function kyRecoveryProblem() {
        if (kyRecoveryBusy)
            return KyRules.texts.processing
        const address = KyRules.emailKey(kyRecoveryEmailInput)
        if (!KyRules.isEmail(address))
            return KyRules.texts.enterValidEmail
        const code = kyNormalizeVerificationCode(kyRecoveryCodeInput)
        const problem = KyRules.challengeProblem(kyRecoveryChallenge, address, code, kyNow())
        if (problem.length > 0)
            return problem
        return KyRules.newPasswordProblem(kyRecoveryPasswordInput, kyRecoveryConfirmInput)
    }

    function kySendRecoveryCode() {
        if (kyToken.length > 0 || kyRecoveryBusy || kyNow() < kyRecoveryResendAt)
            return
        const address = KyRules.emailKey(kyRecoveryEmailInput)
        if (!KyRules.isEmail(address)) {
            kySetError(KyRules.texts.enterValidEmail)
            return
        }
        const sentAt = kyNow()
        kyRecoveryResendAt = sentAt + KyRules.resendMs
        kyRecoveryChallenge = KyRules.noChallenge()
        kyRecoveryCodeInput = ""
        kyRecoveryBusy = true
        kySetError("")
        const generation = kyRecoveryGeneration
        kyRequest("POST", "/api/auth/password/reset/code", { email: address, delivery_version: 2 },
                  function(status, data, problem) {
            if (generation !== kyRecoveryGeneration)
                return
            kyRecoveryBusy = false
            if (kyPage() !== "recovery" || KyRules.emailKey(kyRecoveryEmailInput) !== address)
                return
            const challenge = KyRules.challengeFromReply(status, data, problem, address, kyNow(), false)
            if (challenge === null) {
                kySetError(KyRules.texts.requestUnconfirmed)
                return
            }
            kyRecoveryChallenge = challenge
            kySetNotice(KyRules.texts.checkEmail)
        }, "account")
    }

    function kyResetPassword() {
        kyHidePasswords()
        const problem = kyRecoveryProblem()
        if (problem.length > 0) {
            kySetError(problem)
            return
        }
        kySetError("")
        const address = KyRules.emailKey(kyRecoveryEmailInput)
        const body = { email: address, challenge_id: kyRecoveryChallenge.id,
                       code: kyNormalizeVerificationCode(kyRecoveryCodeInput), password: kyRecoveryPasswordInput }
        kyRecoveryBusy = true
        const generation = kyRecoveryGeneration
        kyRequest("POST", "/api/auth/password/reset", body, function(status, data, failure) {
            kyRecoveryPasswordInput = ""
            kyRecoveryConfirmInput = ""
            if (generation !== kyRecoveryGeneration)
                return
            kyRecoveryBusy = false
            if (status !== 200 || failure || !(data && data.ok === true)) {
                kySetError(KyRules.resetFailure(status, data, failure))
                return
            }
            kyRecoveryChallenge = KyRules.noChallenge()
            kyRecoveryCodeInput = ""
            const cleared = connection.kyClearSession()
            if (cleared) {
                kyKeepSession = false
                kySavedSession = false
            }
            kyLoginInput = address
            kyShowPage("home")
            kySetNotice(KyRules.texts.passwordChanged)
            kySetError(cleared ? "" : KyRules.texts.clearFailed)
        }, "account")
    }

    function kyOpenEmailBinding() {
        if (!kyAuthenticated || kyEmail.length > 0 || kyDeletionPending)
            return
        kyBindingChallenge = KyRules.noChallenge()
        kyBindingCodeInput = ""
        kyBindingEmailInput = kyEmail
        kySetError("")
        kySetNotice("")
        kyShowPage("email")
    }

    function kySendBindingCode() {
        if (!kyAuthenticated || kyBindingBusy || kyNow() < kyBindingResendAt)
            return
        const address = KyRules.emailKey(kyBindingEmailInput)
        if (!KyRules.isEmail(address)) {
            kySetError(KyRules.texts.enterValidEmail)
            return
        }
        const sentAt = kyNow()
        kyBindingResendAt = sentAt + KyRules.resendMs
        kyBindingBusy = true
        kySetError("")
        kyRequest("POST", "/api/account/recovery-email/code", { email: address, delivery_version: 2 },
                  function(status, data, problem) {
            kyBindingBusy = false
            if (status === 401) {
                kyExpireLogin()
                return
            }
            const challenge = KyRules.challengeFromReply(status, data, problem, address, kyNow(), false)
            if (challenge === null) {
                kyBindingChallenge = KyRules.noChallenge()
                kySetError(KyRules.texts.requestUnconfirmed)
                return
            }
            if (kyPage() !== "email" || KyRules.emailKey(kyBindingEmailInput) !== address)
                return
            kyBindingChallenge = challenge
            kySetNotice(KyRules.texts.checkEmail)
        }, "account")
    }

    function kyConfirmBinding() {
        if (!kyAuthenticated || kyBindingBusy)
            return
        const address = KyRules.emailKey(kyBindingEmailInput)
        const code = kyNormalizeVerificationCode(kyBindingCodeInput)
        const problem = KyRules.challengeProblem(kyBindingChallenge, address, code, kyNow())
        if (problem.length > 0) {
            kySetError(problem)
            return
        }
        kySetError("")
        kyBindingBusy = true
        const body = { email: address, challenge_id: kyBindingChallenge.id, code: code }
        kyRequest("POST", "/api/account/recovery-email/confirm", body, function(status, data, failure) {
            if (status === 401) {
                kyBindingBusy = false
                kyExpireLogin()
                return
            }
            if (status !== 200 || failure || !(data && data.ok === true)) {
                kyBindingBusy = false
                kySetError(KyRules.texts.bindingUnconfirmed)
                return
            }
            kyRequest("GET", "/api/me", null, function(readStatus, reply, readFailure) {
                kyBindingBusy = false
                if (readStatus === 401) {
                    kyExpireLogin()
                    return
                }
                if (readStatus !== 200 || readFailure || !reply || KyRules.emailKey(reply.email) !== address) {
                    kySetError(KyRules.texts.readBackFailed)
                    return
                }
                kyEmail = address
                kyBindingChallenge = KyRules.noChallenge()
                kyBindingCodeInput = ""
                if (kyKeepSession && kySavedSession && !connection.kySaveSession(kyToken, address)) {
                    kyKeepSession = false
                    kySavedSession = false
                    kySetError(KyRules.texts.saveFailed)
                }
                if (kyPage() === "email")
                    kyShowPage("settings")
                kyLoadAccount(true)
                kySetNotice(KyRules.texts.emailLinked)
            }, "account")
        }, "account")
    }

    function kyNormalizeVerificationCode(text) {
        return KyRules.normalizeVerificationCode(text)
    }

    // ---- Feedback ----

    function kySubmitFeedback(category) {
        if (!kyAuthenticated || !kyCapability("feedback") || kyFeedbackBusy)
            return
        const body = KyRules.feedbackBody({
            category: category,
            appVersion: typeof settings.getAppVersion === "function" ? settings.getAppVersion() : "",
            node: kyRouteNode,
            protocol: shell && shell.kyMode !== undefined ? shell.kyMode : "",
            connected: connection.isConnected,
            busy: connection.isConnectionInProgress || kyPhase !== "idle",
            errorCode: kyLastErrorCode
        })
        kyFeedbackBusy = true
        kySetError("")
        kyRequest("POST", "/api/feedback", body, function(status, data, problem) {
            kyFeedbackBusy = false
            if (status === 401) {
                kyExpireLogin()
                return
            }
            const ticket = data !== null && typeof data === "object" ? data.ticket : undefined
            if (problem || status < 200 || status > 299 || !KyRules.isTicket(ticket)) {
                kySetError(KyRules.texts.feedbackFailed)
                return
            }
            kySetNotice(KyRules.texts.feedbackReceived + KyText.isolate(ticket))
        }, "account")
    }
}
