import QtQuick
import "lib/KyConnectRules.js" as KyConnectRules
import "lib/KySwitchRules.js" as KySwitch
import "lib/KyAccountRules.js" as KyRules

// The connect road of the signed-in window: every connect checks the live
// entitlement, registers the device when needed, reads candidate servers,
// has one configuration provisioned (with the request-intent contract when
// the backend offers it), imports it, makes it the default server and opens
// the connection, all inside one 45-second budget. It also follows the
// native state, turns every failure into one message with a fixed code and
// a failure record, and drives the main button and the tray.
QtObject {
    id: road

    property var account: null

    readonly property var shell: account ? account.shell : null
    readonly property var clock: account ? account.clock : null
    readonly property var connection: account ? account.connection : null
    readonly property var switching: account ? account.kySwitchFlow : null
    readonly property var plans: switching ? switching.plans : null
    readonly property var locations: switching ? switching.locations : null

    readonly property int kyAttemptTimeoutMs: KyConnectRules.attemptTimeoutMs

    // The chosen candidate, or null.
    property var kyRoute: null
    property real kyJob: 0
    property int kyProvisionPollCount: 0
    property int kyPollTimer: 0
    // The early candidate read: epoch, done, reply, waiting callback.
    property var kyPrepared: null
    property int kyDeviceRegisteredSession: -1
    property var kySwitchIntent: null
    property bool kySwitchOutcomeUnknown: false
    property var kyBeforeImport: []
    property bool kyNativeStartObserved: false
    // The connection is being restored after it went down without the
    // user's asking (a dead server, a reconnect, a network change): this
    // attempt is not the user's, and its end changes none of the user's
    // choices.
    property bool kyResuming: false
    // A connection went down without the user's asking (its tunnel ended, a
    // loss was judged, the service was lost): until it is up again or the
    // user acts, the window restores it and says only that, never the end
    // of an attempt on the way.
    property bool kyRestoreUnderway: false
    // The next try to restore comes at once: the first after such an end,
    // or after the service's return.
    property bool kyRestoreAtOnce: false
    property real kyNativeStartAt: 0
    property bool kyWasConnected: false
    property real kyConnectedAt: 0
    // active, start, phase, phaseStart, phases (milliseconds by phase).
    property var kyTiming: ({ active: false, start: 0, phase: "", phaseStart: 0, phases: {} })
    property var kyLastTiming: null
    property string kyLastFailurePhase: ""
    property string kyLastFailureCode: ""
    property string kyLastFailureTime: ""
    property string kyConnectionFailureBanner: ""
    property string kyStopFailureBanner: ""
    // The native error codes this road has taken on the current turn.
    property var kyNativeErrorsThisTurn: []
    // The 25 ms watchdog: set only while a deadline is.
    property int kyWatchdogTimer: 0
    property var kyWatchdogClock: null

    // Where usage is recorded: the first sight of a connection, and leaving it.
    signal kyConnectionStarted(real at)
    signal kyConnectionLeft(real at)

    Component.onDestruction: kyStopWatchdog()

    property Connections kyAccountWatch: Connections {
        target: road.account
        ignoreUnknownSignals: true
        function onKyPhaseChanged() { road.kyPhaseChanged() }
        function onKySwitchDeadlineChanged() { road.kyUpdateWatchdog() }
        function onKyAttemptDeadlineChanged() { road.kyUpdateWatchdog() }
        function onKyEndActionChanged() { road.kyUpdateWatchdog() }
        function onKyAccountCleared() {
            road.kyDeviceRegisteredSession = -1
            road.kyPrepared = null
            road.kySwitchIntent = null
            road.kySwitchOutcomeUnknown = false
        }
    }

    property Connections kyConnectionWatch: Connections {
        target: road.connection
        ignoreUnknownSignals: true
        function onPrepareConfig() {
            if (road.account.kyPhase === "connecting" && road.account.kyEndAction.length === 0)
                road.account.kyValidating = true
        }
        function onKyTrayConnectRequested() { road.kyTrayConnect() }
        function onKyTrayDisconnectRequested() { road.account.kyUserStop("cancel") }
        function onKyTrayQuitRequested() { road.kyTrayQuit() }
        function onServiceReturned() { road.kyServiceReturned() }
    }

    property Connections kyImportWatch: Connections {
        target: road.account ? road.account.imports : null
        ignoreUnknownSignals: true
        function onImportFinished() {
            if (road.account.kyImporting)
                road.clock.after(0, road.kyImported)
        }
        function onImportErrorOccurred(errorCode) { road.kyImportFailed(errorCode) }
    }

    property Connections kyInstallWatch: Connections {
        target: road.account ? road.account.install : null
        ignoreUnknownSignals: true
        function onConfigValidated() { road.kyValidated() }
    }

    property Connections kySubscriptionWatch: Connections {
        target: road.account ? road.account.subscription : null
        ignoreUnknownSignals: true
        function onConfigValidated() { road.kyValidated() }
    }

    // ---- Small helpers ----

    function kyNow() {
        return account.kyNow()
    }

    function kyText(text) {
        return account.kyTr(text)
    }

    function kyConnected() {
        return connection.isConnected === true
    }

    function kyConnecting() {
        return connection.isConnectionInProgress === true
    }

    // A tunnel starting, not one being stopped.
    function kyNativeStarting() {
        return connection.isConnectionInProgress === true && connection.isDisconnecting !== true
    }

    function kyBusy() {
        return connection.kyUpdateStartupPending === true || switching.kyProtocolChecking
                || account.kyPhase !== "idle" || account.kyImporting || account.kyValidating || kyConnecting()
    }

    function kySetPhase(phase, message) {
        account.kyPhase = phase
        account.kyMessage = message
    }

    function kyCountryName(code) {
        return locations !== null && typeof locations.kyCountryLabel === "function"
                ? String(locations.kyCountryLabel(code)) : String(code)
    }

    function kyMode() {
        return String(shell.kyMode)
    }

    function kyTrafficMode() {
        return String(shell.kyTrafficMode)
    }

    function kyEffectiveMode() {
        return KyConnectRules.effectiveMode(kyMode(), kyTrafficMode())
    }

    function kySupportedCandidate(candidate) {
        const mode = switching.kyPendingProtocol.length > 0 ? switching.kyPendingProtocol : kyMode()
        return KyConnectRules.supportedCandidate(candidate, mode, kyTrafficMode())
    }

    // ---- Budget and watchdog ----

    function kyAttemptBudgetMs() {
        return KyConnectRules.attemptBudgetMs(kyNow(), account.kySwitchDeadline)
    }

    function kyAttemptLimit(now, phaseBudget) {
        return KyConnectRules.attemptLimit(now, phaseBudget, account.kySwitchDeadline, account.kyAttemptDeadline)
    }

    function kyWatchdogWanted() {
        return account.kySwitchDeadline > 0 || (account.kyAttemptDeadline > 0 && account.kyEndAction.length === 0)
    }

    function kyStopWatchdog() {
        if (kyWatchdogTimer !== 0 && kyWatchdogClock)
            kyWatchdogClock.cancel(kyWatchdogTimer)
        kyWatchdogTimer = 0
        kyWatchdogClock = null
    }

    function kyUpdateWatchdog() {
        if (!account || !clock)
            return
        const wanted = kyWatchdogWanted()
        if (wanted && kyWatchdogTimer === 0) {
            kyWatchdogClock = clock
            kyWatchdogTimer = clock.every(25, kyRejectExpiredAttempt)
        } else if (!wanted) {
            kyStopWatchdog()
        }
    }

    // Whether the running attempt is over its budget; failing it when so.
    function kyRejectExpiredAttempt() {
        const now = kyNow()
        // A native connect under way keeps the attempt for its own time,
        // then the attempt ends like any other.
        if (account.kyPhase === "connecting" && kyNativeStartObserved) {
            if (now < Math.max(account.kyAttemptDeadline, kyNativeStartAt + KyConnectRules.nativeConnectMs))
                return false
            kyFail(KyConnectRules.texts.timedOut, "CONNECTION_TIMEOUT")
            return true
        }
        const switchExpired = account.kySwitchDeadline > 0 && now >= account.kySwitchDeadline
        const attemptExpired = account.kyAttemptDeadline > 0 && now >= account.kyAttemptDeadline
                && account.kyEndAction.length === 0
        if (!switchExpired && !attemptExpired)
            return false
        if (switchExpired && switching.kyProtocolChecking && kyConnected() && account.kyEndAction.length === 0) {
            // A read-only check keeps the working tunnel.
            if (switching.kyPendingProtocol === "udp" && switching.kyFallbackToTcp())
                return true
            account.kySwitchDeadline = 0
            account.kyAbort(false)
            switching.kyClearPendingProtocol()
            kySetPhase("idle", KyConnectRules.texts.connected)
            account.kyFailureCode = "CONNECTION_TIMEOUT"
            account.kySetError(KyConnectRules.texts.requestTimedOut)
            return true
        }
        switching.kyPendingTrafficMode = ""
        switching.kyPendingNode = ""
        switching.kyPendingCountry = ""
        switching.kyClearPendingProtocol()
        kyFail(KyConnectRules.texts.timedOut, "CONNECTION_TIMEOUT")
        return true
    }

    // Every phase change adds the time of the phase that ended; idle ends
    // the timing and the attempt deadline.
    function kyPhaseChanged() {
        const phase = account.kyPhase
        const timing = kyTiming
        if (timing.active) {
            const now = kyNow()
            const phases = Object.assign({}, timing.phases)
            if (timing.phase.length > 0)
                phases[timing.phase] = (phases[timing.phase] || 0) + Math.max(0, now - timing.phaseStart)
            if (phase === "idle") {
                phases.totalMs = Math.max(0, now - timing.start)
                phases.connected = kyConnected()
                kyLastTiming = phases
                kyTiming = { active: false, start: 0, phase: "", phaseStart: 0, phases: {} }
            } else {
                kyTiming = { active: true, start: timing.start, phase: phase, phaseStart: now, phases: phases }
            }
        }
        if (phase === "idle")
            account.kyAttemptDeadline = 0
    }

    // ---- Connect ----

    function kyConnect() {
        if (!account.kyAuthenticated)
            return
        if (account.kyDeletionPending) {
            account.kyShowPage("deletion")
            return
        }
        if (account.kyDeviceFlow.kyReleaseBlocksConnection(account.kyDevice)) {
            account.kyShowPage("devices")
            if (typeof account.kyDeviceFlow.kyLoadDevices === "function")
                account.kyDeviceFlow.kyLoadDevices()
            account.kySetError(KyConnectRules.texts.removalPending)
            return
        }
        if (kyBusy() || account.kyEndAction.length > 0 || kyConnected())
            return
        // The profiles cannot be changed before the stored list is read.
        if (account.kyServerListState === "loading") {
            account.kySetNotice(KyRules.texts.serverListLoading)
            return
        }
        kyResuming = false
        kyRestoreUnderway = false
        kyRestoreAtOnce = false
        const fallbackOrigin = switching.kyTcpFallbackQueued ? switching.kyTcpFallbackOriginAt : 0
        // The queued fallback becomes this attempt.
        switching.kyTcpFallbackQueued = false
        account.kyAbort(false)
        account.kyActionCancelled = false
        const now = kyNow()
        const start = fallbackOrigin > 0 ? fallbackOrigin
                                         : (account.kySwitchDeadline > 0
                                            ? account.kySwitchDeadline - KyConnectRules.attemptTimeoutMs : now)
        account.kyAttemptDeadline = account.kySwitchDeadline > 0 ? account.kySwitchDeadline
                                                                 : now + kyAttemptBudgetMs()
        kyClearConnectionFailureBanner()
        account.kySetNotice("")
        kyTiming = { active: true, start: start, phase: "checking", phaseStart: now, phases: {} }
        account.kyFailureCode = "NONE"
        account.kySetError("")
        kySetPhase("checking", KyConnectRules.texts.checkingPlan)
        account.kyPhaseDeadline = kyAttemptLimit(now, kyAttemptBudgetMs())
        // A device this sign-in registered reads its candidates alongside.
        if (kyDeviceRegisteredThisSession())
            kyPrepareCandidates()
        kyReadEntitlement()
    }

    function kyDeviceRegisteredThisSession() {
        return kyDeviceRegisteredSession === account.kySession
                || (locations !== null && locations.kyDeviceRegisteredSession === account.kySession)
    }

    function kyReadEntitlement() {
        const session = account.kySession
        const token = account.kyToken
        let epoch = 0
        if (plans !== null) {
            plans.kyEntitlementEpoch += 1
            epoch = plans.kyEntitlementEpoch
        }
        account.kyRequest("GET", "/api/entitlement", null, function(status, data, problem, date) {
            if (session !== account.kySession || token !== account.kyToken
                    || (plans !== null && epoch !== plans.kyEntitlementEpoch) || account.kyPhase !== "checking"
                    || account.kyEndAction.length > 0)
                return
            if (kyRejectExpiredAttempt() || !kyCheck(status, problem, data))
                return
            if (plans !== null)
                plans.kyApplyPlan(data, date)
            kyBeginConnection()
        })
    }

    // The candidate read of this epoch; its reply waits for the selection.
    function kyPrepareCandidates() {
        const preparation = { epoch: account.kyEpoch, done: false, reply: null, waiting: null }
        kyPrepared = preparation
        const path = KyConnectRules.candidatesPath(account.kyDevice, account.kyCountry, kyEffectiveMode())
        account.kyRequest("GET", path, null, function(status, data, problem) {
            if (preparation !== kyPrepared || preparation.epoch !== account.kyEpoch)
                return
            preparation.done = true
            preparation.reply = { status: status, data: data, problem: problem }
            const waiting = preparation.waiting
            preparation.waiting = null
            if (typeof waiting === "function")
                waiting(preparation.reply)
        })
        return preparation
    }

    function kyAwaitCandidates(callback) {
        let preparation = kyPrepared
        if (preparation === null || preparation.epoch !== account.kyEpoch)
            preparation = kyPrepareCandidates()
        if (preparation.done)
            callback(preparation.reply)
        else
            preparation.waiting = callback
    }

    // ---- Beginning the connection ----

    function kyAttemptRunning(phase) {
        return account.kyPhase === phase && account.kyAuthenticated && account.kyEndAction.length === 0
                && !kyConnected()
    }

    function kySwitchEnrollment() {
        return KyConnectRules.readEnrollment(connection.kyPreference("switchV1Enrollment", ""))
    }

    function kySwitchScope() {
        if (account.kyAccountCode.length === 0)
            return ""
        return String(connection.kySha256(account.kyAccountCode + "|" + account.kyDevice))
    }

    // The enrollment and its scope, or null after failing the attempt.
    function kyCheckedEnrollment() {
        const enrollment = kySwitchEnrollment()
        const scope = kySwitchScope()
        if (enrollment === null || (Object.keys(enrollment).length > 0 && scope.length === 0)) {
            kyFail(KyConnectRules.texts.routeUnconfirmed, "SWITCH_ENROLLMENT_UNCONFIRMED")
            return null
        }
        return { enrollment: enrollment, scope: scope, sticky: scope.length > 0 && enrollment[scope] === true }
    }

    function kyBeginConnection() {
        if (!kyAttemptRunning("checking"))
            return
        const device = account.kyDevice
        if (device.length === 0 || device.charAt(device.length - 1) === "-") {
            kyFail(KyConnectRules.texts.deviceUnavailable)
            return
        }
        const routing = kyPrepareRouting()
        if (routing.length > 0) {
            kyFail(routing)
            return
        }
        account.kySetError("")
        kySetRoute(null)
        kyJob = 0
        kyProvisionPollCount = 0
        kySwitchOutcomeUnknown = false
        kySwitchIntent = null
        const checked = kyCheckedEnrollment()
        if (checked === null)
            return
        kySetPhase("registering", KyConnectRules.texts.preparing)
        account.kyPhaseDeadline = kyNow() + KyConnectRules.registeringPhaseMs
        if (checked.sticky)
            kySelect(false)
        else if (kyDeviceRegisteredThisSession())
            kySelect(true)
        else
            kyRegister()
    }

    function kyRegister() {
        kyDeviceRegisteredSession = -1
        kyPrepared = null
        const session = account.kySession
        const body = { device_id: account.kyDevice, device_name: KyConnectRules.deviceName }
        account.kyRequest("POST", "/api/devices", body, function(status, data, problem) {
            if (!kyAttemptRunning(account.kyPhase) || kyRejectExpiredAttempt() || !kyCheck(status, problem, data))
                return
            kyDeviceRegisteredSession = session
            kySelect(false)
        })
    }

    function kySelect(mayRegister) {
        kySetPhase("selecting", KyConnectRules.texts.searchingBefore + kyCountryName(account.kyCountry)
                   + KyConnectRules.texts.searchingAfter)
        const epoch = account.kyEpoch
        kyAwaitCandidates(function(reply) {
            if (epoch !== account.kyEpoch || !kyAttemptRunning("selecting") || kyRejectExpiredAttempt())
                return
            const data = reply.data
            if (reply.status === 403 && mayRegister && !reply.problem && data !== null && typeof data === "object"
                    && data.detail === "device not registered") {
                kyRegister()
                return
            }
            if (!kyCheck(reply.status, reply.problem, data))
                return
            const list = KyConnectRules.candidateList(data)
            if (list === null) {
                kyFail(KyConnectRules.texts.noRoute)
                return
            }
            const usable = KyConnectRules.usableCandidates(list, account.kyNode, kyMode(), kyTrafficMode())
            if (usable.length === 0) {
                kyFail(KyConnectRules.texts.nodeUnsupported)
                return
            }
            kySetRoute(KyConnectRules.routeOf(usable[0]))
            kySetPhase("provisioning", KyConnectRules.texts.provisioning)
            kySubmitExactCandidate(data)
        })
    }

    function kySetRoute(route) {
        kyRoute = route
        account.kyRouteNode = route ? route.node : ""
        account.kyRouteProtocol = route ? route.protocol : ""
        account.kyRouteTransport = route ? route.transport : ""
    }

    // ---- Exact provisioning ----

    function kySubmitExactCandidate(reply) {
        const route = kyRoute
        if (route === null || !kySupportedCandidate(route)) {
            kyFail(KyConnectRules.texts.unsupportedTransport, "UNSUPPORTED_WINDOWS_TRANSPORT")
            return
        }
        const body = { device_id: account.kyDevice, node: route.node, protocol: route.protocol,
                       transport: route.transport.length > 0 ? route.transport : "tcp",
                       require_active_device: true }
        const checked = kyCheckedEnrollment()
        if (checked === null)
            return
        const contract = reply !== null && typeof reply === "object" ? reply.switch_contract : undefined
        if (KyConnectRules.contractAbsent(contract)) {
            if (checked.sticky) {
                kyFail(KyConnectRules.texts.routeUnconfirmed, "SWITCH_CONTRACT_REQUIRED")
                return
            }
            const epoch = account.kyEpoch
            account.kyRequest("POST", "/api/provision-exact", body, function(status, data, problem) {
                if (epoch !== account.kyEpoch || !kyAttemptRunning("provisioning") || kyRejectExpiredAttempt())
                    return
                kyProvisionResult(status, data, problem)
            })
            return
        }
        const invalid = KyConnectRules.contractProblem(contract, route, checked.scope)
        if (invalid.length > 0) {
            kyFail(KyConnectRules.texts.routeUnconfirmed, invalid)
            return
        }
        if (kyRemainingMs(contract) <= 0)
            return
        const key = String(connection.kyCreateRequestId()).toLowerCase()
        if (!KyConnectRules.isLowerUuidV4(key)) {
            kyFail(KyConnectRules.texts.routeUnconfirmed, "SWITCH_REQUEST_ID_INVALID")
            return
        }
        if (!checked.sticky) {
            const enrollment = checked.enrollment
            if (Object.keys(enrollment).length >= KyConnectRules.enrollmentLimit) {
                kyFail(KyConnectRules.texts.routeUnconfirmed, "SWITCH_ENROLLMENT_LIMIT")
                return
            }
            enrollment[checked.scope] = true
            // Saved before sending: a lost reply never leaves the scope
            // looking unenrolled. Unsaved, nothing goes out and the attempt
            // ends at its deadline.
            if (!connection.kyStorePreference("switchV1Enrollment", JSON.stringify(enrollment)))
                return
        }
        const remaining = kyRemainingMs(contract)
        if (remaining <= 0)
            return
        const intent = { key: key, expectedSeq: contract.expected_seq, session: account.kySession,
                         epoch: account.kyEpoch, device: account.kyDevice, node: route.node,
                         protocol: route.protocol, transport: body.transport, job: 0, deadline: "" }
        kySwitchIntent = intent
        kySwitchOutcomeUnknown = true
        const contractBody = Object.assign({}, body, { switch_contract: KyConnectRules.contractName, request_id: key,
                                                       expected_seq: contract.expected_seq, remaining_ms: remaining })
        account.kyRequest("POST", "/api/provision-exact", contractBody, function(status, data, problem) {
            kySwitchProvisionReply(intent, status, data, problem, false)
        })
    }

    // The whole milliseconds the contract may still use; fails the attempt
    // and answers 0 when none are left.
    function kyRemainingMs(contract) {
        if (kyRejectExpiredAttempt())
            return 0
        const now = kyNow()
        const remaining = Math.floor(Math.min(kyAttemptLimit(now, KyConnectRules.contractRemainingCapMs) - now,
                                              contract.max_remaining_ms))
        if (remaining <= 0)
            kyFail(KyConnectRules.texts.timedOut, "CONNECTION_TIMEOUT")
        return remaining
    }

    function kySwitchCurrent(intent) {
        const route = kyRoute
        return intent !== null && intent === kySwitchIntent && intent.session === account.kySession
                && intent.epoch === account.kyEpoch && intent.device === account.kyDevice
                && account.kyEndAction.length === 0 && route !== null && route.node === intent.node
                && route.protocol === intent.protocol
                && (route.transport.length > 0 ? route.transport : "tcp") === intent.transport
    }

    function kySwitchLookupPath(intent) {
        return KyConnectRules.lookupPath(intent)
    }

    function kySwitchProvisionReply(intent, status, data, problem, lookup) {
        if (!kySwitchCurrent(intent) || kyRejectExpiredAttempt())
            return
        if (KyConnectRules.contractOutcomeUnknown(status, lookup)) {
            // The same request is read again by its key; nothing is sent twice.
            kyScheduleSwitchLookup(intent, lookup)
            return
        }
        if (status !== 200 || problem) {
            if (kyCheck(status, problem, data))
                kyFail(KyConnectRules.texts.routeUnconfirmed, "SWITCH_BINDING_UNCONFIRMED")
            return
        }
        if (!KyConnectRules.boundReply(intent, data)) {
            kyFail(KyConnectRules.texts.routeUnconfirmed, "SWITCH_BINDING_UNCONFIRMED")
            return
        }
        intent.job = data.job_id
        intent.deadline = data.deadline
        kySwitchOutcomeUnknown = false
        const statusProblem = KyConnectRules.contractStatusProblem(data, kyServerTime())
        if (statusProblem.length > 0) {
            const ended = statusProblem !== "SWITCH_STATUS_UNCONFIRMED" && statusProblem !== "SWITCH_READY_UNCONFIRMED"
            kyFail(ended ? KyConnectRules.texts.timedOut : KyConnectRules.texts.routeUnconfirmed, statusProblem)
            return
        }
        kyProvisionResult(status, data, problem)
    }

    function kyServerTime() {
        return plans !== null ? plans.kyAccessTime() : clock.wallMs()
    }

    function kyScheduleSwitchLookup(intent, afterLookup) {
        kySchedulePoll(afterLookup ? KyConnectRules.pollDelayMs(kyProvisionPollCount) : 0, afterLookup)
    }

    function kySchedulePoll(delay, counted) {
        if (kyPollTimer !== 0)
            clock.cancel(kyPollTimer)
        if (counted)
            kyProvisionPollCount += 1
        const epoch = account.kyEpoch
        kyPollTimer = clock.after(delay, function() {
            kyPollTimer = 0
            if (epoch === account.kyEpoch)
                kyPollProvision()
        })
    }

    function kyPollProvision() {
        if (!kyAttemptRunning("provisioning") || kyRejectExpiredAttempt())
            return
        const intent = kySwitchIntent
        const epoch = account.kyEpoch
        if (intent === null) {
            account.kyRequest("GET", "/api/provision/" + encodeURIComponent(String(kyJob)), null,
                              function(status, data, problem) {
                if (epoch !== account.kyEpoch || !kyAttemptRunning("provisioning") || kyRejectExpiredAttempt())
                    return
                kyProvisionResult(status, data, problem)
            })
            return
        }
        if (!kySwitchCurrent(intent))
            return
        account.kyRequest("GET", kySwitchLookupPath(intent), null, function(status, data, problem) {
            kySwitchProvisionReply(intent, status, data, problem, true)
        })
    }

    function kyProvisionResult(status, data, problem) {
        if (!kyCheck(status, problem, data))
            return
        const job = KyConnectRules.resultJob(data, kyJob)
        if (!job.ok) {
            kyFail(KyConnectRules.texts.profileIncomplete, "PROFILE_JOB_CHANGED")
            return
        }
        kyJob = job.job
        const step = KyConnectRules.resultStep(data, kyJob)
        if (step === "import") {
            switching.kyCaptureReusableProfile(data, kyJob > 0 ? String(kyJob) : "", kySwitchIntent, kyRoute)
            kyImport(data.config)
        } else if (step === "failed") {
            kyFail(KyConnectRules.texts.provisionFailed)
        } else if (step === "poll") {
            kySchedulePoll(KyConnectRules.pollDelayMs(kyProvisionPollCount), true)
        } else {
            kyFail(KyConnectRules.texts.profileIncomplete)
        }
    }

    // ---- Import ----

    function kyProfileIds() {
        const ids = []
        const count = Number(account.servers.getServersCount())
        for (let i = 0; i < count; ++i)
            ids.push(String(account.servers.getServerId(i)))
        return ids
    }

    function kyImport(key) {
        if (kyRejectExpiredAttempt() || account.kyImporting || account.kyEndAction.length > 0)
            return
        const route = kyRoute
        if (!KyConnectRules.openVpnProfileValid(route, key, function(text, endpoint, port) {
            return connection.kyOpenVpnUdpProfileMatches(text, endpoint, port)
        })) {
            kyFail(KyConnectRules.texts.profileIncomplete, "OPENVPN_UDP_PROFILE_INVALID")
            return
        }
        kySetPhase("importing", KyConnectRules.texts.importing)
        const imports = account.imports
        if (!imports.extractConfigFromData(key)) {
            kyFail(KyConnectRules.texts.profileUnreadable)
            return
        }
        if (KyConnectRules.profileConflictsWithRoute(route, imports.config)) {
            kyFail(KyConnectRules.texts.profileIncomplete, "PROFILE_PROTOCOL_MISMATCH")
            return
        }
        // A new profile replaces the one a kept block waited for.
        account.kyForgetHeldProfile()
        if (!account.kyCleanProfiles()) {
            kyFail(KyConnectRules.texts.cleanupPending)
            return
        }
        kyBeforeImport = kyProfileIds()
        account.kyImporting = true
        imports.importConfig()
    }

    function kyImported() {
        if (!account.kyImporting)
            return
        const added = KyConnectRules.newIds(kyBeforeImport, kyProfileIds())
        account.kyOwnedProfiles = added
        account.kySaveText("ownedProfiles", JSON.stringify(added))
        account.kyImporting = false
        if (kyRejectExpiredAttempt())
            return
        if (account.kyEndAction.length > 0 || account.kyPhase !== "importing") {
            account.kyFinishStop()
            return
        }
        if (added.length === 0) {
            kyFail(KyConnectRules.texts.profileUnconfirmed)
            return
        }
        const serverId = added[added.length - 1]
        account.servers.setDefaultServer(serverId)
        account.kyKeepHeldProfile(serverId)
        switching.kyProfileImported(serverId)
        kySetPhase("connecting", KyConnectRules.texts.connectingBefore + kyCountryName(account.kyCountry)
                   + KyConnectRules.texts.connectingAfter)
        account.kyPhaseDeadline = kyAttemptLimit(kyNow(), kyAttemptBudgetMs())
        kyNativeStartObserved = false
        connection.kyAllowConnection(true)
        connection.openConnection()
    }

    function kyImportFailed(errorCode) {
        if (!account.kyImporting)
            return
        account.kyImporting = false
        if (account.kyEndAction.length > 0) {
            account.kyFinishStop()
            return
        }
        kyFail(KyConnectRules.texts.importFailedBefore + errorCode + KyConnectRules.texts.importFailedAfter)
    }

    function kyValidated() {
        if (!account.kyValidating)
            return
        account.kyValidating = false
        if (account.kyEndAction.length > 0)
            account.kyFinishStop()
    }

    // ---- Routing preparation ----

    // A member that is a property on the controller and a function on a stand-in.
    function kyRead(target, name) {
        const value = target[name]
        return typeof value === "function" ? value.call(target) : value
    }

    // The error text, or "" when every setting reads back as set.
    function kyPrepareRouting() {
        if (!connection.kyStorePreference("trafficMode", kyTrafficMode()))
            return KyConnectRules.texts.trafficNotSaved
        try {
            const splits = [account.ipSplitTunneling, account.appSplitTunneling]
            for (let i = 0; i < splits.length; ++i) {
                splits[i].toggleSplitTunneling(false)
                if (kyRead(splits[i], "isSplitTunnelingEnabled") !== false)
                    return KyConnectRules.texts.protectionFailed
            }
            const settings = account.settings
            settings.toggleCorvelDns(false)
            settings.setPrimaryDns(KyConnectRules.publicDns[0])
            settings.setSecondaryDns(KyConnectRules.publicDns[1])
            settings.toggleKillSwitch(true)
            if (kyRead(settings, "isKillSwitchEnabled") !== true
                    || String(kyRead(settings, "primaryDns")) !== KyConnectRules.publicDns[0]
                    || String(kyRead(settings, "secondaryDns")) !== KyConnectRules.publicDns[1])
                return KyConnectRules.texts.protectionFailed
        } catch (error) {
            return KyConnectRules.texts.protectionFailed
        }
        return ""
    }

    // ---- Failures ----

    // 401 expires the sign-in; a problem or another status fails the attempt.
    function kyCheck(status, problem, reply) {
        if (status === 401) {
            account.kyExpireLogin()
            return false
        }
        if (problem || status < 200 || status > 299) {
            kyFail(problem ? problem : account.kyApiError(status, reply), status === 0 ? "NETWORK_TIMEOUT"
                                                                                     : "HTTP_" + status)
            return false
        }
        return true
    }

    function kyRecordFailure(phase, code) {
        const now = kyNow()
        account.kyFailureCode = code
        kyLastFailureCode = code
        kyLastFailurePhase = phase
        kyLastFailureTime = new Date(clock.wallMs()).toISOString()
        const durations = KyConnectRules.timingRecord(kyTiming, now, false)
        kyLastTiming = durations
        connection.kyRecordConnectionFailure(phase, code, durations)
    }

    function kyFail(message, code) {
        code = typeof code === "string" && code.length > 0 ? code : "CONNECTION_FAILED"
        const phase = account.kyPhase
        // Only the user's own attempt may try TCP once; a connection being
        // restored keeps the transport the user chose.
        const resuming = kyResuming
        kyResuming = false
        // The end of a try to restore, or of a connection that went down by
        // itself: the window restores it and says that, not this end.
        const quiet = kyRestoreUnderway || (resuming && connection.killSwitchHeld === true)
        if (!resuming && !kyRestoreUnderway && KySwitch.fallsBackOn(kyMode(), phase, code)
                && switching.kyFallbackToTcp()) {
            switching.kyTcpFallbackCause = message
            kyRecordFailure(phase, code)
            return
        }
        // A failed fallback names what ended the user's own attempt.
        if (switching.kyEndFailedFallback() && switching.kyTcpFallbackCause.length > 0)
            message = switching.kyTcpFallbackCause
        switching.kyTcpFallbackCause = ""
        const recovery = switching.kyNodeRecovery
        if (recovery !== null && recovery.state === "queued" && code.indexOf("TUNNEL_") === 0
                && recovery.target === account.kyRouteNode && (account.kyEndAction.length > 0 || phase === "idle"))
            return
        const armed = switching.kyArmNodeRecovery(code, kyNativeStartObserved)
        if (!armed)
            switching.kyNodeRecovery = null
        account.kySwitchDeadline = 0
        account.kyActionCancelled = true
        kyRecordFailure(phase, code)
        kyTiming = { active: false, start: 0, phase: "", phaseStart: 0, phases: {} }
        if (!quiet) {
            account.kySetError(message)
            kyConnectionFailureBanner = message
        }
        account.kyAbort(false)
        connection.kyAllowConnection(false)
        account.kyPhaseDeadline = 0
        // A tunnel already being stopped is no tunnel to wait for.
        if (kyConnected() || kyNativeStarting()) {
            account.kyEndAction = armed ? "node-recovery" : "cancel"
            account.kyEndByUser = false
            account.kyDisconnectRetryReady = false
            kySetPhase("stopping", quiet ? KyConnectRules.texts.resuming : KyConnectRules.texts.stoppingAfterFailure)
            account.kyPhaseDeadline = kyNow() + KyConnectRules.failureStopMs
            clock.after(0, kySync)
        } else {
            kySetPhase("idle", quiet ? KyConnectRules.texts.resuming : KyConnectRules.texts.notConnected)
        }
        // A failure is no disconnect of the user's: the kill switch's block
        // stays, and the window goes on restoring the connection.
        connection.stopTunnel()
        if (armed && account.kyEndAction.length === 0)
            clock.after(0, switching.kyTryNodeRecovery)
        clock.after(0, kyScheduleRestore)
    }

    function kyClearConnectionFailureBanner() {
        if (kyConnectionFailureBanner.length > 0 && shell && shell.kyError === kyConnectionFailureBanner)
            account.kySetError("")
        kyConnectionFailureBanner = ""
    }

    function kyClearStopFailureBanner() {
        if (kyStopFailureBanner.length > 0 && shell && shell.kyError === kyStopFailureBanner)
            account.kySetError("")
        kyStopFailureBanner = ""
    }

    // A native error code; during a stop it only lets the stop finish.
    function kyHandleConnectionError(code) {
        kyNoteNativeError(code)
        if (account.kyEndAction.length > 0) {
            clock.after(0, account.kyFinishStop)
            return
        }
        code = Number(code)
        if (!isFinite(code) || code === 0)
            return
        // The connection that was up ended with this error (its tunnel or
        // its service gone): an end nobody asked for.
        kyNoteUnaskedEnd()
        const failure = KyConnectRules.nativeErrorFailure(code)
        kyFail(failure.message, failure.code)
    }

    // The road words every error of the connection itself, or lets a stop end
    // on it: those codes are its own until the turn is over.
    function kyNoteNativeError(code) {
        if (kyNativeErrorsThisTurn.length === 0)
            clock.after(0, function() { kyNativeErrorsThisTurn = [] })
        kyNativeErrorsThisTurn = kyNativeErrorsThisTurn.concat([Number(code)])
    }

    // A native error banner, shown through `show` only when it is not of a
    // code this road takes: one message, in the road's words. The banner may
    // come before the road hears its code, so one that the road has not taken
    // yet waits for the road's turn first.
    function kyOfferNativeBanner(banner, show) {
        const match = /ErrorCode:\s*(\d+)\./.exec(String(banner).replace(/<[^>]*>/g, ""))
        if (match === null) {
            show(banner)
            return
        }
        const code = Number(match[1])
        if (kyNativeErrorsThisTurn.indexOf(code) >= 0)
            return
        // A retry under way is not shown beside a give-up: the road words
        // the attempt's end itself.
        if (kyRetrying())
            return
        clock.after(0, function() {
            if (kyNativeErrorsThisTurn.indexOf(code) < 0 && !kyRetrying())
                show(banner)
        })
    }

    // ---- The native state ----

    function kyRetrying() {
        return kyRestoreUnderway || (kyResuming && account.kyPhase === "connecting")
    }

    // A connection that was up went down without the user's or the window's
    // asking: the attempt that had it is over at once, and the first try to
    // restore it comes at once once the tunnel is down.
    function kyNoteUnaskedEnd() {
        if (!kyWasConnected)
            return
        kyLeaveConnection()
        kyRestoreUnderway = true
        kyRestoreAtOnce = true
        kyClearConnectionFailureBanner()
        if (account.kyPhase === "idle")
            account.kyMessage = KyConnectRules.texts.resuming
        // The window's own stop, which keeps the block: the connection then
        // learns that the block holds, whatever the tunnel's end reported.
        connection.stopTunnel()
        kyRestoreSoon()
    }

    function kyLeaveConnection() {
        if (!kyWasConnected)
            return
        kyWasConnected = false
        kyConnectionLeft(kyNow())
    }

    function kySync() {
        if (kyRejectExpiredAttempt())
            return
        const connected = kyConnected()
        const connecting = kyConnecting()
        if (account.kyEndAction.length > 0) {
            if (connected)
                account.kyCloseTunnel()
            if (!connected && !connecting)
                kyLeaveConnection()
            account.kyFinishStop()
            return
        }
        if (account.kyActionCancelled && connected) {
            account.kyStop("cancel")
            return
        }
        if (switching.kyProtocolChecking && connected)
            return
        if (connected) {
            kySyncConnected()
            return
        }
        if (connecting && connection.isDisconnecting === true
                && (account.kyPhase === "idle" || !kyNativeStartObserved)) {
            // A tunnel being stopped is no start: one that was up ends by
            // itself (or by the window's stop after a failure), and before
            // an attempt's own start it is the replaced tunnel going down.
            if (account.kyPhase === "idle")
                kyNoteUnaskedEnd()
            return
        }
        if (connecting) {
            if (!kyNativeStartObserved || account.kyPhase === "idle")
                kyNativeStartAt = kyNow()
            kyNativeStartObserved = true
            if (account.kyPhase === "idle" && account.kyAuthenticated) {
                // Started outside the surface, such as from the tray, or a
                // connection restoring itself: a retry, so no earlier
                // failure stays on the window beside it.
                kyResuming = true
                kyClearConnectionFailureBanner()
                account.kySetError("")
                kySetPhase("connecting", KyConnectRules.texts.resuming)
                account.kyAttemptDeadline = kyNow() + KyConnectRules.attemptTimeoutMs
            }
            return
        }
        kySyncDisconnected()
    }

    function kySyncConnected() {
        if (account.kyPhase === "connecting" && !switching.kyProtocolChecking)
            account.kySwitchDeadline = 0
        kyResuming = false
        kyRestoreUnderway = false
        kyRestoreAtOnce = false
        kyRestoreTries = 0
        switching.kyFinishNodeRecoveryNotice()
        if (kyMode() === "tcp" && switching.kyTcpFallbackOriginAt > 0) {
            // The window changed the user's UDP to TCP itself: it says so.
            switching.kyTcpFallbackOriginAt = 0
            account.kySetNotice(KySwitch.texts.switchedToTcp)
        }
        kyClearConnectionFailureBanner()
        // The session not checked under the block is checked now, through
        // the tunnel.
        const sessionUnchecked = !account.kyAuthenticated && account.kyHeldSessionUnchecked
        if (!account.kyAuthenticated && !sessionUnchecked) {
            account.kyStop(account.kyStartupRestorePending || account.kyRestoring ? "restore" : "cancel")
            return
        }
        if (!kyWasConnected) {
            kyWasConnected = true
            kyConnectedAt = kyNow()
            kyConnectionStarted(kyConnectedAt)
        }
        account.kyPhaseDeadline = 0
        kySetPhase("idle", KyConnectRules.texts.connected)
        account.kySaveText("country", account.kyCountry)
        account.kySaveText("mode", kyMode())
        if (sessionUnchecked)
            account.kyRestoreSession()
    }

    function kySyncDisconnected() {
        const wasConnected = kyWasConnected
        if (!wasConnected && account.kyPhase !== "connecting")
            return
        kyNoteUnaskedEnd()
        // Before the native start: the replaced protocol going down.
        if (!wasConnected && !kyNativeStartObserved)
            return
        const epoch = account.kyEpoch
        const route = JSON.stringify(kyRoute)
        clock.after(0, function() {
            if (epoch !== account.kyEpoch || route !== JSON.stringify(kyRoute) || account.kyActionCancelled
                    || account.kyEndAction.length > 0 || kyConnected() || kyConnecting()
                    || (!wasConnected && account.kyPhase !== "connecting"))
                return
            kyFail(KyConnectRules.texts.tunnelDropped, "TUNNEL_DISCONNECTED")
        })
    }

    // The phase deadline passed (the 500 ms sweep, after the expiry check).
    function kyPhaseDeadlinePassed() {
        if (account.kyPhase === "connecting" && kyNativeStartObserved)
            return
        account.kyPhaseDeadline = 0
        if (account.kyEndAction === "cancel" && !account.kyEndByUser && kyRestoreUnderway) {
            // The window's own stop of a connection it restores: the block
            // holds whatever that stop left, and the next try stops it first.
            account.kyEndAction = ""
            kySetPhase("idle", KyConnectRules.texts.resuming)
            clock.after(0, kyScheduleRestore)
            return
        }
        if (account.kyEndAction === "logout" && account.kyEndByUser) {
            // The user's sign-out: the session is gone from the store and the
            // disconnect asked for lifts the block; a tunnel whose stop is
            // not confirmed (its service died under it) keeps no account
            // signed in.
            account.kyFinishStop(true)
            return
        }
        if (account.kyEndAction.length > 0) {
            account.kyFailureCode = "DISCONNECT_RECOVERY_TIMEOUT"
            kyStopFailureBanner = KyRules.texts.stopUnconfirmed
            account.kySetError(kyStopFailureBanner)
            account.kyDisconnectRetryReady = true
            return
        }
        if (account.kyPhase === "idle")
            return
        if (account.kyImporting || account.kyValidating)
            kyFail(KyConnectRules.texts.processingTimedOut, "PROFILE_PROCESSING_TIMEOUT")
        else
            kyFail(KyConnectRules.texts.timedOut, "CONNECTION_TIMEOUT")
    }

    // ---- The main button and the tray ----

    // The service keeps the kill switch's block with no tunnel (the tunnel
    // died, the server went, the client or service started again): nothing
    // reaches the internet until the user connects or disconnects, and the
    // window says so and offers the disconnect that lifts it.
    readonly property bool kyBlockHeld: account !== null && connection !== null
                                        && connection.killSwitchHeld === true && connection.isConnected !== true
    // A kept session not yet checked (the backend out of reach under the
    // block) whose connection is being restored or is up: the home page says
    // how that connection stands, with its disconnect, before the session is
    // signed in again.
    readonly property bool kyUncheckedSessionConnects: account !== null && connection !== null
                                                       && account.kyHeldSessionUnchecked === true
                                                       && (kyBlockHeld || connection.isConnected === true
                                                           || connection.isConnectionInProgress === true
                                                           || account.kyPhase !== "idle")
    // ... and nothing runs: the main button is the disconnect that lifts it.
    readonly property bool kyKillSwitchHolds: kyBlockHeld && (connection.isConnectionInProgress !== true
                                                              || connection.isDisconnecting === true)
                                              && account.kyPhase === "idle" && account.kyEndAction.length === 0

    // The user's disconnect of a kept block, from wherever the window says
    // that it holds.
    function kyDisconnectHeldBlock() {
        account.kyUserStop("cancel")
    }

    // ---- Restoring the connection the block waits for ----

    // While the block is kept and the account is signed in, the window tries
    // the connection again, waiting longer after each attempt that fails,
    // rather than giving up into an open network: a server that returns is
    // connected again without a press. A connection that comes up, or the
    // user's disconnect, ends the tries.
    property int kyRestoreTimer: 0
    property int kyRestoreTries: 0
    // Another user's block is no connection of this window's to restore.
    readonly property bool kyRestoreWanted: kyKillSwitchHolds
                                            && (account.kyAuthenticated === true
                                                || account.kyHeldSessionUnchecked === true)
                                            && connection.heldBlockAnotherUsers !== true
                                            && account.kyDeletionPending !== true
                                            && connection.kyUpdateStartupPending !== true
    onKyRestoreWantedChanged: kyScheduleRestore()

    function kyScheduleRestore() {
        if (!account || !clock)
            return
        if (connection.killSwitchHeld !== true)
            kyRestoreTries = 0
        if (!kyRestoreWanted) {
            if (kyRestoreTimer !== 0)
                clock.cancel(kyRestoreTimer)
            kyRestoreTimer = 0
            return
        }
        if (kyRestoreTimer === 0)
            kyRestoreTimer = clock.after(kyRestoreAtOnce ? KyConnectRules.firstRestoreDelayMs
                                                         : KyConnectRules.restoreDelayMs(kyRestoreTries,
                                                                                         kyRestoreDelays()),
                                         kyRestoreNow)
    }

    // The next try comes at once, also when a longer wait was running.
    function kyRestoreSoon() {
        kyRestoreAtOnce = true
        if (kyRestoreTimer !== 0)
            clock.cancel(kyRestoreTimer)
        kyRestoreTimer = 0
        kyScheduleRestore()
    }

    // The service answers again (started again, or back): a try waiting
    // for it comes at once, and the waits start over.
    function kyServiceReturned() {
        if (!account || !clock)
            return
        kyRestoreTries = 0
        kyRestoreSoon()
    }

    // The profile imported for the connection that went down is still the
    // default server: the road opens it again as it is. A window started
    // again knows it from the reference kept for this account.
    function kyLastProfileKept() {
        const serverId = String(account.servers.defaultServerId)
        if (kyRoute !== null && serverId.length > 0 && account.kyOwnedProfiles.indexOf(serverId) >= 0)
            return true
        return KyConnectRules.heldProfileReopens(account.kyStoredPreference("heldProfile"), account.kyHeldAccountTag(),
                                                 serverId, account.kyOwnedProfiles)
    }

    // Under the block only a tunnel's own server is let through, never the
    // backend: the connection that went down is opened again without asking
    // the backend anything, as a connection restoring itself.
    function kyReopen() {
        kyClearConnectionFailureBanner()
        account.kyAbort(false)
        account.kyActionCancelled = false
        account.kyFailureCode = "NONE"
        account.kySetError("")
        const now = kyNow()
        kyTiming = { active: true, start: now, phase: "connecting", phaseStart: now, phases: {} }
        account.kyAttemptDeadline = now + KyConnectRules.attemptTimeoutMs
        kySetPhase("connecting", KyConnectRules.texts.resuming)
        account.kyPhaseDeadline = kyAttemptLimit(now, kyAttemptBudgetMs())
        kyResuming = true
        kyNativeStartObserved = false
        connection.kyAllowConnection(true)
        connection.openConnection()
    }

    // A test build's own waits (see the client's command line), else the rules'.
    function kyRestoreDelays() {
        return typeof KyPrivateRestoreDelaysMs !== "undefined" && KyPrivateRestoreDelaysMs.length > 0
                ? KyPrivateRestoreDelaysMs : KyConnectRules.restoreDelaysMs
    }

    function kyRestoreNow() {
        kyRestoreTimer = 0
        if (!kyRestoreWanted)
            return
        if (kyRestoreAtOnce)
            kyRestoreAtOnce = false
        else
            kyRestoreTries += 1
        if (kyLastProfileKept()) {
            kyRestoreUnderway = true
            kyReopen()
            return
        }
        // An unchecked session has no road of its own but the kept profile.
        if (!account.kyAuthenticated)
            return
        kyConnect()
        kyRestoreUnderway = true
        if (account.kyPhase === "idle") {
            // Refused for now (a list still loading): later again.
            kyScheduleRestore()
            return
        }
        kyResuming = true
        account.kyMessage = KyConnectRules.texts.resuming
    }

    // The state line under the main button, as a source text.
    readonly property string kyStateLine: account === null ? ""
        : (kyKillSwitchHolds ? kyHeldWords
                             : (account.kyMessage.length > 0 ? account.kyMessage : KyConnectRules.texts.notConnected))

    // What the window says of a kept block, whoever's it is: on the home
    // page's line and the banner of every other page and state.
    readonly property string kyHeldWords: connection !== null && connection.heldBlockAnotherUsers === true
                                          ? KyConnectRules.texts.killSwitchHeldForAnotherUser
                                          : KyConnectRules.texts.killSwitchHeld

    function kyButtonState() {
        return { fallbackQueued: switching.kyTcpFallbackQueued, endAction: account.kyEndAction,
                 retryReady: account.kyDisconnectRetryReady, connected: kyConnected(), busy: kyBusy(),
                 held: kyKillSwitchHolds }
    }

    readonly property string kyMainButtonLabel: account ? KyConnectRules.mainButtonLabel({
        fallbackQueued: switching.kyTcpFallbackQueued, endAction: account.kyEndAction,
        retryReady: account.kyDisconnectRetryReady, connected: connection.isConnected === true,
        busy: connection.isConnectionInProgress === true || account.kyPhase !== "idle" || account.kyImporting
              || account.kyValidating || switching.kyProtocolChecking, held: kyKillSwitchHolds }) : ""

    function kyMainButtonActivated() {
        const action = KyConnectRules.mainButtonAction(kyButtonState())
        if (action === "cancel-fallback")
            switching.kyCancelFallback()
        else if (action === "repeat-stop")
            account.kyUserStop(account.kyEndAction)
        else if (action === "stop")
            account.kyUserStop("cancel")
        else
            kyConnect()
    }

    function kyTrayConnect() {
        account.pages.raiseMainWindow()
        if (!account.kyAuthenticated) {
            account.kySetError(KyConnectRules.texts.signInFirst)
            return
        }
        account.kyShowPage("home")
        kyConnect()
    }

    function kyTrayQuit() {
        if (shell && typeof shell.kyConfirm === "function")
            shell.kyConfirm("quit", account.kyUiCopy("断开连接并退出？", "斷開連線並退出？", "Disconnect and exit?"),
                            account.kyUiCopy("这将断开 VPN 并退出 KYVPN。", "這將斷開 VPN 並退出 KYVPN。",
                                             "This will disconnect the VPN and exit KYVPN."))
    }
}
