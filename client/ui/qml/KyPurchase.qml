import QtQuick
import "lib/KyPlanRules.js" as KyPlanRules

// Buying a plan inside the window: every purchase checks the account afresh
// and takes its own one-use ticket, opens the embedded checkout (adopting a
// page prepared ahead when it matches), and once the user comes back reads
// the plan until the new one shows. The public billing page is prepared
// whenever the surface settles, and discarded whenever what it was made for
// changes: the preparation scope only rises.
QtObject {
    id: purchase

    // What the window hands over.
    property var account: null
    property var plans: null
    // The item the embedded checkout is kept over.
    property var checkoutHost: null
    // Whether the window is shown, and the application in the foreground.
    property bool kyWindowVisible: true
    property bool kyForeground: true

    readonly property var shell: account ? account.shell : null
    readonly property var clock: account ? account.clock : null
    readonly property var connection: account ? account.connection : null

    readonly property int kyRetryIntervalMs: 150
    readonly property int kyRetryAttempts: 200
    readonly property int kyFirstReturnCheckMs: 5000
    readonly property int kyReturnCheckMs: 10000
    readonly property var kyPreparationPages: ["home", "plan", "settings"]

    property real kyPreparationScope: 1
    // The scope of a preparation queued for the next turn; 0 when none.
    property real kyQueuedScope: 0
    property int kyBillingGeneration: 0
    property int kyInlineGeneration: 0
    // The purchase being started or shown: its plan and address.
    property string kyBillingCode: ""
    property string kyCheckoutAddress: ""
    // After the checkout opened: the entitlement it must change, and the checks.
    property bool kyReturnAwaited: false
    property string kyBaselineIdentity: ""
    property int kyReturnChecksLeft: 0
    property int kyReturnTimer: 0
    property int kyRetryTimer: 0
    property string kyLastPage: ""

    // Why no checkout can open on this machine; empty when one can. The buy
    // buttons stay off meanwhile. Asking loads the browser runtime, so it is
    // asked where the buy buttons are, on the plan page, and never while the
    // window starts.
    readonly property string kyCheckoutBlocked: connection && kyPage() === "plan" ? kyCheckoutBlockedText() : ""

    // The plan page's line about a purchase in progress, or why none can start.
    readonly property string kyBillingStatus: kyReturnAwaited ? KyPlanRules.english.awaitingReturn
                                            : kyReturnChecksLeft > 0 ? KyPlanRules.english.syncing
                                            : kyCheckoutBlocked

    // The checkout page shows this state ("loading" or "error").
    signal kyCheckoutStateRequested(string state)

    function kyTr(text) {
        return account.kyTr(text)
    }

    function kyLanguage() {
        return shell ? String(shell.kyLanguage) : "en"
    }

    function kyPage() {
        return shell ? String(shell.kyPage) : ""
    }

    function kyShowPage(page) {
        if (shell && typeof shell.kyOpenPage === "function")
            shell.kyOpenPage(page)
        else if (shell)
            shell.kyPage = page
    }

    function kyBusy() {
        return plans.kyBillingBusy || plans.kyRefreshBusy || connection.isConnectionInProgress
                || account.kyEndAction.length > 0 || account.kyPhase !== "idle"
    }

    // ---- The purchase ----

    function kyCheckoutBlockedText() {
        return KyPlanRules.checkoutBlockedText(String(connection.kyCheckoutEnvironmentStatus()))
    }

    function kyOpenBilling(code) {
        if (plans.kyBillingBusy || plans.kyRefreshBusy || account.kyEndAction.length > 0
                || connection.isConnectionInProgress)
            return
        if (!account.kyAuthenticated) {
            account.kySetError(kyTr(KyPlanRules.english.signInToSubscribe))
            return
        }
        if (typeof code !== "string" || !Object.prototype.hasOwnProperty.call(KyPlanRules.catalogueCodes, code)
                || plans.kyPlanTierBlocked(code))
            return
        // Asked before any request: the hand-off ticket is spent by its
        // request, and only a checkout that can open may use it.
        const blocked = kyCheckoutBlockedText()
        if (blocked.length > 0) {
            account.kySetError(kyTr(blocked))
            return
        }
        kyBillingGeneration += 1
        const generation = kyBillingGeneration
        plans.kyEntitlementEpoch += 1
        const epoch = plans.kyEntitlementEpoch
        const scope = kyPreparationScope
        const token = account.kyToken
        const serial = connection.kyUiTimingBegin()
        connection.kyUiTimingMark(serial, 1)
        connection.kyUiTimingMark(serial, 2)
        plans.kyBillingBusy = true
        plans.kyBillingPlan = code
        kyBillingCode = code
        let entitlementPassed = false
        let ticket = ""
        let ended = false

        function current() {
            return !ended && generation === kyBillingGeneration && token === account.kyToken
        }
        function end() {
            ended = true
            plans.kyBillingBusy = false
            plans.kyBillingPlan = ""
        }
        function fail(text) {
            connection.kyUiTimingMark(serial, 10)
            end()
            account.kySetError(kyTr(text))
        }
        function expire() {
            connection.kyUiTimingMark(serial, 10)
            end()
            account.kyExpireLogin()
        }
        function proceed() {
            if (!entitlementPassed || ticket.length === 0)
                return
            if (scope !== kyPreparationScope) {
                fail(KyPlanRules.english.checkoutFailed)
                return
            }
            const address = KyPlanRules.billingAddress(account.websiteOrigin, code, kyLanguage(), ticket)
            kyBaselineIdentity = KyPlanRules.entitlementIdentity(plans.kySubscription)
            kyReturnAwaited = true
            connection.kyUiTimingMark(serial, 5)
            if (!kyStartInlineCheckout(address, scope)) {
                kyReturnAwaited = false
                fail(KyPlanRules.english.checkoutFailed)
                return
            }
            end()
        }

        account.kyRequest("GET", "/api/entitlement", null, function(status, data, problem, date) {
            if (!current())
                return
            if (status === 401) {
                expire()
                return
            }
            if (epoch !== plans.kyEntitlementEpoch || !plans.kyEntitlementReplyValid(status, data, problem)) {
                fail(KyPlanRules.english.verifyFailed)
                return
            }
            plans.kyApplyPlan(data, date)
            const view = plans.kyDescribe(plans.kyNow)
            const months = plans.kySubscription !== null ? KyPlanRules.vipMonths(plans.kySubscription.plan) : 0
            if (plans.kyPlanStale || view.state === "error" || (view.state === "active" && months === 0)) {
                fail(KyPlanRules.english.verifyFailed)
                return
            }
            // Bought meanwhile elsewhere: nothing to do.
            if (plans.kyPlanTierBlocked(code)) {
                end()
                return
            }
            connection.kyUiTimingMark(serial, 3)
            entitlementPassed = true
            proceed()
        }, "account")

        account.kyRequest("POST", "/api/website/desktop-handoff", {}, function(status, data, problem) {
            if (!current())
                return
            if (status === 401) {
                expire()
                return
            }
            const given = problem ? "" : KyPlanRules.handoffTicket(status, data)
            if (given.length === 0) {
                fail(KyPlanRules.english.handoffFailed)
                return
            }
            connection.kyUiTimingMark(serial, 4)
            ticket = given
            proceed()
        }, "account")
    }

    // ---- The checkout inside the window ----

    function kyStartInlineCheckout(address, scope) {
        if (kyPage() !== "plan" || !account.kyAuthenticated || scope !== kyPreparationScope)
            return false
        kyInlineGeneration += 1
        const generation = kyInlineGeneration
        kyCheckoutAddress = address
        kyCheckoutStateRequested("loading")
        kyShowPage("checkout")
        clock.after(0, function() {
            if (generation !== kyInlineGeneration || kyPage() !== "checkout")
                return
            if (scope !== kyPreparationScope) {
                kyShowPage("plan")
                return
            }
            if (!connection.kyOpenSecureCheckout(address, checkoutHost, scope)) {
                kyCheckoutStateRequested("error")
                return
            }
            if (checkoutHost && typeof checkoutHost.forceActiveFocus === "function")
                checkoutHost.forceActiveFocus()
        })
        return true
    }

    function kyCloseInlineCheckout() {
        kyInlineGeneration += 1
        connection.kyCloseSecureCheckout()
        if (kyPage() === "checkout")
            kyShowPage("plan")
        else if (kyReturnAwaited)
            kyRefreshAfterForeground()
    }

    // Closes the failed checkout and starts the same purchase again as soon
    // as nothing else runs.
    function kyRetryInlineCheckout() {
        const code = kyBillingCode
        kyCloseInlineCheckout()
        kyStopRetry()
        let attempts = 0
        kyRetryTimer = clock.every(kyRetryIntervalMs, function() {
            attempts += 1
            if (!kyBusy()) {
                kyStopRetry()
                kyOpenBilling(code)
            } else if (attempts >= kyRetryAttempts) {
                kyStopRetry()
            }
        })
    }

    function kyStopRetry() {
        if (kyRetryTimer !== 0 && clock)
            clock.cancel(kyRetryTimer)
        kyRetryTimer = 0
    }

    // ---- Back from the checkout ----

    function kyRefreshAfterForeground() {
        if (!account.kyAuthenticated || account.kyDeletionPending || kyPage() === "checkout")
            return
        if (!kyReturnAwaited) {
            plans.kyLoadAccount(false)
            return
        }
        kyReturnAwaited = false
        kyReturnChecksLeft = 2
        plans.kyLoadAccount(true)
        kyScheduleReturnCheck(kyFirstReturnCheckMs)
    }

    function kyScheduleReturnCheck(ms) {
        kyCancelReturnCheck()
        kyReturnTimer = clock.after(ms, kyPollBillingEntitlement)
    }

    function kyCancelReturnCheck() {
        if (kyReturnTimer !== 0 && clock)
            clock.cancel(kyReturnTimer)
        kyReturnTimer = 0
    }

    function kyPollBillingEntitlement() {
        kyReturnTimer = 0
        if (kyReturnChecksLeft <= 0)
            return
        if (!kyForeground) {
            kyScheduleReturnCheck(kyReturnCheckMs)
            return
        }
        kyReturnChecksLeft -= 1
        plans.kyLoadAccount(true)
        if (kyReturnChecksLeft > 0)
            kyScheduleReturnCheck(kyReturnCheckMs)
    }

    function kyEndReturnChecks() {
        kyReturnAwaited = false
        kyReturnChecksLeft = 0
        kyCancelReturnCheck()
    }

    // ---- The prepared checkout ----

    function kyQueuePublicCheckoutPreparation() {
        const scope = kyPreparationScope
        if (kyQueuedScope === scope)
            return
        kyQueuedScope = scope
        clock.after(0, function() {
            if (kyQueuedScope === scope)
                kyQueuedScope = 0
            if (scope !== kyPreparationScope || !account.kyAuthenticated || !kyWindowVisible || kyBusy()
                    || kyPreparationPages.indexOf(kyPage()) < 0)
                return
            connection.kyPreparePublicCheckout(checkoutHost, kyLanguage(), scope)
        })
    }

    function kyDiscardPreparedCheckout() {
        kyPreparationScope += 1
        connection.kyDiscardPreparedCheckout()
    }

    function kyPreparedStateChanged() {
        kyDiscardPreparedCheckout()
        kyQueuePublicCheckoutPreparation()
    }

    property Connections kyAccountWatch: Connections {
        target: purchase.account
        ignoreUnknownSignals: true
        function onKyAuthenticatedChanged() {
            purchase.kyEndReturnChecks()
            purchase.kyStopRetry()
            if (!purchase.account.kyAuthenticated) {
                purchase.kyInlineGeneration += 1
                purchase.connection.kyCloseSecureCheckout()
            }
            purchase.kyPreparedStateChanged()
        }
        function onKyTokenChanged() { purchase.kyPreparedStateChanged() }
        function onKyPhaseChanged() { purchase.kyQueuePublicCheckoutPreparation() }
    }

    property Connections kyConnectionWatch: Connections {
        target: purchase.connection
        ignoreUnknownSignals: true
        function onConnectionStateChanged() { purchase.kyPreparedStateChanged() }
        function onKySecureCheckoutClosed() { purchase.kyRefreshAfterForeground() }
    }

    property Connections kyPlansWatch: Connections {
        target: purchase.plans
        ignoreUnknownSignals: true
        function onKyEntitlementApplied(identity) {
            if (purchase.kyReturnChecksLeft > 0 && identity !== purchase.kyBaselineIdentity)
                purchase.kyEndReturnChecks()
        }
        function onKyRefreshStarted() { purchase.kyEndReturnChecks() }
        function onKyBillingBusyChanged() { purchase.kyQueuePublicCheckoutPreparation() }
        function onKyRefreshBusyChanged() { purchase.kyQueuePublicCheckoutPreparation() }
    }

    property Connections kyShellWatch: Connections {
        target: purchase.shell
        ignoreUnknownSignals: true
        function onKyPageChanged() {
            const page = purchase.kyPage()
            const left = purchase.kyLastPage
            purchase.kyLastPage = page
            if (purchase.kyPreparationPages.indexOf(page) >= 0)
                purchase.kyQueuePublicCheckoutPreparation()
            else if (page !== "checkout")
                purchase.kyDiscardPreparedCheckout()
            if (left === "checkout" && page !== "checkout" && purchase.kyReturnAwaited)
                purchase.kyRefreshAfterForeground()
        }
        function onKyLanguageChanged() { purchase.kyPreparedStateChanged() }
    }

    onKyWindowVisibleChanged: {
        if (kyWindowVisible)
            kyQueuePublicCheckoutPreparation()
        else
            kyDiscardPreparedCheckout()
    }
    onKyForegroundChanged: if (kyForeground) kyRefreshAfterForeground()
    Component.onCompleted: kyLastPage = kyPage()
    Component.onDestruction: {
        kyCancelReturnCheck()
        kyStopRetry()
    }
}
