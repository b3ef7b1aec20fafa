import QtQuick
import "lib/KyLocales.js" as KyLocales
import "lib/KyPlanRules.js" as KyPlanRules

// What the signed-in account may use and buy: the entitlement on a clock the
// server corrects and no change of the wall clock moves back, the price
// catalogue, the explicit refresh of both, the current-plan dialog and the
// signed-in opening of the web site. Replies are bound to epochs and to the
// sign-in session, so a late answer never overwrites a newer one.
QtObject {
    id: plans

    // What the window hands over.
    property var account: null
    // Whether the application is in the foreground; the window binds it.
    property bool kyForeground: true

    readonly property var shell: account ? account.shell : null
    readonly property var clock: account ? account.clock : null
    readonly property var connection: account ? account.connection : null

    // Plan state.
    property var kySubscription: null
    property bool kyPlanLoaded: false
    property bool kyPlanStale: false
    property string kyPlanError: ""
    property real kyPlanFetchedAt: 0
    property int kyEntitlementEpoch: 0
    property bool kyPlanBusy: false
    property string kyAccount: ""
    property int kyDeviceCount: 0
    property int kyDeviceLimit: 0

    // The server clock: wall time, its offset from the server, and an anchor
    // on the boot clock with a high-water mark so the plan clock never runs
    // backwards.
    property real kyNow: 0
    property real kyServerOffset: 0
    property bool kyServerClockKnown: false
    property real kyClockAnchorServer: 0
    property real kyClockAnchorBoot: 0
    property real kyAccessHighWater: 0
    property bool kyClockAnchored: false

    // Catalogue.
    property var kyCatalog: []
    property bool kyCatalogEnabled: false
    property string kyCatalogError: ""
    property bool kyCatalogBusy: false
    property real kyCatalogFetchedAt: 0
    property int kyCatalogEpoch: 0

    // A purchase start; the purchase flow drives it.
    property bool kyBillingBusy: false
    property string kyBillingPlan: ""

    // Explicit refresh.
    property bool kyRefreshBusy: false
    property int kyRefreshGeneration: 0
    property string kyRefreshStatus: ""

    // The current-plan dialog.
    property bool kyOrdersOpen: false
    property bool kyOrdersBusy: false
    property bool kyOrdersVerified: false
    property string kyOrdersStatus: ""
    property int kyOrdersGeneration: 0

    // Opening the web site signed in.
    property bool kyWebsiteBusy: false
    property int kyWebsiteGeneration: 0

    // The plan view, described again with every tick of the clock and every
    // change of the plan.
    property var kyPlanView: KyPlanRules.describePlan(null, false, false, 0, null)

    // After an entitlement reply was applied, with the identity it carries.
    signal kyEntitlementApplied(string identity)
    // An explicit refresh began: it ends the wait for a checkout's return.
    signal kyRefreshStarted()

    property int kyTickTimer: 0
    property int kyRefreshTimer: 0
    property var kyTimerClock: null

    onClockChanged: kyStartTimers()
    Component.onCompleted: kyStartTimers()
    Component.onDestruction: kyStopTimers()

    property Connections kyAccountWatch: Connections {
        target: plans.account
        ignoreUnknownSignals: true
        function onKyAccountLoadRequested(force) {
            plans.kyLoadAccount(force)
            // Prices are warmed after every sign-in.
            plans.clock.after(0, function() { plans.kyLoadCatalog(false) })
        }
        function onKyAccountCleared() { plans.kyClear() }
    }

    // The plan line is worded when a plan is read: a change of the window's
    // language words it again.
    property Connections kyLanguageWatch: Connections {
        target: plans.shell
        ignoreUnknownSignals: true
        function onKyLanguageChanged() { plans.kyRewordAccount() }
    }

    function kyStopTimers() {
        if (kyTimerClock) {
            kyTimerClock.cancel(kyTickTimer)
            kyTimerClock.cancel(kyRefreshTimer)
        }
        kyTimerClock = null
    }

    function kyStartTimers() {
        kyStopTimers()
        if (!clock)
            return
        kyTimerClock = clock
        kyNow = clock.wallMs()
        kyTickTimer = clock.every(500, kyTick)
        kyRefreshTimer = clock.every(KyPlanRules.planRefreshMs, function() {
            if (account.kyAuthenticated && account.kyEndAction.length === 0 && kyForeground)
                kyLoadAccount(true)
        })
    }

    function kyTick() {
        kyNow = clock.wallMs()
        if (kyClockAnchored)
            kyAccessHighWater = Math.max(kyAccessHighWater, kyAccessTime())
        kyRefreshView()
    }

    function kyRefreshView() {
        kyPlanView = kyDescribe(kyNow)
        // The plan line carries the time left: it follows the clock too.
        kyRewordAccount()
    }

    function kyTr(text) {
        return account.kyTr(text)
    }

    function kyLanguage() {
        return shell ? String(shell.kyLanguage) : "en"
    }

    // ---- The server-corrected clock ----

    function kyAccessTime() {
        if (!clock)
            return 0
        if (!kyClockAnchored)
            return clock.wallMs() + kyServerOffset
        return Math.max(kyClockAnchorServer + clock.bootMs() - kyClockAnchorBoot, kyAccessHighWater)
    }

    function kyCorrectClock(date) {
        const server = KyPlanRules.headerTime(date)
        if (isNaN(server))
            return
        const previous = kyClockAnchored ? kyAccessTime() : -Infinity
        kyServerOffset = server - clock.wallMs()
        kyServerClockKnown = true
        // The header has one-second resolution.
        kyClockAnchorServer = Math.max(server + 1000, previous)
        kyClockAnchorBoot = clock.bootMs()
        kyAccessHighWater = kyClockAnchorServer
        kyClockAnchored = true
    }

    // ---- The plan ----

    function kyDescribe(now) {
        if (!connection)
            return KyPlanRules.describePlan(null, false, false, 0, null)
        return KyPlanRules.describePlan(kySubscription, kyPlanLoaded, kyPlanStale, kyAccessTime(),
                                        function(instant) { return connection.kyFormatLocalTime(instant, kyLanguage()) })
    }

    function kyDescribePlan(subscription, loaded, stale, now) {
        return KyPlanRules.describePlan(subscription, loaded, stale, now,
                                        function(instant) { return connection.kyFormatLocalTime(instant, kyLanguage()) })
    }

    function kyMarkStale(text) {
        kyPlanStale = true
        kyPlanError = text
        kyNow = clock.wallMs()
        kyRefreshView()
    }

    // An entitlement reply with its "Date" header.
    function kyApplyPlan(reply, date) {
        if (!KyPlanRules.hasSubscriptionMember(reply)) {
            kyMarkStale(KyPlanRules.texts.staleReply)
            return
        }
        kyPlanFetchedAt = clock.bootMs()
        kyCorrectClock(date)
        if (KyPlanRules.isContradictory(reply)) {
            kyMarkStale(KyPlanRules.texts.staleReply)
            return
        }
        const now = kyAccessTime()
        const held = kySubscription
        const heldView = kyDescribePlan(held, true, false, now)
        // A plan that ran out stays visible when the server stops reporting it.
        if (!(reply.subscription === null && held !== null && heldView.state === "expired"))
            kySubscription = reply.subscription
        kyPlanLoaded = true
        kyPlanStale = false
        kyPlanError = ""
        kyDeviceCount = KyPlanRules.wholeNumber(reply.active_devices, 0)
        kyDeviceLimit = kySubscription !== null ? KyPlanRules.wholeNumber(kySubscription.max_devices, 0) : 0
        kyNow = clock.wallMs()
        const view = kyDescribePlan(kySubscription, true, false, now)
        if (view.state === "error") {
            kyMarkStale(KyPlanRules.texts.staleReply)
            return
        }
        kyAccount = kyAccountLine(view)
        kyRefreshView()
        kyEntitlementApplied(KyPlanRules.entitlementIdentity(kySubscription))
    }

    // The plan line: the plan, its state and its end, in the window's language.
    function kyAccountLine(view) {
        let text = ""
        // A title that names the time left is never shown without it: the
        // two have a line of their own.
        const countsDown = KyPlanRules.titleCountsDown(view)
        if (kySubscription !== null)
            text = kyPlanName(kySubscription.plan) + (countsDown ? "\n" : " · ")
        text += kyTr(view.title)
        if (countsDown)
            text += " " + kyCountdownOf(view)
        if (view.expiry.length > 0)
            text += kyTr(KyPlanRules.texts.expiryLine) + view.expiry
        return text
    }

    function kyRewordAccount() {
        if (kyAccount.length === 0)
            return
        const view = kyDescribePlan(kySubscription, true, false, kyAccessTime())
        if (view.state !== "error")
            kyAccount = kyAccountLine(view)
    }

    // The time left on the plan's countdown, in the window's language.
    function kyCountdownText() {
        return kyCountdownOf(kyPlanView)
    }

    function kyCountdownOf(view) {
        return KyLocales.unitAmounts([[view.days, "days"], [view.hours, "hours"], [view.minutes, "minutes"]],
                                     kyLanguage())
    }

    function kyDevicesText() {
        return kyTr(KyPlanRules.texts.devices) + KyLocales.localDigits(kyDeviceCount, kyLanguage()) + " / "
                + (kyDeviceLimit > 0 ? KyLocales.localDigits(kyDeviceLimit, kyLanguage()) : KyPlanRules.texts.noDevices)
    }

    function kyPlanUsable() {
        return kyPlanLoaded && !kyPlanStale && kySubscription !== null
    }

    function kyPaidPlanActive() {
        if (!kyPlanUsable())
            return false
        const state = kyDescribe(kyNow).state
        return state === "active" || state === "unlimited"
    }

    function kyVipMonths(code) {
        return KyPlanRules.vipMonths(code)
    }

    function kyCurrentVipMonths() {
        return kyPaidPlanActive() ? KyPlanRules.vipMonths(kySubscription.plan) : 0
    }

    function kyPlanIsCurrent(code) {
        const current = kyCurrentVipMonths()
        return current > 0 && KyPlanRules.vipMonths(code) === current
    }

    // An equal or shorter plan cannot be bought while one runs.
    function kyPlanTierBlocked(code) {
        const current = kyCurrentVipMonths()
        const months = KyPlanRules.vipMonths(code)
        return current > 0 && months > 0 && months <= current
    }

    function kyPlanName(code) {
        const months = KyPlanRules.vipMonths(code)
        if (months > 0 && shell && typeof shell.kyVipPlanName === "function")
            return shell.kyVipPlanName(months)
        return typeof code === "string" ? code : ""
    }

    function kyPlanReadAllowed() {
        return account.kyAuthenticated && !kyPlanBusy && !kyRefreshBusy && account.kyEndAction.length === 0
                && !kyBillingBusy && account.kyPhase !== "checking"
    }

    // The entitlement reply is good: status 200, no problem, a boolean
    // "active" and a "subscription" member.
    function kyEntitlementReplyValid(status, data, problem) {
        return !problem && status === 200 && data !== null && typeof data === "object"
                && typeof data.active === "boolean" && KyPlanRules.hasSubscriptionMember(data)
    }

    // Reads the entitlement; callback (outcome) with "applied", "failed",
    // "expired" or "dropped". Strict, a reply without a boolean "active" or
    // a "subscription" member fails instead of being applied.
    function kyReadEntitlement(strict, callback) {
        kyEntitlementEpoch += 1
        const epoch = kyEntitlementEpoch
        const token = account.kyToken
        account.kyRequest("GET", "/api/entitlement", null, function(status, data, problem, date) {
            if (token !== account.kyToken || epoch !== kyEntitlementEpoch) {
                callback("dropped")
                return
            }
            if (status === 401) {
                account.kyExpireLogin()
                callback("expired")
                return
            }
            if (problem || status !== 200 || (strict && !kyEntitlementReplyValid(status, data, problem))) {
                kyMarkStale(KyPlanRules.texts.staleReply)
                callback("failed")
                return
            }
            kyApplyPlan(data, date)
            callback("applied")
        }, "account")
    }

    function kyLoadAccount(force) {
        if (!kyPlanReadAllowed())
            return
        if (force !== true && kyPlanLoaded && !kyPlanStale
                && clock.bootMs() - kyPlanFetchedAt < KyPlanRules.planReuseMs)
            return
        kyPlanBusy = true
        kyReadEntitlement(false, function(outcome) {
            kyPlanBusy = false
        })
    }

    // ---- The catalogue ----

    function kyValidateCatalog(reply) {
        return KyPlanRules.validateCatalog(reply)
    }

    function kyCatalogueFailureText() {
        return kyLanguage() === "en" ? KyPlanRules.english.catalogueFailed
                                     : "暂时未能读取最新价格，可以到官网查看套餐。"
    }

    function kyLoadCatalog(force) {
        if (!account.kyAuthenticated || kyCatalogBusy || account.kyEndAction.length > 0)
            return
        if (force !== true && kyCatalogFetchedAt > 0
                && clock.bootMs() - kyCatalogFetchedAt < KyPlanRules.catalogueReuseMs)
            return
        kyReadCatalog(function(ok) {
            if (!ok)
                kyCatalogError = kyCatalogueFailureText()
        })
    }

    // callback (ok) unless a newer read superseded this one.
    function kyReadCatalog(callback) {
        kyCatalogEpoch += 1
        const epoch = kyCatalogEpoch
        kyCatalogBusy = true
        account.kyRequest("GET", "/api/website/plans", null, function(status, data, problem) {
            if (epoch !== kyCatalogEpoch)
                return
            kyCatalogBusy = false
            const checked = !problem && status === 200 ? KyPlanRules.validateCatalog(data) : { ok: false }
            if (checked.ok) {
                kyCatalog = checked.plans
                kyCatalogEnabled = checked.enabled
                kyCatalogFetchedAt = clock.bootMs()
                kyCatalogError = ""
            }
            callback(checked.ok)
        }, "account")
    }

    // The button of one catalogue card: its text and whether it acts.
    function kyCardButtonText(code) {
        if (kyPlanIsCurrent(code))
            return KyPlanRules.english.currentPlan
        if (kyPlanTierBlocked(code))
            return KyPlanRules.english.unavailable
        if (kyBillingBusy && kyBillingPlan === code)
            return KyPlanRules.english.opening
        return KyPlanRules.english.subscribe
    }

    function kyCardBuyable(code) {
        return !kyPlanTierBlocked(code) && kyCatalogEnabled && !kyBillingBusy && !kyRefreshBusy && kyPlanLoaded
                && !kyPlanStale && !connection.isConnectionInProgress && account.kyPhase === "idle"
    }

    // ---- Explicit refresh of prices and subscription ----

    function kyRefreshPlansAndSubscription() {
        if (!account.kyAuthenticated || account.kyDeletionPending || account.kyEndAction.length > 0
                || kyRefreshBusy)
            return
        kyRefreshGeneration += 1
        const generation = kyRefreshGeneration
        const session = account.kySession
        kyRefreshBusy = true
        kyPlanBusy = false
        kyRefreshStatus = KyPlanRules.english.refreshing
        kyRefreshStarted()
        let pending = 2
        let failed = false
        function finish(ok) {
            if (generation !== kyRefreshGeneration || session !== account.kySession)
                return
            failed = failed || !ok
            pending -= 1
            if (pending > 0)
                return
            kyRefreshBusy = false
            kyRefreshStatus = failed ? KyPlanRules.english.refreshIncomplete : KyPlanRules.english.refreshed
        }
        kyReadCatalog(function(ok) {
            if (!ok) {
                kyCatalogEnabled = false
                kyCatalogError = KyPlanRules.english.pricesFailed
            }
            finish(ok)
        })
        kyReadEntitlement(true, function(outcome) {
            if (outcome === "expired")
                return
            finish(outcome === "applied" && !kyPlanStale && kyDescribe(kyNow).state !== "error")
        })
    }

    // ---- The current-plan dialog ----

    function kyOpenOrders() {
        if (!account.kyAuthenticated || account.kyDeletionPending || account.kyEndAction.length > 0)
            return
        kyOrdersGeneration += 1
        const generation = kyOrdersGeneration
        kyOrdersOpen = true
        kyOrdersBusy = true
        kyOrdersVerified = false
        kyOrdersStatus = KyPlanRules.english.ordersLoading
        kyEntitlementEpoch += 1
        const epoch = kyEntitlementEpoch
        account.kyRequest("GET", "/api/entitlement", null, function(status, data, problem, date) {
            if (generation !== kyOrdersGeneration || !kyOrdersOpen)
                return
            kyOrdersBusy = false
            if (status === 401) {
                kyCloseOrders()
                account.kyExpireLogin()
                return
            }
            if (!kyEntitlementReplyValid(status, data, problem)) {
                kyOrdersStatus = KyPlanRules.english.ordersInvalid
                return
            }
            if (epoch === kyEntitlementEpoch)
                kyApplyPlan(data, date)
            const view = kyDescribe(kyNow)
            const months = kySubscription !== null ? KyPlanRules.vipMonths(kySubscription.plan) : 0
            if (kyPlanStale || view.state === "error" || (view.state === "active" && months === 0)) {
                kyOrdersStatus = KyPlanRules.english.ordersUnverified
                return
            }
            kyOrdersVerified = true
            kyOrdersStatus = kyOrdersText()
        }, "account")
    }

    // The verified dialog's text in the window's language.
    function kyOrdersText() {
        if (kyPlanStale)
            return KyPlanRules.english.ordersStale
        const months = kyCurrentVipMonths()
        if (months === 0)
            return KyPlanRules.english.ordersNone
        const view = kyDescribe(kyNow)
        const until = view.expiry.length > 0
                ? kyTr(KyPlanRules.english.ordersValid) + view.expiry + kyTr(KyPlanRules.english.ordersLocal)
                : kyTr(KyPlanRules.texts.unlimited)
        return kyTr(KyPlanRules.english.ordersPlan) + kyPlanName(kySubscription.plan) + "\n\n" + until
    }

    function kyCloseOrders() {
        kyOrdersGeneration += 1
        kyOrdersOpen = false
        kyOrdersBusy = false
    }

    // ---- The web site ----

    function kyWebsiteUrl(page) {
        return KyPlanRules.websiteUrl(account.websiteOrigin, page, kyLanguage())
    }

    function kyOpenExternally(address) {
        return address.length > 0 && Qt.openUrlExternally(address)
    }

    function kyOpenOfficialWebsite() {
        const address = kyWebsiteUrl("")
        if (!account.kyAuthenticated) {
            if (!kyOpenExternally(address))
                account.kySetError(KyPlanRules.english.websiteFailed)
            return
        }
        if (kyWebsiteBusy)
            return
        kyWebsiteGeneration += 1
        const generation = kyWebsiteGeneration
        const language = kyLanguage()
        kyWebsiteBusy = true
        account.kyRequest("POST", "/api/website/desktop-open", { intent: "website", locale: language },
                          function(status, data, problem) {
            if (generation !== kyWebsiteGeneration)
                return
            kyWebsiteBusy = false
            if (status === 401) {
                account.kyExpireLogin()
                return
            }
            const target = problem ? "" : KyPlanRules.websiteOpenAddress(status, data, address, language)
            if (!kyOpenExternally(target))
                account.kySetError(KyPlanRules.english.websiteFailed)
        }, "account")
    }

    // Leaving settings or changing the language drops a pending open.
    function kyCancelWebsiteOpen() {
        kyWebsiteGeneration += 1
        kyWebsiteBusy = false
    }

    // ---- Sign-out ----

    function kyClear() {
        kyEntitlementEpoch += 1
        kyCatalogEpoch += 1
        kyRefreshGeneration += 1
        kyCloseOrders()
        kyCancelWebsiteOpen()
        kySubscription = null
        kyPlanLoaded = false
        kyPlanStale = false
        kyPlanError = ""
        kyPlanFetchedAt = 0
        kyPlanBusy = false
        kyAccount = ""
        kyDeviceCount = 0
        kyDeviceLimit = 0
        kyCatalog = []
        kyCatalogEnabled = false
        kyCatalogError = ""
        kyCatalogBusy = false
        kyCatalogFetchedAt = 0
        kyRefreshBusy = false
        kyRefreshStatus = ""
        kyRefreshView()
    }
}
