import QtQuick
import "lib/KySwitchRules.js" as KySwitch
import "lib/KyConnectRules.js" as KyConnectRules

// Changing location, protocol mode or traffic mode while connected. A
// read-only check that the target can be served comes first, so a working
// tunnel is never torn down for nothing; then a named stop and a reconnect
// inside one switch budget. The connect road answers kyConnectRequested.
QtObject {
    id: switching

    property var account: null
    // The plan flow and the location list; without them no plan counts as
    // paid and no candidate as supported.
    property var plans: null
    property var locations: null

    // Whether a paid plan is active; the plan flow decides.
    property bool kyPaidPlan: plans !== null && plans.kyPaidPlanActive() === true
    // Whether a candidate can be served: the connect road's judgement, under
    // the protocol a change is on its way to.
    property var kySupported: function(candidate) {
        return account !== null && account.kyConnectFlow.kySupportedCandidate(candidate) === true
    }

    property string kyPendingNode: ""
    property string kyPendingCountry: ""
    property string kyPendingTrafficMode: ""
    property string kyPendingProtocol: ""
    property string kyPendingProtocolTraffic: ""
    property string kyPendingProtocolNode: ""
    property string kyPendingProtocolCountry: ""
    property bool kyProtocolChecking: false
    property bool kyTcpFallbackQueued: false
    property real kyTcpFallbackOriginAt: 0
    // The words of the failure that started the TCP attempt: a fallback
    // that fails too shows them, not its own.
    property string kyTcpFallbackCause: ""
    property real kySwitchStartedAt: 0
    property var kyNodeRecovery: null
    property string kyRecoveryNotice: ""

    // The connect road starts an attempt.
    signal kyConnectRequested()

    property Connections kyAccountWatch: Connections {
        target: switching.account
        function onKyAborted(all) {
            // An abort silences the running preflight: it no longer holds
            // the selectors.
            switching.kyProtocolChecking = false
            if (all)
                switching.kyNodeRecovery = null
        }
    }

    // ---- What the flows read ----

    function kyMode() {
        return String(account.shell.kyMode)
    }

    function kyTrafficMode() {
        return String(account.shell.kyTrafficMode)
    }

    function kyEffective() {
        return KySwitch.effectiveMode(kyMode(), kyTrafficMode())
    }

    function kyConnected() {
        return account.connection.isConnected === true
    }

    function kyBusy() {
        return kyProtocolChecking || account.kyPhase !== "idle" || account.kyImporting || account.kyValidating
                || account.connection.isConnectionInProgress === true
    }

    function kyBlocked() {
        return kyBusy() || account.kyEndAction.length > 0
    }

    function kyStartSwitchBudget() {
        kySwitchStartedAt = account.kyNow()
        account.kySwitchDeadline = kySwitchStartedAt + KySwitch.switchBudgetMs
        account.kyActionCancelled = false
    }

    function kyConnect() {
        if (account.kyAuthenticated)
            kyConnectRequested()
    }

    function kyCandidatesPath(country, effective) {
        return "/api/connect-candidates?device_id=" + encodeURIComponent(account.kyDevice)
                + (country.length > 0 ? "&country=" + encodeURIComponent(country) : "")
                + "&mode=" + encodeURIComponent(effective)
    }

    // The answer of a preflight, or null when it is stale.
    function kyPreflight(country, effective, callback) {
        account.kyProtocolCheckGeneration += 1
        const generation = account.kyProtocolCheckGeneration
        const session = account.kySession
        const token = account.kyToken
        kyProtocolChecking = true
        account.kyRequest("GET", kyCandidatesPath(country, effective), null, function(status, data, problem) {
            if (generation !== account.kyProtocolCheckGeneration || session !== account.kySession
                    || token !== account.kyToken)
                return
            kyProtocolChecking = false
            callback(status, data, problem)
        })
    }

    function kyCandidateList(data) {
        return data !== null && typeof data === "object" && Array.isArray(data.candidates) ? data.candidates : null
    }

    // ---- Location ----

    // route: node, country, online, placeholder, udp (offers OpenVPN over UDP).
    function kyPickNode(route) {
        const choice = KySwitch.nodeChoice({
            placeholder: route.placeholder === true, online: route.online !== false, busy: kyBusy(),
            endAction: account.kyEndAction, paidPlan: kyPaidPlan, effective: kyEffective(),
            offersUdp: route.udp === true, connected: kyConnected(), node: route.node,
            connectedNode: account.kyRouteNode
        })
        if (choice === "ignore" || choice === "picker")
            return choice
        account.kyShowPage("home")
        if (choice === "tcp") {
            kyPendingProtocol = "tcp"
            kyPendingProtocolTraffic = kyTrafficMode()
            kyPendingProtocolNode = route.node
            kyPendingProtocolCountry = route.country
            kyBeginProtocolSwitch()
            return choice
        }
        if (choice === "select") {
            kyApplyNode(route)
            return choice
        }
        kyNodeRecovery = null
        kyStartSwitchBudget()
        kyPendingNode = route.node
        kyPendingCountry = route.country
        if (choice === "apply") {
            kyApplyNode(route)
            kyPendingNode = ""
            kyPendingCountry = ""
            kyConnect()
            return choice
        }
        const effective = kyEffective()
        const routeNode = account.kyRouteNode
        kyPreflight(route.country, effective, function(status, data, problem) {
            if (account.kyEndAction.length > 0 || !kyConnected() || kyPendingNode !== route.node
                    || account.kyRouteNode !== routeNode) {
                account.kySwitchDeadline = 0
                return
            }
            if (status === 401) {
                account.kySwitchDeadline = 0
                kyPendingNode = ""
                account.kyExpireLogin()
                return
            }
            const usable = status === 200 && !problem
                    ? KySwitch.usableForNode(kyCandidateList(data), route.node, route.country, effective, kySupported)
                    : []
            if (usable.length === 0) {
                account.kySwitchDeadline = 0
                kyPendingNode = ""
                account.kySetError(problem ? problem : (status !== 200 ? account.kyApiError(status, data)
                                                                       : KySwitch.texts.noNodeRoute))
                return
            }
            kyRememberNodeRecovery(route.node)
            account.kyStop("switch")
        })
        return choice
    }

    function kyApplyNode(route) {
        account.kyNode = route.node
        account.kyCountry = typeof route.country === "string" ? route.country : ""
        account.kyRouteNode = ""
        account.kySaveText("node", account.kyNode)
        account.kySaveText("country", account.kyCountry)
        account.kySetError("")
    }

    // ---- Protocol ----

    function kySetProtocol(mode) {
        if (kyBlocked() || KySwitch.protocolModes.indexOf(mode) < 0 || mode === kyMode())
            return false
        account.kyShowPage("home")
        if (KySwitch.modeOnlySaved({ connected: kyConnected(), paidPlan: kyPaidPlan,
                                     routeProtocol: account.kyRouteProtocol, routeTransport: account.kyRouteTransport,
                                     otherNodeSelected: account.kyRouteNode !== account.kyNode, mode: mode,
                                     trafficMode: kyTrafficMode() })) {
            if (account.kySaveText("mode", mode))
                account.shell.kyMode = mode
            kyClearPendingProtocol()
            account.kySetError("")
            return true
        }
        kyPendingProtocol = mode
        kyPendingProtocolTraffic = kyTrafficMode()
        kyPendingProtocolNode = ""
        kyPendingProtocolCountry = ""
        kyBeginProtocolSwitch()
        return true
    }

    function kyClearPendingProtocol() {
        kyPendingProtocol = ""
        kyPendingProtocolTraffic = ""
        kyPendingProtocolNode = ""
        kyPendingProtocolCountry = ""
    }

    function kyDropProtocolChange(message) {
        account.kySwitchDeadline = 0
        kyClearPendingProtocol()
        account.kySetError(message)
    }

    function kyBeginProtocolSwitch() {
        if (kyBlocked() || KySwitch.protocolModes.indexOf(kyPendingProtocol) < 0)
            return
        if (!kyConnected()) {
            if (account.kyAuthenticated)
                kyStartSwitchBudget()
            if (kyApplyProtocol() && account.kyAuthenticated)
                kyConnect()
            else
                account.kySwitchDeadline = 0
            return
        }
        kyStartSwitchBudget()
        const country = kyPendingProtocolCountry.length > 0 ? kyPendingProtocolCountry : account.kyCountry
        const node = kyPendingProtocolNode.length > 0 ? kyPendingProtocolNode : account.kyNode
        const effective = KySwitch.effectiveMode(kyPendingProtocol, kyPendingProtocolTraffic)
        kyPreflight(country, effective, function(status, data, problem) {
            if (status === 401) {
                kyClearPendingProtocol()
                account.kyExpireLogin()
                return
            }
            const list = status === 200 && !problem ? kyCandidateList(data) : null
            if (list === null) {
                if (effective === "udp" && kyFallbackToTcp())
                    return
                kyDropProtocolChange(problem ? problem : account.kyApiError(status, data))
                return
            }
            const usable = KySwitch.usableForProtocol(list, country, node, effective, kySupported)
            if (usable.length === 0) {
                if (effective === "udp" && kyFallbackToTcp())
                    return
                kyDropProtocolChange(KySwitch.texts.noProtocolRoute)
                return
            }
            const target = KySwitch.protocolTarget(usable, account.kyNode)
            kyPendingProtocolNode = target.node
            kyPendingProtocolCountry = target.country
            account.kyStop("protocol")
        })
    }

    // Only with the tunnel down: the traffic mode and then the mode are
    // saved; when the mode cannot be, the traffic mode is put back.
    function kyApplyProtocol() {
        if (kyConnected() || account.connection.isConnectionInProgress === true
                || KySwitch.protocolModes.indexOf(kyPendingProtocol) < 0
                || KySwitch.trafficModes.indexOf(kyPendingProtocolTraffic) < 0)
            return false
        const previousTraffic = kyTrafficMode()
        if (!account.kySaveText("trafficMode", kyPendingProtocolTraffic)) {
            account.kySetError(KySwitch.texts.modeNotSaved)
            return false
        }
        if (!account.kySaveText("mode", kyPendingProtocol)) {
            account.kySaveText("trafficMode", previousTraffic)
            account.kySetError(KySwitch.texts.modeNotSaved)
            return false
        }
        account.shell.kyTrafficMode = kyPendingProtocolTraffic
        account.shell.kyMode = kyPendingProtocol
        account.kyRouteNode = ""
        if (kyPendingProtocolNode.length > 0)
            kyApplyNode({ node: kyPendingProtocolNode, country: kyPendingProtocolCountry })
        kyClearPendingProtocol()
        return true
    }

    // ---- Traffic mode ----

    function kySetTrafficMode(mode) {
        if (kyBlocked() || KySwitch.trafficModes.indexOf(mode) < 0 || mode === kyTrafficMode())
            return false
        account.kyShowPage("home")
        if (kyConnected()) {
            if (kyTrySameProfileMode(mode))
                return true
            kyStartSwitchBudget()
            kyPendingTrafficMode = mode
            account.kyStop("traffic")
            return true
        }
        if (account.kyAuthenticated)
            kyStartSwitchBudget()
        if (kyApplyTrafficMode(mode) && account.kyAuthenticated)
            kyConnect()
        else
            account.kySwitchDeadline = 0
        return true
    }

    function kyApplyTrafficMode(mode) {
        if (kyConnected() || account.connection.isConnectionInProgress === true)
            return false
        if (!account.kySaveText("trafficMode", mode)) {
            account.kySetError(KySwitch.texts.trafficNotSaved)
            return false
        }
        account.shell.kyTrafficMode = mode
        account.kyRouteNode = ""
        return true
    }

    // ---- Reusing the imported configuration for a traffic-mode change ----

    property var kyReusableProfile: null
    property var kyPendingReusableProfile: null
    property int kyReuseGeneration: 0
    // Applies an entitlement reply and answers whether a paid plan is active;
    // the plan flow decides.
    property var kyApplyEntitlement: function(data) {
        if (plans === null)
            return false
        plans.kyApplyPlan(data, "")
        return plans.kyPaidPlanActive() === true
    }

    // The server-corrected time; the plan clock decides.
    function kyServerTime() {
        return plans !== null ? plans.kyAccessTime() : account.clock.wallMs()
    }

    function kyRoute() {
        return { node: account.kyRouteNode, protocol: account.kyRouteProtocol,
                 transport: account.kyRouteTransport.length > 0 ? account.kyRouteTransport : "tcp" }
    }

    // Every "ready" provisioning reply of the route the connect road
    // provisioned: the profile it leaves may serve a later traffic-mode
    // change once its import finished.
    function kyCaptureReusableProfile(reply, job, intent, route) {
        const config = reply !== null && typeof reply === "object" && typeof reply.config === "string"
                ? reply.config : ""
        kyPendingReusableProfile = KySwitch.capturedProfile({
            paidPlan: kyPaidPlan, job: job, route: route, supported: kySupported, reply: reply, now: kyServerTime(),
            session: account.kySession, device: account.kyDevice,
            hash: config.length > 0 ? String(account.connection.kySha256(config)) : "", intent: intent
        })
    }

    function kyProfileImported(serverId) {
        const profile = kyPendingReusableProfile
        kyPendingReusableProfile = null
        if (profile === null || typeof serverId !== "string" || serverId.length === 0)
            return
        profile.serverId = serverId
        kyReusableProfile = profile
    }

    function kyReuseProblem(mode) {
        return KySwitch.reuseProblem({
            mode: mode, currentMode: kyTrafficMode(), paidPlan: kyPaidPlan, profile: kyReusableProfile,
            supported: kyReusableProfile !== null && kySupported(kyReusableProfile), session: account.kySession,
            device: account.kyDevice, now: kyServerTime(), defaultServer: String(account.servers.defaultServerId),
            owned: account.kyOwnedProfiles, route: kyRoute()
        })
    }

    // The lookup of the profile's configuration; "" when it cannot be read.
    function kyReuseLookupPath(profile) {
        if (profile.intent === null)
            return "/api/provision/" + encodeURIComponent(profile.job)
        return typeof account.kySwitchLookupPath === "function" ? String(account.kySwitchLookupPath(profile.intent))
                                                                : ""
    }

    // A switch failure: the attempt ends, the tunnel is forbidden and closed.
    function kyFailSwitch(message, code) {
        if (typeof account.kyFail === "function") {
            account.kyFail(message, code)
            return
        }
        account.connection.kyAllowConnection(false)
        account.connection.stopTunnel()
        kyEndReuseCheck(message)
        account.kyFailureCode = code
    }

    function kyEndReuseCheck(message) {
        kyReuseGeneration += 1
        account.kySwitchDeadline = 0
        account.kyPhase = "idle"
        account.kyMessage = account.connection.isConnected ? "已连接" : ""
        account.kySetError(message)
    }

    function kyTrySameProfileMode(mode) {
        if (kyReuseProblem(mode).length > 0)
            return false
        const profile = kyReusableProfile
        const lookup = kyReuseLookupPath(profile)
        if (lookup.length === 0)
            return false
        kyStartSwitchBudget()
        account.kyAbort(false)
        kyReuseGeneration += 1
        const generation = kyReuseGeneration
        const session = account.kySession
        const epoch = account.kyEpoch
        const defaultServer = String(account.servers.defaultServerId)
        const route = JSON.stringify(kyRoute())
        account.kyPhase = "checking"
        account.kyMessage = KySwitch.texts.checkingPlan
        const replies = {}
        function current() {
            return generation === kyReuseGeneration && session === account.kySession && epoch === account.kyEpoch
                    && account.kyPhase === "checking" && account.kyEndAction.length === 0
        }
        function received(name, status, data, problem) {
            if (!current())
                return
            // Out of budget: the old tunnel is kept.
            if (account.kyNow() >= account.kySwitchDeadline) {
                kyEndReuseCheck(KySwitch.texts.timedOut)
                account.kyFailureCode = "CONNECTION_TIMEOUT"
                return
            }
            if (status === 401) {
                kyEndReuseCheck("")
                account.kyExpireLogin()
                return
            }
            if ((status === 403 || status === 404) && !problem) {
                kyFailSwitch(account.kyApiError(status, data), "HTTP_" + status)
                return
            }
            if (problem || status !== 200) {
                kyEndReuseCheck(problem ? problem : account.kyApiError(status, data))
                return
            }
            // Through the contract, only the answer to the original request
            // confirms the configuration.
            if (name === "profile" && profile.intent !== null && !KyConnectRules.boundReply(profile.intent, data)) {
                kyFailSwitch(KySwitch.texts.profileUnbound, "SWITCH_PROFILE_UNCONFIRMED")
                return
            }
            replies[name] = data
            if (replies.entitlement !== undefined && replies.profile !== undefined)
                kyFinishSameProfileMode(mode, profile, defaultServer, route, replies)
        }
        account.kyRequest("GET", "/api/entitlement", null, function(status, data, problem) {
            received("entitlement", status, data, problem)
        })
        account.kyRequest("GET", lookup, null, function(status, data, problem) {
            received("profile", status, data, problem)
        })
        return true
    }

    function kyFinishSameProfileMode(mode, profile, defaultServer, route, replies) {
        if (!kyConnected() || account.connection.isConnectionInProgress === true || kyReusableProfile !== profile
                || String(account.servers.defaultServerId) !== defaultServer || JSON.stringify(kyRoute()) !== route) {
            kyEndReuseCheck(KySwitch.texts.operationUnavailable)
            return
        }
        if (!kyApplyEntitlement(replies.entitlement)) {
            kyFailSwitch(KySwitch.texts.noActivePlan, "NO_ACTIVE_PLAN")
            return
        }
        const now = kyServerTime()
        const problem = KySwitch.reuseReplyProblem(replies.profile, profile.hash, now, function(text) {
            return String(account.connection.kySha256(text))
        })
        if (problem.length > 0) {
            kyReusableProfile = null
            kyFailSwitch(KySwitch.texts.profileIncomplete, problem)
            return
        }
        if (!account.kySaveText("trafficMode", mode)) {
            kyEndReuseCheck(KySwitch.texts.trafficNotSaved)
            return
        }
        kyReuseGeneration += 1
        account.shell.kyTrafficMode = mode
        profile.expires = Math.min(profile.expires, Date.parse(replies.profile.expires_at))
        const road = account.kyConnectFlow
        road.kySetPhase("connecting", KyConnectRules.texts.connectingBefore + road.kyCountryName(account.kyCountry)
                        + KyConnectRules.texts.connectingAfter)
        account.kyAttemptDeadline = account.kySwitchDeadline
        account.kyPhaseDeadline = account.kySwitchDeadline
        // A new native start: until it is seen, the switch budget decides.
        road.kyNativeStartObserved = false
        // The time on the old traffic mode is kept before the tunnel is rebuilt.
        account.kyUsageFlow.kyRestartUsageClock()
        // The same server configuration: the native side retires the old
        // protocol and builds the new one.
        account.connection.kyAllowConnection(true)
        account.connection.openConnection()
    }

    // ---- One TCP attempt after a UDP failure ----

    function kyFallbackToTcp() {
        if (!account.kyAuthenticated || account.kyEndAction.length > 0 || account.kyDeletionPending
                || (kyMode() !== "udp" && kyPendingProtocol !== "udp"))
            return false
        account.kyShowPage("home")
        if (kyTcpFallbackQueued)
            return true
        const now = account.kyNow()
        const timing = account.kyConnectFlow ? account.kyConnectFlow.kyTiming : null
        const origin = KySwitch.fallbackOrigin(timing && timing.active ? timing.start : 0,
                                               account.kySwitchDeadline > 0 ? kySwitchStartedAt : 0, now)
        if (kyConnected() && account.kyRouteProtocol === "xray-reality"
                && (account.kyRouteTransport.length === 0 || account.kyRouteTransport === "tcp")) {
            if (!account.kySaveText("mode", "tcp"))
                return false
            account.shell.kyMode = "tcp"
            account.kySwitchDeadline = 0
            kyProtocolChecking = false
            kyClearPendingProtocol()
            account.kySetError("")
            account.kySetNotice(KySwitch.texts.switchedToTcp)
            return true
        }
        kyTcpFallbackQueued = true
        kyTcpFallbackOriginAt = origin
        kyTcpFallbackCause = ""
        kyPendingProtocol = "tcp"
        kyPendingProtocolTraffic = kyTrafficMode()
        kyPendingProtocolNode = account.kyNode
        kyPendingProtocolCountry = account.kyCountry
        account.kyActionCancelled = false
        // The one bounded second attempt of this action.
        if (account.kySwitchDeadline <= 0 || now >= account.kySwitchDeadline)
            kyStartSwitchBudget()
        account.kySetError("")
        account.kySetNotice("")
        kyProtocolChecking = false
        account.kyStop("protocol")
        return true
    }

    // The TCP attempt of a fallback ended without a connection, or was
    // cancelled: the user's UDP choice comes back, so that the next press
    // tries the location as the user set it. True when it was put back.
    function kyEndFailedFallback() {
        if (kyTcpFallbackOriginAt <= 0 || kyTcpFallbackQueued || kyMode() !== "tcp")
            return false
        kyTcpFallbackOriginAt = 0
        if (!account.kySaveText("mode", "udp"))
            return false
        account.shell.kyMode = "udp"
        return true
    }

    // The main button's label while a fallback is queued.
    function kyMainButtonText() {
        return kyTcpFallbackQueued ? KySwitch.texts.cancelConnect : ""
    }

    // The main button cancels a queued fallback.
    function kyCancelFallback() {
        if (!kyTcpFallbackQueued)
            return false
        kyTcpFallbackQueued = false
        kyTcpFallbackOriginAt = 0
        kyClearPendingProtocol()
        account.kyUserStop("cancel")
        return true
    }

    // ---- Bringing the previous location back ----

    function kyRecoveryContext() {
        return { connected: kyConnected(), signedIn: account.kyAuthenticated, paidPlan: kyPaidPlan,
                 deletionPending: account.kyDeletionPending,
                 removalPending: account.kyDeviceFlow.kyReleaseBlocksConnection(account.kyDevice),
                 contractKnown: account.kySwitchOutcomeUnknown !== true, node: account.kyRouteNode,
                 country: account.kyCountry, session: account.kySession, token: account.kyToken,
                 device: account.kyDevice, mode: kyMode(), trafficMode: kyTrafficMode(), now: account.kyNow() }
    }

    function kyRememberNodeRecovery(target) {
        const context = kyRecoveryContext()
        context.target = target
        kyNodeRecovery = KySwitch.recoveryRecord(context)
    }

    function kyNodeRecoveryIsCurrent(state) {
        return KySwitch.recoveryCurrent(kyNodeRecovery, state, kyRecoveryContext())
    }

    function kyArmNodeRecovery(code, nativeStarted) {
        if (!kyNodeRecoveryIsCurrent("armed")
                || !KySwitch.recoveryArms(account.kyPhase, nativeStarted === true, account.kyRouteNode,
                                          kyNodeRecovery.target, code))
            return false
        kyNodeRecovery = Object.assign({}, kyNodeRecovery, { state: "queued" })
        return true
    }

    // Claimed once: the record becomes "running" before the connect starts.
    function kyTryNodeRecovery() {
        if (!kyNodeRecoveryIsCurrent("queued") || kyConnected() || account.connection.isConnectionInProgress === true
                || account.kyEndAction.length > 0 || kyBusy() || account.kyAnyBusy()
                || (account.kyRouteNode.length > 0 && account.kyRouteNode !== kyNodeRecovery.target)
                || account.kyNode !== kyNodeRecovery.target)
            return false
        const record = kyNodeRecovery
        kyNodeRecovery = Object.assign({}, record, { state: "running" })
        kyApplyNode({ node: record.node, country: record.country })
        account.kyShowPage("home")
        kyStartSwitchBudget()
        kyConnect()
        return true
    }

    function kyFinishNodeRecoveryNotice() {
        if (kyNodeRecoveryIsCurrent("running") && kyNodeRecovery.node === account.kyRouteNode)
            account.kySetNotice(KySwitch.texts.previousRestored)
        kyNodeRecovery = null
    }

    // ---- The stops' ends ----

    // A stop begins: any but "protocol" drops a queued fallback, any but
    // "switch" the recovery.
    function kyStopping(action) {
        if (action !== "protocol" && kyTcpFallbackQueued) {
            kyTcpFallbackQueued = false
            kyTcpFallbackOriginAt = 0
        }
        if (action !== "protocol")
            kyEndFailedFallback()
        if (action !== "switch" && action !== "node-recovery")
            kyNodeRecovery = null
        // A change that is not this stop's own is dropped.
        if (action !== "traffic")
            kyPendingTrafficMode = ""
        if (action !== "protocol")
            kyClearPendingProtocol()
    }

    function kyContinue(action) {
        if (action === "switch") {
            const route = { node: kyPendingNode, country: kyPendingCountry }
            kyPendingNode = ""
            kyPendingCountry = ""
            if (route.node.length > 0) {
                kyApplyNode(route)
                kyConnect()
            }
        } else if (action === "traffic") {
            const mode = kyPendingTrafficMode
            kyPendingTrafficMode = ""
            if (mode.length > 0 && kyApplyTrafficMode(mode))
                kyConnect()
        } else if (action === "protocol") {
            if (!account.kyActionCancelled && kyApplyProtocol()) {
                kyConnect()
            } else {
                kyTcpFallbackQueued = false
                kyClearPendingProtocol()
            }
        } else if (action === "node-recovery") {
            kyTryNodeRecovery()
        }
    }
}
