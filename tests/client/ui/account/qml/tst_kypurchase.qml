import QtQuick
import QtTest
import "../support"

// Buying a plan in the window: the entitlement check and the hand-off go out
// together and the checkout opens only when both pass; the address carries
// the ticket in its fragment alone; the return checks, the retry and the
// prepared checkout follow the window, on the manual clock.
AccountTestRoot {
    id: root

    readonly property var plansComponent: Qt.createComponent("qrc:/ui/qml/KyPlans.qml")
    readonly property var purchaseComponent: Qt.createComponent("qrc:/ui/qml/KyPurchase.qml")
    readonly property string goodTicket: "A".repeat(40) + "_-9"

    function entitlement(plan) {
        const sub = plan === null ? null : { plan: plan, status: "active", starts_at: null,
                                             expires_at: new Date(Date.now() + 86400000 * 30).toISOString(),
                                             max_devices: 5 }
        return { active: sub !== null, subscription: sub, active_devices: 1 }
    }

    function handoff(extra) {
        const value = { ticket: goodTicket, expires_in: 90 }
        for (const key in extra)
            value[key] = extra[key]
        return value
    }

    // A signed-in purchase flow on the plan page, with the plan read once.
    function makePurchase(testCase, plan) {
        const account = signedIn(testCase, { email: "someone@example.org" })
        account.clock.wall = Date.now()
        const plans = testCase.createTemporaryObject(plansComponent, testCase, { account: account })
        plans.kyApplyPlan(entitlement(plan === undefined ? null : plan), "")
        const purchase = testCase.createTemporaryObject(purchaseComponent, testCase,
                                                        { account: account, plans: plans })
        testCase.verify(purchase, purchaseComponent.errorString())
        shell.kyLanguage = "en"
        shell.kyPage = "plan"
        mocks.connection.calls = []
        return purchase
    }

    function scriptChecks(entitlementReply, handoffReply) {
        BackendStubs.script("api", "GET", "/api/entitlement", entitlementReply)
        BackendStubs.script("website", "POST", "/api/website/desktop-handoff", handoffReply)
    }

    function calls(prefix) {
        return mocks.connection.calls.filter(function(call) { return call.indexOf(prefix) === 0 })
    }

    function marks() {
        return calls("kyUiTimingMark").map(function(call) { return Number(call.split(" ")[2]) })
    }

    TestCase {
        id: buying
        name: "Purchase"
        when: windowShown

        function init() { root.prepare(buying) }

        function test_bothChecksThenTheCheckout() {
            const purchase = root.makePurchase(buying)
            root.scriptChecks(root.reply(root.entitlement(null)), root.reply(root.handoff()))
            purchase.kyOpenBilling("ky_12m")
            verify(purchase.plans.kyBillingBusy)
            compare(purchase.plans.kyCardButtonText("ky_12m"), "Opening…")
            compare(root.marks(), [1, 2])
            root.settle(buying, purchase.account)
            compare(root.requests("GET", "/api/entitlement").length, 1)
            const handoffs = BackendStubs.requests("website")
            compare(handoffs.length, 1)
            compare(handoffs[0].path, "/api/website/desktop-handoff")
            compare(JSON.parse(handoffs[0].body), {})
            compare(shell.kyPage, "checkout")
            const address = BackendStubs.websiteOrigin + "/billing/?plan=ky_12m&ky_locale=en&ky_surface=client"
                    + "#ky_handoff=" + root.goodTicket
            compare(root.calls("kyOpenSecureCheckout"), ["kyOpenSecureCheckout " + address + " 1"])
            verify(address.split("#")[0].indexOf(root.goodTicket) < 0)
            verify(address.indexOf("tok-1") < 0)
            compare(root.marks().slice(0, 2), [1, 2])
            compare(root.marks().slice(2, 4).sort(), [3, 4])
            compare(root.marks()[4], 5)
            verify(!purchase.plans.kyBillingBusy)
            verify(purchase.kyReturnAwaited)
            compare(shell.kyError, "")
        }

        function test_nothingOpensUnlessBothPass_data() {
            const verifyFailed = "Could not verify your subscription. Please retry."
            const handoffFailed = "Could not open your subscription. Please retry."
            return [
                { tag: "ticket of 42", handoff: root.reply(root.handoff({ ticket: "A".repeat(42) })),
                  error: handoffFailed },
                { tag: "ticket with a dot", handoff: root.reply(root.handoff({ ticket: "A".repeat(42) + "." })),
                  error: handoffFailed },
                { tag: "expires_in 60", handoff: root.reply(root.handoff({ expires_in: 60 })), error: handoffFailed },
                { tag: "hand-off 500", handoff: root.reply(root.handoff(), 500), error: handoffFailed },
                { tag: "entitlement 500", entitlement: root.reply({}, 500), error: verifyFailed },
                { tag: "entitlement without active", entitlement: root.reply({ subscription: null }),
                  error: verifyFailed },
                { tag: "plan without months", entitlement: root.reply(root.entitlement("ky_2m")),
                  error: verifyFailed },
                { tag: "tier-blocked meanwhile", entitlement: root.reply(root.entitlement("ky_24m_web")), error: "" },
                { tag: "scope changed", changeScope: true, error: "Could not open in-app payment. Please retry." }
            ]
        }

        function test_nothingOpensUnlessBothPass(row) {
            const purchase = root.makePurchase(buying)
            root.scriptChecks(row.entitlement || root.reply(root.entitlement(null)),
                              row.handoff || root.reply(root.handoff()))
            purchase.kyOpenBilling("ky_12m")
            if (row.changeScope)
                purchase.kyDiscardPreparedCheckout()
            root.settle(buying, purchase.account)
            mocks.clock.advance(0)
            compare(root.calls("kyOpenSecureCheckout"), [])
            compare(shell.kyPage, "plan")
            compare(shell.kyError, row.error)
            verify(!purchase.plans.kyBillingBusy)
            verify(!purchase.kyReturnAwaited)
            compare(root.marks().indexOf(10) >= 0, row.error.length > 0)
        }

        // Without a checkout runtime no request goes out: the one-use
        // hand-off ticket is not spent, and the buy buttons stay off.
        function test_blockedCheckoutEnvironment_data() {
            return [
                { tag: "runtime missing", environment: "runtime-missing",
                  error: "In-app payment needs the embedded browser runtime, which is not installed. "
                         + "Please subscribe on our website." },
                { tag: "unsupported host", environment: "unsupported-host",
                  error: "In-app payment is not available in this session. Please subscribe on our website." },
                { tag: "unknown answer", environment: "",
                  error: "In-app payment needs the embedded browser runtime, which is not installed. "
                         + "Please subscribe on our website." }
            ]
        }

        function test_blockedCheckoutEnvironment(row) {
            mocks.connection.answers.kyCheckoutEnvironmentStatus = row.environment
            const purchase = root.makePurchase(buying)
            root.scriptChecks(root.reply(root.entitlement(null)), root.reply(root.handoff()))
            compare(purchase.kyCheckoutBlocked, row.error)
            compare(purchase.kyBillingStatus, row.error)
            purchase.kyOpenBilling("ky_12m")
            root.settle(buying, purchase.account)
            mocks.clock.advance(0)
            compare(root.requests().length + BackendStubs.requests("website").length, 0)
            compare(root.calls("kyOpenSecureCheckout"), [])
            compare(shell.kyError, row.error)
            verify(!purchase.plans.kyBillingBusy)
            delete mocks.connection.answers.kyCheckoutEnvironmentStatus
        }

        // Asking loads the browser runtime: the window's start does not ask,
        // the plan page with its buy buttons does.
        function test_environmentAskedOnThePlanPageOnly() {
            shell.kyPage = "home"
            const account = root.signedIn(buying, { email: "someone@example.org" })
            const plans = buying.createTemporaryObject(root.plansComponent, buying, { account: account })
            mocks.connection.checkoutEnvironmentAsks.count = 0
            const purchase = buying.createTemporaryObject(root.purchaseComponent, buying,
                                                          { account: account, plans: plans })
            verify(purchase, root.purchaseComponent.errorString())
            compare(purchase.kyCheckoutBlocked, "")
            compare(mocks.connection.checkoutEnvironmentAsks.count, 0)
            mocks.connection.answers.kyCheckoutEnvironmentStatus = "runtime-missing"
            shell.kyPage = "plan"
            verify(purchase.kyCheckoutBlocked.length > 0)
            verify(mocks.connection.checkoutEnvironmentAsks.count > 0)
            delete mocks.connection.answers.kyCheckoutEnvironmentStatus
        }

        function test_refusedStarts() {
            const purchase = root.makePurchase(buying, "ky_12m")
            purchase.kyOpenBilling("ky_6m") // tier-blocked
            purchase.kyOpenBilling("ky_5m") // unknown
            purchase.kyOpenBilling("toString")
            mocks.connection.isConnectionInProgress = true
            purchase.kyOpenBilling("ky_24m_web")
            mocks.connection.isConnectionInProgress = false
            mocks.clock.advance(0)
            compare(root.requests().length + BackendStubs.requests("website").length, 0)
            purchase.account.kyToken = ""
            purchase.kyOpenBilling("ky_24m_web")
            compare(shell.kyError, "Sign in to subscribe.")
        }

        function test_unauthorisedExpires() {
            const purchase = root.makePurchase(buying)
            root.scriptChecks(root.reply(root.entitlement(null)), root.reply({}, 401))
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}, 401))
            purchase.kyOpenBilling("ky_12m")
            root.settle(buying, purchase.account)
            mocks.clock.advance(0)
            root.settle(buying, purchase.account)
            verify(!purchase.account.kyAuthenticated)
            verify(root.marks().indexOf(10) >= 0)
            compare(root.calls("kyOpenSecureCheckout"), [])
        }

        function test_refusedCheckoutShowsTheError() {
            const purchase = root.makePurchase(buying)
            let states = []
            purchase.kyCheckoutStateRequested.connect(function(state) { states.push(state) })
            mocks.connection.answers.kyOpenSecureCheckout = false
            root.scriptChecks(root.reply(root.entitlement(null)), root.reply(root.handoff()))
            purchase.kyOpenBilling("ky_12m")
            root.settle(buying, purchase.account)
            mocks.clock.advance(0)
            compare(states, ["loading", "error"])
            compare(shell.kyPage, "checkout")
        }
    }

    TestCase {
        id: returning
        name: "ReturnChecks"
        when: windowShown

        function init() { root.prepare(returning) }

        function reads() {
            return root.requests("GET", "/api/entitlement").length
        }

        // Opened, then back from the checkout page.
        function openedAndBack(purchase) {
            root.scriptChecks(root.reply(root.entitlement(null)), root.reply(root.handoff()))
            purchase.kyOpenBilling("ky_12m")
            root.settle(returning, purchase.account)
            mocks.clock.advance(0)
            BackendStubs.reset()
            compare(purchase.kyBillingStatus, "Subscription page opened. Return here to sync.")
        }

        // A read is done once its reply was applied.
        function readsDone(purchase, count) {
            tryVerify(function() { return reads() === count }, 15000)
            tryCompare(purchase.plans, "kyPlanBusy", false, 15000)
        }

        function test_nowAfterFiveThenEveryTen() {
            const purchase = root.makePurchase(returning)
            openedAndBack(purchase)
            BackendStubs.script("api", "GET", "/api/entitlement", root.reply(root.entitlement(null)))
            shell.kyPage = "plan"
            compare(purchase.kyBillingStatus, "Syncing your subscription…")
            readsDone(purchase, 1)
            mocks.clock.advance(4999)
            compare(reads(), 1)
            mocks.clock.advance(1)
            readsDone(purchase, 2)
            // In the background a check only reschedules itself.
            purchase.kyForeground = false
            mocks.clock.advance(10000)
            wait(50)
            compare(reads(), 2)
            purchase.kyForeground = true
            readsDone(purchase, 2)
            mocks.clock.advance(10000)
            readsDone(purchase, 3)
            compare(purchase.kyBillingStatus, "")
            mocks.clock.advance(60000)
            wait(50)
            compare(reads(), 3)
        }

        function test_aChangedEntitlementEndsTheChecks() {
            const purchase = root.makePurchase(returning)
            openedAndBack(purchase)
            BackendStubs.script("api", "GET", "/api/entitlement", root.reply(root.entitlement("ky_12m")))
            shell.kyPage = "plan"
            readsDone(purchase, 1)
            tryCompare(purchase, "kyReturnChecksLeft", 0)
            mocks.clock.advance(30000)
            wait(50)
            compare(reads(), 1)
        }

        function test_refreshOrSignOutEndsTheWait_data() {
            return [
                { tag: "explicit refresh", end: function(p) { p.plans.kyRefreshPlansAndSubscription() } },
                { tag: "sign-out", end: function(p) { p.account.kyToken = "" }, closes: true }
            ]
        }

        function test_refreshOrSignOutEndsTheWait(row) {
            const purchase = root.makePurchase(returning)
            openedAndBack(purchase)
            verify(purchase.kyReturnAwaited)
            mocks.connection.calls = []
            row.end(purchase)
            verify(!purchase.kyReturnAwaited)
            compare(purchase.kyReturnChecksLeft, 0)
            compare(root.calls("kyCloseSecureCheckout").length, row.closes ? 1 : 0)
            root.settle(returning, purchase.account)
        }

        // The retry tries every 150 ms, at most 200 times, while anything runs.
        function test_retry() {
            const purchase = root.makePurchase(returning)
            openedAndBack(purchase)
            shell.kyPage = "checkout"
            mocks.connection.isConnectionInProgress = true
            purchase.kyRetryInlineCheckout()
            compare(shell.kyPage, "plan")
            verify(root.calls("kyCloseSecureCheckout").length > 0)
            mocks.clock.advance(149)
            mocks.clock.advance(150 * 199)
            verify(purchase.kyRetryTimer !== 0)
            mocks.clock.advance(150)
            compare(purchase.kyRetryTimer, 0)
            compare(purchase.account.kyRequests.filter(function(r) { return r.path === "/api/website/desktop-handoff" }).length, 0)

            mocks.connection.isConnectionInProgress = false
            purchase.plans.kyBillingBusy = true
            root.scriptChecks(root.reply(root.entitlement(null)), root.reply(root.handoff()))
            purchase.kyRetryInlineCheckout()
            mocks.clock.advance(300)
            compare(BackendStubs.requests("website").length, 0)
            purchase.plans.kyBillingBusy = false
            mocks.clock.advance(150)
            tryVerify(function() { return BackendStubs.requests("website").length === 1 }, 15000)
        }
    }

    TestCase {
        id: preparing
        name: "Preparation"
        when: windowShown

        function init() { root.prepare(preparing) }

        function test_queuedOnSettledPages() {
            const purchase = root.makePurchase(preparing)
            shell.kyPage = "home"
            compare(root.calls("kyPreparePublicCheckout"), [])
            mocks.clock.advance(0)
            compare(root.calls("kyPreparePublicCheckout"),
                    ["kyPreparePublicCheckout en " + purchase.kyPreparationScope])
        }

        function test_discardRaisesTheScope_data() {
            return [
                { tag: "another page", change: function(p) { shell.kyPage = "routes" } },
                { tag: "language", change: function(p) { shell.kyLanguage = "de" } },
                { tag: "hidden", change: function(p) { p.kyWindowVisible = false } },
                { tag: "connection", change: function(p) { mocks.connection.connectionStateChanged() } }
            ]
        }

        function test_discardRaisesTheScope(row) {
            const purchase = root.makePurchase(preparing)
            const scope = purchase.kyPreparationScope
            purchase.kyQueuePublicCheckoutPreparation()
            row.change(purchase)
            compare(purchase.kyPreparationScope, scope + 1)
            compare(root.calls("kyDiscardPreparedCheckout").length, 1)
            mocks.clock.advance(0)
            // The call queued under the old scope is dropped.
            compare(root.calls("kyPreparePublicCheckout").filter(function(c) { return c.endsWith(" " + scope) }), [])
        }

        function test_notWhileBusyOrElsewhere() {
            const purchase = root.makePurchase(preparing)
            shell.kyPage = "checkout"
            purchase.kyQueuePublicCheckoutPreparation()
            mocks.clock.advance(0)
            compare(root.calls("kyDiscardPreparedCheckout"), []) // the checkout keeps it
            shell.kyPage = "plan"
            mocks.connection.isConnectionInProgress = true
            mocks.clock.advance(0)
            compare(root.calls("kyPreparePublicCheckout"), [])
            mocks.connection.isConnectionInProgress = false
        }
    }
}
