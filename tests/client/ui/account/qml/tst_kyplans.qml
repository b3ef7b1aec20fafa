import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyPlanRules.js" as KyPlanRules
import "qrc:/ui/qml/lib/KyLocales.js" as KyLocales
import "qrc:/ui/qml/lib/KyInformation.js" as KyInformation
import "qrc:/ui/qml/lib/KyPrivacyAnchors.js" as KyPrivacyAnchors

// The plan surface of the window's script: the plan view on the manual
// clock, applying entitlement replies, the server-corrected plan clock, the
// reads and their reuse, the price catalogue and its cards, the explicit
// refresh, the current-plan dialog and the signed-in web site, against the
// stubs of the API and the website.
AccountTestRoot {
    id: root

    readonly property var plansComponent: Qt.createComponent("qrc:/ui/qml/KyPlans.qml")
    // 2025-12-31T00:00:00Z
    readonly property real fixedNow: 1767139200000
    readonly property string goodTicket: "A".repeat(40) + "_-9"

    function iso(ms) {
        return new Date(ms).toISOString()
    }

    // A "Date" header of an instant.
    function httpDate(ms) {
        const d = new Date(ms)
        const two = function(n) { return (n < 10 ? "0" : "") + n }
        return ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"][d.getUTCDay()] + ", " + two(d.getUTCDate()) + " "
                + ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"][d.getUTCMonth()]
                + " " + d.getUTCFullYear() + " " + two(d.getUTCHours()) + ":" + two(d.getUTCMinutes()) + ":"
                + two(d.getUTCSeconds()) + " GMT"
    }

    // An instant `seconds` after the manual clock's wall time.
    function inSeconds(account, seconds) {
        return iso(account.clock.wallMs() + seconds * 1000)
    }

    // The stubs' replies carry the real "Date" header, so the plan's wall
    // clock starts at the real time.
    function makePlans(testCase, account) {
        account.clock.wall = Date.now()
        testCase.compare(plansComponent.status, Component.Ready, plansComponent.errorString())
        const plans = testCase.createTemporaryObject(plansComponent, testCase, { account: account })
        testCase.verify(plans)
        return plans
    }

    function signedInPlans(testCase) {
        const account = signedIn(testCase, { email: "someone@example.org" })
        return makePlans(testCase, account)
    }

    function subscription(plan, expiresAt, extra) {
        const value = { plan: plan, status: "active", starts_at: null, expires_at: expiresAt, max_devices: 5 }
        for (const key in extra)
            value[key] = extra[key]
        return value
    }

    function entitlement(sub, extra) {
        const value = { active: sub !== null, subscription: sub, active_devices: 2 }
        for (const key in extra)
            value[key] = extra[key]
        return value
    }

    function catalogue(plans, extra) {
        const value = { currency: "usd", website_checkout_enabled: true, plans: plans }
        for (const key in extra)
            value[key] = extra[key]
        return value
    }

    function entry(code, cents, interval, count) {
        return { code: code, amount_cents: cents, interval: interval, interval_count: count }
    }

    readonly property var fullCatalogue: catalogue([
        entry("ky_24m_web", 9900, "month", 24), entry("ky_1m", 999, "month", 1), entry("ky_3m", 2499, "month", 3),
        entry("ky_6m", 4499, "month", 6), entry("ky_12m", 7999, "year", 1)])

    TestCase {
        id: rules
        name: "PlanRules"

        function sub(expiresAt, extra) { return root.subscription("ky_12m", expiresAt, extra) }

        function test_planView_data() {
            const now = root.fixedNow
            const later = function(seconds) { return root.iso(now + seconds * 1000) }
            return [
                { tag: "unread", loaded: false, stale: false, sub: null, state: "loading", title: "正在读取套餐…" },
                { tag: "unread stale", loaded: false, stale: true, sub: null, state: "error",
                  title: "套餐读取失败，请刷新" },
                { tag: "no subscription", sub: null, state: "none", title: "暂无有效套餐" },
                { tag: "Z", sub: sub("2026-01-10T00:00:00Z"), state: "active", title: "剩余使用时间", days: "10",
                  hours: "00", minutes: "00" },
                { tag: "lower-case z", sub: sub("2026-01-10t12:30:00z"), state: "active", days: "10",
                  hours: "12", minutes: "30" },
                { tag: "+08:00", sub: sub("2026-01-02T08:00:00+08:00"), state: "active", days: "2", hours: "00" },
                { tag: "-05:30 with fraction", sub: sub("2026-01-01T00:00:00.250-05:30"), state: "active", days: "1",
                  hours: "05", minutes: "30" },
                { tag: "without zone", sub: sub("2026-01-10T00:00:00"), state: "error",
                  title: "到期时间无效，请刷新" },
                { tag: "not a date", sub: sub("tomorrow"), state: "error", title: "到期时间无效，请刷新" },
                { tag: "day 31 of a 30-day month", sub: sub("2026-04-31T00:00:00Z"), state: "error" },
                { tag: "expiry a number", sub: sub(1767139200), state: "error" },
                { tag: "expired now", sub: sub(later(0)), state: "expired", title: "套餐已到期", warning: true,
                  days: "0", hours: "00", minutes: "00" },
                { tag: "inactive", sub: sub(later(86400), { status: "paused" }), state: "inactive",
                  title: "套餐未生效" },
                { tag: "expired before inactive", sub: sub(later(-1), { status: "paused" }), state: "expired" },
                { tag: "scheduled", sub: sub(later(86400), { starts_at: later(60) }), state: "scheduled",
                  title: "套餐尚未开始" },
                { tag: "starts at the expiry", sub: sub(later(86400), { starts_at: later(86400) }), state: "error",
                  title: "套餐时间无效，请刷新" },
                { tag: "starts without zone", sub: sub(later(86400), { starts_at: "2025-12-30T00:00:00" }),
                  state: "error", title: "套餐时间无效，请刷新" },
                { tag: "started", sub: sub(later(86400), { starts_at: later(-60) }), state: "active" },
                { tag: "lifetime", sub: sub(null), state: "unlimited", title: "永久有效" },
                { tag: "lifetime scheduled", sub: sub(null, { starts_at: later(60) }), state: "scheduled" },
                { tag: "259199 s", sub: sub(later(259199)), state: "active", title: "即将到期", warning: true,
                  days: "2", hours: "23", minutes: "59" },
                { tag: "259200 s", sub: sub(later(259200)), state: "active", title: "剩余使用时间", warning: false,
                  days: "3", hours: "00", minutes: "00" },
                { tag: "59 s", sub: sub(later(59)), state: "active", title: "不足 1 分钟", warning: true,
                  minutes: "00" },
                { tag: "60 s", sub: sub(later(60)), state: "active", title: "即将到期", minutes: "01" },
                { tag: "stale keeps the view", stale: true, sub: sub(later(86400 * 5)), state: "active" }
            ]
        }

        function test_planView(row) {
            const view = KyPlanRules.describePlan(row.sub, row.loaded !== false, row.stale === true, root.fixedNow,
                                                  function(instant) { return "local " + instant })
            compare(view.state, row.state)
            compare(view.stale, row.stale === true)
            if (row.title !== undefined)
                compare(view.title, row.title)
            if (row.warning !== undefined)
                compare(view.warning, row.warning)
            for (const key of ["days", "hours", "minutes"]) {
                if (row[key] !== undefined)
                    compare(view[key], row[key], key)
            }
            if (row.sub && typeof row.sub.expires_at === "string" && view.state !== "error")
                compare(view.expiry, "local " + row.sub.expires_at)
            compare(view.countdown, view.state === "active" || view.state === "expired")
        }

        function test_vipMonths_data() {
            return [
                { tag: "ky_1m", code: "ky_1m", months: 1 }, { tag: "ky_24m_web", code: "ky_24m_web", months: 24 },
                { tag: "apple", code: "ky_6m_apple", months: 6 }, { tag: "ky_2m", code: "ky_2m", months: 0 },
                { tag: "upper case", code: "KY_1M", months: 0 }, { tag: "yearly", code: "yearly", months: 12 },
                { tag: "quarterly", code: "quarterly", months: 3 }, { tag: "number", code: 12, months: 0 },
                { tag: "inherited name", code: "toString", months: 0 }
            ]
        }

        function test_vipMonths(row) {
            compare(KyPlanRules.vipMonths(row.code), row.months)
        }

        function test_catalogue_data() {
            const base = root.fullCatalogue.plans
            const many = []
            for (let i = 0; i < 21; ++i)
                many.push(root.entry("ky_1m", 999, "month", 1))
            return [
                { tag: "valid", reply: root.fullCatalogue, ok: true },
                { tag: "ky_12m as one year", reply: root.catalogue([root.entry("ky_12m", 7999, "year", 1)]), ok: true },
                { tag: "ky_12m as twelve months", reply: root.catalogue([root.entry("ky_12m", 7999, "month", 12)]),
                  ok: true },
                { tag: "empty", reply: root.catalogue([]), ok: true },
                { tag: "21 plans", reply: root.catalogue(many), ok: false },
                { tag: "duplicate", reply: root.catalogue(base.concat([root.entry("ky_1m", 999, "month", 1)])),
                  ok: false },
                { tag: "cents 999.5", reply: root.catalogue([root.entry("ky_1m", 999.5, "month", 1)]), ok: false },
                { tag: "cents 0", reply: root.catalogue([root.entry("ky_1m", 0, "month", 1)]), ok: false },
                { tag: "cents 10000001", reply: root.catalogue([root.entry("ky_1m", 10000001, "month", 1)]),
                  ok: false },
                { tag: "cents as text", reply: root.catalogue([root.entry("ky_1m", "999", "month", 1)]), ok: false },
                { tag: "ky_3m counted 2", reply: root.catalogue([root.entry("ky_3m", 2499, "month", 2)]), ok: false },
                { tag: "weekly", reply: root.catalogue([root.entry("ky_1m", 999, "week", 1)]), ok: false },
                { tag: "eur", reply: root.catalogue(base, { currency: "eur" }), ok: false },
                { tag: "unknown code", reply: root.catalogue([root.entry("ky_2m", 999, "month", 2)]), ok: false },
                { tag: "apple code", reply: root.catalogue([root.entry("ky_1m_apple", 999, "month", 1)]), ok: false },
                { tag: "entry not an object", reply: root.catalogue([7]), ok: false },
                { tag: "plans not a list", reply: root.catalogue({ length: 1 }), ok: false },
                { tag: "null", reply: null, ok: false }
            ]
        }

        function test_catalogue(row) {
            const checked = KyPlanRules.validateCatalog(row.reply)
            compare(checked.ok, row.ok)
            if (!row.ok) {
                compare(checked.plans.length, 0)
                return
            }
            for (let i = 1; i < checked.plans.length; ++i)
                verify(checked.plans[i - 1].months < checked.plans[i].months)
            verify(checked.enabled)
        }

        function test_prices() {
            compare(KyPlanRules.priceText(999), "USD $9.99")
            compare(KyPlanRules.priceText(100000), "USD $1000.00")
            compare(KyPlanRules.priceText(5), "USD $0.05")
        }

        function test_headerTime() {
            compare(KyPlanRules.headerTime("Wed, 31 Dec 2025 00:00:00 GMT"), root.fixedNow)
            compare(KyPlanRules.headerTime(root.httpDate(root.fixedNow + 59000)), root.fixedNow + 59000)
            verify(isNaN(KyPlanRules.headerTime("")))
            verify(isNaN(KyPlanRules.headerTime("Wed, 31 Foo 2025 00:00:00 GMT")))
            verify(isNaN(KyPlanRules.headerTime("yesterday")))
        }
    }

    TestCase {
        id: applying
        name: "ApplyPlan"
        when: windowShown

        function init() { root.prepare(applying) }

        function test_apply_data() {
            return [
                { tag: "array subscription", second: { active: true, subscription: [] }, stale: true, kept: true },
                { tag: "no member", second: { active: true }, stale: true, kept: true },
                { tag: "active without subscription", second: { active: true, subscription: null }, stale: true,
                  kept: true },
                { tag: "inactive with subscription", second: { active: false, subscription: { plan: "ky_1m" } },
                  stale: true, kept: true },
                { tag: "null after an active plan", second: { active: false, subscription: null }, stale: false,
                  kept: false, state: "none" },
                { tag: "null after an expired plan", firstExpired: true,
                  second: { active: false, subscription: null }, stale: false, kept: true, state: "expired" },
                { tag: "expiry without zone", secondExpiry: "2026-02-01T00:00:00", stale: true }
            ]
        }

        function test_apply(row) {
            const account = root.makeAccount(applying, {})
            const plans = root.makePlans(applying, account)
            const first = root.subscription("ky_12m", root.inSeconds(account, row.firstExpired ? -60 : 86400 * 30))
            plans.kyApplyPlan(root.entitlement(first), "")
            verify(plans.kyPlanLoaded)
            const firstText = plans.kyAccount
            let second = row.second
            if (row.secondExpiry !== undefined)
                second = root.entitlement(root.subscription("ky_1m", row.secondExpiry))
            plans.kyApplyPlan(second, "")
            compare(plans.kyPlanStale, row.stale)
            compare(plans.kyPlanError, row.stale ? "套餐读取失败，可点击刷新" : "")
            if (row.kept !== undefined)
                compare(plans.kySubscription === first, row.kept)
            if (row.state !== undefined)
                compare(plans.kyPlanView.state, row.state)
            if (row.stale) {
                compare(plans.kyAccount, firstText)
                verify(plans.kyPlanView.stale)
            }
        }

        function test_accountTextAndDevices() {
            const account = root.makeAccount(applying, {})
            const plans = root.makePlans(applying, account)
            const expiry = root.inSeconds(account, 86400 * 10)
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_12m", expiry)), "")
            // The time left stands beside its title, never the title alone.
            compare(plans.kyAccount, KyLocales.vipPlan(12, "zh") + "\n剩余使用时间 " + plans.kyCountdownText()
                    + "\n到期时间：" + expiry)
            verify(/^\d+天\d\d小时\d\d分钟$/.test(plans.kyCountdownText()), plans.kyCountdownText())
            compare(plans.kyDevicesText(), "已登记设备：2 / 5")
            plans.kyApplyPlan({ active: true, subscription: root.subscription("gold", null, { max_devices: "5" }),
                                active_devices: -1 }, "")
            compare(plans.kyAccount, "gold · 永久有效")
            compare(plans.kyDevicesText(), "已登记设备：0 / —")
            plans.kyApplyPlan({ active: false, subscription: null, active_devices: 1 }, "")
            compare(plans.kyAccount, "暂无有效套餐")
            compare(plans.kyDeviceLimit, 0)
            shell.kyLanguage = "en"
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_1m", expiry)), "")
            compare(plans.kyAccount, "1-month VIP plan\n" + shell.kyTr("剩余使用时间") + " " + plans.kyCountdownText()
                    + shell.kyTr("\n到期时间：") + expiry)
            shell.kyLanguage = "zh"
        }

        // A change of the window's language words the plan line and the
        // countdown again, without a new read.
        function test_planWordedInTheWindowsLanguage() {
            const account = root.makeAccount(applying, {})
            const plans = root.makePlans(applying, account)
            const expiry = root.inSeconds(account, 86400 * 10 + 3600 * 5 + 60 * 7 + 30)
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_12m", expiry)), "")
            compare(plans.kyCountdownText(), "10天05小时07分钟")
            try {
                shell.kyLanguage = "ar"
                compare(plans.kyAccount, KyLocales.vipPlan(12, "ar") + "\n" + shell.kyTr("剩余使用时间")
                        + " ١٠ ي ٠٥ س ٠٧ د" + shell.kyTr("\n到期时间：") + expiry)
                // Arabic writes its numbers in Arabic-Indic digits.
                compare(plans.kyCountdownText(), "١٠ ي ٠٥ س ٠٧ د")
            } finally {
                shell.kyLanguage = "zh"
            }
            compare(plans.kyAccount, KyLocales.vipPlan(12, "zh") + "\n剩余使用时间 10天05小时07分钟\n到期时间：" + expiry)
        }

        function test_paidPlan_data() {
            return [
                { tag: "active", sub: "active", paid: true, months: 12 },
                { tag: "lifetime", sub: "lifetime", paid: true, months: 12 },
                { tag: "expired", sub: "expired", paid: false, months: 0 },
                { tag: "scheduled", sub: "scheduled", paid: false, months: 0 },
                { tag: "none", sub: "none", paid: false, months: 0 },
                { tag: "stale", sub: "active", stale: true, paid: false, months: 0 },
                { tag: "unknown code", sub: "active", plan: "gold", paid: true, months: 0 }
            ]
        }

        function test_paidPlan(row) {
            const account = root.makeAccount(applying, {})
            const plans = root.makePlans(applying, account)
            const code = row.plan || "ky_12m"
            const subs = {
                active: root.subscription(code, root.inSeconds(account, 86400)),
                lifetime: root.subscription(code, null),
                expired: root.subscription(code, root.inSeconds(account, -1)),
                scheduled: root.subscription(code, root.inSeconds(account, 86400),
                                             { starts_at: root.inSeconds(account, 60) }),
                none: null
            }
            plans.kyApplyPlan(root.entitlement(subs[row.sub]), "")
            if (row.stale)
                plans.kyApplyPlan({ active: true }, "")
            compare(plans.kyPaidPlanActive(), row.paid)
            compare(plans.kyCurrentVipMonths(), row.months)
        }

        function test_clockComesFromTheServer() {
            const account = root.makeAccount(applying, {})
            const plans = root.makePlans(applying, account)
            const clock = account.clock
            // The server runs an hour ahead of this computer.
            const server = clock.wallMs() - (clock.wallMs() % 1000) + 3600000
            const date = root.httpDate(server)
            compare(plans.kyAccessTime(), clock.wallMs())
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_1m", root.iso(server + 2 * 86400000))), date)
            verify(plans.kyServerClockKnown)
            compare(plans.kyServerOffset, server - clock.wallMs())
            compare(plans.kyAccessTime(), server + 1000)
            compare(plans.kyPlanView.days, "1")
            compare(plans.kyPlanView.hours, "23")
            compare(plans.kyPlanView.minutes, "59")
            // The wall clock set back a day neither lengthens the countdown
            // nor stops it.
            clock.wall -= 86400000
            clock.advance(60000)
            compare(plans.kyAccessTime(), server + 61000)
            compare(plans.kyPlanView.days, "1")
            compare(plans.kyPlanView.minutes, "58")
            // A later reply of the same server cannot move the clock back.
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_1m", root.iso(server + 2 * 86400000))),
                              root.httpDate(server))
            compare(plans.kyAccessTime(), server + 61000)
            // Nor can the wall clock set forward move it on.
            clock.wall += 3 * 86400000
            clock.advance(500)
            compare(plans.kyPlanView.state, "active")
        }
    }

    TestCase {
        id: reads
        name: "PlanReads"
        when: windowShown

        function init() { root.prepare(reads) }

        function entitlementReads() {
            return root.requests("GET", "/api/entitlement").length
        }

        function test_reuseAndForce() {
            const plans = root.signedInPlans(reads)
            const account = plans.account
            const expiry = root.inSeconds(account, 86400 * 10)
            BackendStubs.script("api", "GET", "/api/entitlement",
                                root.reply(root.entitlement(root.subscription("ky_3m", expiry))))
            plans.kyLoadAccount(false)
            root.settle(reads, account)
            compare(entitlementReads(), 1)
            compare(plans.kyPlanView.state, "active")
            account.clock.advance(10000)
            plans.kyLoadAccount(false)
            compare(account.kyRequests.length, 0)
            plans.kyLoadAccount(true)
            root.settle(reads, account)
            compare(entitlementReads(), 2)
            account.clock.advance(15000)
            plans.kyLoadAccount(false)
            root.settle(reads, account)
            compare(entitlementReads(), 3)
            // The header of the request carries the sign-in.
            compare(root.requests("GET", "/api/entitlement")[0].headers.authorization, "Bearer tok-1")
        }

        function test_failuresTurnStale_data() {
            return [
                { tag: "500", answer: [{ status: 500, body: "{}" }] },
                { tag: "not json", answer: [{ status: 200, body: "<html>" }] },
                { tag: "array subscription", answer: root.reply({ active: true, subscription: [1] }) }
            ]
        }

        function test_failuresTurnStale(row) {
            const plans = root.signedInPlans(reads)
            const account = plans.account
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_3m", null)), "")
            BackendStubs.script("api", "GET", "/api/entitlement", row.answer)
            plans.kyLoadAccount(true)
            root.settle(reads, account)
            verify(plans.kyPlanStale)
            compare(plans.kyPlanError, "套餐读取失败，可点击刷新")
            compare(plans.kySubscription.plan, "ky_3m")
            verify(!plans.kyPlanBusy)
        }

        function test_lateRepliesAreDropped_data() {
            return [
                { tag: "older epoch", change: function(plans) { plans.kyOpenOrders() }, expected: "ky_6m" },
                { tag: "other token", change: function(plans) { plans.account.kyToken = "tok-2" }, expected: null }
            ]
        }

        function test_lateRepliesAreDropped(row) {
            const plans = root.signedInPlans(reads)
            const account = plans.account
            BackendStubs.script("api", "GET", "/api/entitlement", [
                { status: 200, delayMs: 300, body: JSON.stringify(root.entitlement(root.subscription("ky_1m", null))) },
                { status: 200, body: JSON.stringify(root.entitlement(root.subscription("ky_6m", null))) }])
            plans.kyLoadAccount(true)
            tryVerify(function() { return entitlementReads() === 1 }, 5000)
            row.change(plans)
            root.settle(reads, account)
            wait(400)
            root.settle(reads, account)
            if (row.expected === null)
                compare(plans.kySubscription, null)
            else
                compare(plans.kySubscription.plan, row.expected)
            verify(!plans.kyPlanBusy)
        }

        function test_unauthorisedExpiresTheSignIn() {
            const plans = root.signedInPlans(reads)
            const account = plans.account
            BackendStubs.script("api", "GET", "/api/entitlement", root.reply({}, 401))
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}, 401))
            plans.kyLoadAccount(true)
            root.settle(reads, account)
            mocks.clock.advance(0)
            root.settle(reads, account)
            verify(!account.kyAuthenticated)
            compare(shell.kyError, "登录已失效，请重新登录。")
            // Sign-out leaves nothing of the plan behind.
            verify(!plans.kyPlanLoaded)
            compare(plans.kyAccount, "")
        }

        function test_periodicRead_data() {
            return [
                { tag: "foreground", foreground: true, endAction: "", reads: 1 },
                { tag: "background", foreground: false, endAction: "", reads: 0 },
                { tag: "during an end action", foreground: true, endAction: "switch", reads: 0 }
            ]
        }

        function test_periodicRead(row) {
            const plans = root.signedInPlans(reads)
            const account = plans.account
            BackendStubs.script("api", "GET", "/api/entitlement",
                                root.reply(root.entitlement(root.subscription("ky_3m", null))))
            plans.kyForeground = row.foreground
            account.kyEndAction = row.endAction
            account.clock.advance(299999)
            compare(entitlementReads(), 0)
            account.clock.advance(1)
            if (row.reads > 0)
                root.settle(reads, account)
            compare(entitlementReads(), row.reads)
            account.kyEndAction = ""
        }

        function test_signedOutReadsNothing() {
            const account = root.makeAccount(reads, {})
            const plans = root.makePlans(reads, account)
            plans.kyLoadAccount(true)
            plans.kyLoadCatalog(true)
            plans.kyRefreshPlansAndSubscription()
            plans.kyOpenOrders()
            account.clock.advance(300000)
            compare(account.kyRequests.length, 0)
            verify(!plans.kyOrdersOpen)
        }
    }

    TestCase {
        id: prices
        name: "Catalogue"
        when: windowShown

        function init() { root.prepare(prices) }

        function scriptCatalogue(body) {
            BackendStubs.script("website", "GET", "/api/website/plans",
                                [{ status: 200, body: typeof body === "string" ? body : JSON.stringify(body) }])
        }

        function test_rejectedWhole_data() {
            const many = []
            for (let i = 0; i < 21; ++i)
                many.push(root.entry("ky_1m", 999, "month", 1))
            const rows = [
                { tag: "21 plans", body: root.catalogue(many) },
                { tag: "duplicate", body: root.catalogue([root.entry("ky_1m", 999, "month", 1),
                                                          root.entry("ky_1m", 999, "month", 1)]) },
                { tag: "cents 999.5", body: root.catalogue([root.entry("ky_1m", 999.5, "month", 1)]) },
                { tag: "cents 0", body: root.catalogue([root.entry("ky_1m", 0, "month", 1)]) },
                { tag: "ky_3m counted 2", body: root.catalogue([root.entry("ky_3m", 999, "month", 2)]) },
                { tag: "eur", body: root.catalogue([root.entry("ky_1m", 999, "month", 1)], { currency: "eur" }) },
                { tag: "unknown code", body: root.catalogue([root.entry("ky_5m", 999, "month", 5)]) },
                { tag: "not json", body: "{\"plans\":" }
            ]
            const result = []
            for (const language of ["en", "de"]) {
                for (const row of rows)
                    result.push({ tag: row.tag + " " + language, body: row.body, language: language })
            }
            return result
        }

        function test_rejectedWhole(row) {
            const plans = root.signedInPlans(prices)
            const account = plans.account
            shell.kyLanguage = row.language
            scriptCatalogue(root.fullCatalogue)
            plans.kyLoadCatalog(true)
            root.settle(prices, account)
            compare(plans.kyCatalog.length, 5)
            compare(plans.kyCatalog.map(function(p) { return p.months }), [1, 3, 6, 12, 24])
            scriptCatalogue(row.body)
            plans.kyLoadCatalog(true)
            root.settle(prices, account)
            compare(plans.kyCatalog.length, 5)
            compare(plans.kyCatalogError, row.language === "en"
                    ? "We could not load current prices. You can view plans on our website."
                    : "暂时未能读取最新价格，可以到官网查看套餐。")
            // The public price list goes without the sign-in.
            const sent = BackendStubs.requests("website")
            compare(sent[sent.length - 1].headers.authorization, undefined)
            shell.kyLanguage = "zh"
        }

        function test_reuse() {
            const plans = root.signedInPlans(prices)
            const account = plans.account
            scriptCatalogue(root.fullCatalogue)
            plans.kyLoadCatalog(false)
            root.settle(prices, account)
            account.clock.advance(59999)
            plans.kyLoadCatalog(false)
            compare(account.kyRequests.length, 0)
            account.clock.advance(1)
            plans.kyLoadCatalog(false)
            root.settle(prices, account)
            compare(BackendStubs.requestCount("website", "GET", "/api/website/plans"), 2)
        }

        function test_cardsUnderATwelveMonthPlan() {
            const plans = root.signedInPlans(prices)
            const account = plans.account
            scriptCatalogue(root.fullCatalogue)
            plans.kyLoadCatalog(true)
            root.settle(prices, account)
            plans.kyApplyPlan(root.entitlement(root.subscription("ky_12m", root.inSeconds(account, 86400 * 200))), "")
            const buyable = plans.kyCatalog.filter(function(p) { return plans.kyCardBuyable(p.code) })
            compare(buyable.map(function(p) { return p.code }), ["ky_24m_web"])
            compare(plans.kyCardButtonText("ky_12m"), "Your current VIP plan")
            compare(plans.kyCardButtonText("ky_1m"), "Unavailable")
            compare(plans.kyCardButtonText("ky_24m_web"), "Subscribe to VIP plan")
            compare(KyPlanRules.priceText(plans.kyCatalog[0].amountCents), "USD $9.99")
            // Checkout turned off, a stale plan or a running connection leave nothing buyable.
            mocks.connection.isConnectionInProgress = true
            verify(!plans.kyCardBuyable("ky_24m_web"))
            mocks.connection.isConnectionInProgress = false
            plans.kyApplyPlan({ active: true }, "")
            verify(!plans.kyCardBuyable("ky_24m_web"))
        }

        function test_refresh_data() {
            const good = root.reply(root.entitlement(root.subscription("ky_3m", null)))
            return [
                { tag: "both good", catalogue: root.fullCatalogue, entitlement: good,
                  status: "Prices and subscription are up to date." },
                { tag: "prices bad", catalogue: root.catalogue([], { currency: "eur" }), entitlement: good,
                  status: "Refresh incomplete. Check your network and retry.", pricesFailed: true },
                { tag: "entitlement 503", catalogue: root.fullCatalogue, entitlement: [{ status: 503, body: "{}" }],
                  status: "Refresh incomplete. Check your network and retry.", stale: true },
                { tag: "no boolean active", catalogue: root.fullCatalogue,
                  entitlement: root.reply({ active: "yes", subscription: null }),
                  status: "Refresh incomplete. Check your network and retry.", stale: true },
                { tag: "expiry without zone", catalogue: root.fullCatalogue,
                  entitlement: root.reply(root.entitlement(root.subscription("ky_3m", "2027-01-01T00:00:00"))),
                  status: "Refresh incomplete. Check your network and retry.", stale: true }
            ]
        }

        function test_refresh(row) {
            const plans = root.signedInPlans(prices)
            const account = plans.account
            scriptCatalogue(row.catalogue)
            BackendStubs.script("api", "GET", "/api/entitlement", row.entitlement)
            plans.kyRefreshPlansAndSubscription()
            verify(plans.kyRefreshBusy)
            compare(plans.kyRefreshStatus, "Refreshing…")
            plans.kyRefreshPlansAndSubscription()
            root.settle(prices, account)
            verify(!plans.kyRefreshBusy)
            compare(plans.kyRefreshStatus, row.status)
            compare(plans.kyPlanStale, row.stale === true)
            if (row.pricesFailed) {
                compare(plans.kyCatalogError, "Could not refresh prices.")
                verify(!plans.kyCatalogEnabled)
            }
            compare(BackendStubs.requestCount("website", "GET", "/api/website/plans"), 1)
            compare(root.requests("GET", "/api/entitlement").length, 1)
        }

        function test_refreshRefusedDuringAnEndAction() {
            const plans = root.signedInPlans(prices)
            plans.account.kyEndAction = "switch"
            plans.kyRefreshPlansAndSubscription()
            verify(!plans.kyRefreshBusy)
            plans.account.kyEndAction = ""
        }
    }

    TestCase {
        id: orders
        name: "CurrentPlanDialog"
        when: windowShown

        function init() { root.prepare(orders) }

        function test_texts_data() {
            const later = "2027-03-01T00:00:00Z"
            return [
                { tag: "500", answer: [{ status: 500, body: "{}" }],
                  text: "Could not load your active subscription. Close and try again.", verified: false },
                { tag: "no boolean active", answer: root.reply({ subscription: null }),
                  text: "Could not load your active subscription. Close and try again.", verified: false },
                { tag: "contradictory", answer: root.reply({ active: true, subscription: null }),
                  text: "Could not verify the current plan. Please retry.", verified: false },
                { tag: "plan without months", answer: root.reply(root.entitlement(root.subscription("gold", later))),
                  text: "Could not verify the current plan. Please retry.", verified: false },
                { tag: "expiry without zone",
                  answer: root.reply(root.entitlement(root.subscription("ky_1m", "2027-03-01T00:00:00"))),
                  text: "Could not verify the current plan. Please retry.", verified: false },
                { tag: "no subscription", answer: root.reply(root.entitlement(null)),
                  text: "No active VIP subscription.", verified: true },
                { tag: "expired", answer: root.reply(root.entitlement(root.subscription("ky_1m", "2020-01-01T00:00:00Z"))),
                  text: "No active VIP subscription.", verified: true },
                { tag: "twelve months", answer: root.reply(root.entitlement(root.subscription("ky_12m", later))),
                  text: "Your subscription: " + KyLocales.vipPlan(12, "en") + "\n\nValid until: " + later
                        + " (local time)", verified: true },
                { tag: "lifetime", answer: root.reply(root.entitlement(root.subscription("ky_24m_web", null))),
                  text: "", verified: true, lifetime: true }
            ]
        }

        function test_texts(row) {
            shell.kyLanguage = "en"
            const plans = root.signedInPlans(orders)
            BackendStubs.script("api", "GET", "/api/entitlement", row.answer)
            plans.kyOpenOrders()
            verify(plans.kyOrdersOpen)
            compare(plans.kyOrdersStatus, "Loading your active subscription…")
            root.settle(orders, plans.account)
            compare(plans.kyOrdersStatus, row.lifetime ? "Your subscription: " + KyLocales.vipPlan(24, "en")
                                                         + "\n\n" + shell.kyTr("永久有效") : row.text)
            compare(plans.kyOrdersVerified, row.verified)
            verify(!plans.kyOrdersBusy)
            shell.kyLanguage = "zh"
        }

        function test_unauthorisedClosesTheDialog() {
            const plans = root.signedInPlans(orders)
            BackendStubs.script("api", "GET", "/api/entitlement", root.reply({}, 401))
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}, 401))
            plans.kyOpenOrders()
            root.settle(orders, plans.account)
            mocks.clock.advance(0)
            root.settle(orders, plans.account)
            verify(!plans.kyOrdersOpen)
            verify(!plans.account.kyAuthenticated)
            compare(shell.kyError, "登录已失效，请重新登录。")
        }
    }

    TestCase {
        id: website
        name: "Website"
        when: windowShown

        function init() {
            root.prepare(website)
            OpenedUrls.clear()
        }

        function test_urls_data() {
            return [
                { tag: "home en", page: "", language: "en", path: "/?ky_locale=en" },
                { tag: "features zh", page: "features/", language: "zh", path: "/zh/features/?ky_locale=zh" },
                { tag: "terms zh-Hant", page: "terms/", language: "zh-Hant",
                  path: "/zh-hant/terms/?ky_locale=zh-Hant" },
                { tag: "support de", page: "support/", language: "de", path: "/de/support/?ky_locale=de" },
                { tag: "unknown page", page: "admin/", language: "en", path: null }
            ]
        }

        function test_urls(row) {
            const url = KyPlanRules.websiteUrl("https://www.example.org", row.page, row.language)
            compare(url, row.path === null ? "" : "https://www.example.org" + row.path)
        }

        function test_signedOutOpensTheHomePage() {
            const account = root.makeAccount(website, {})
            const plans = root.makePlans(website, account)
            plans.kyOpenOfficialWebsite()
            compare(OpenedUrls.list(), [BackendStubs.websiteOrigin + "/zh/?ky_locale=zh"])
            compare(BackendStubs.requests("website").length, 0)
        }

        function test_signedIn_data() {
            const good = function(origin) {
                return { intent: "website", locale: "en", url: origin + "/?ky_locale=en", expires_in: 90,
                         ticket: root.goodTicket }
            }
            const changed = function(key, value) {
                return function(origin) {
                    const answer = good(origin)
                    answer[key] = value
                    return answer
                }
            }
            return [
                { tag: "good", answer: good, opens: true },
                { tag: "other url", answer: changed("url", "https://elsewhere.example/"), opens: false },
                { tag: "other locale", answer: changed("locale", "de"), opens: false },
                { tag: "expires 60", answer: changed("expires_in", 60), opens: false },
                { tag: "ticket of 42", answer: changed("ticket", root.goodTicket.substring(1)), opens: false },
                { tag: "ticket with a dot", answer: changed("ticket", root.goodTicket.substring(1) + "."),
                  opens: false },
                { tag: "other intent", answer: changed("intent", "billing"), opens: false },
                { tag: "status 500", answer: good, status: 500, opens: false }
            ]
        }

        function test_signedIn(row) {
            shell.kyLanguage = "en"
            const plans = root.signedInPlans(website)
            const origin = BackendStubs.websiteOrigin
            BackendStubs.script("website", "POST", "/api/website/desktop-open",
                                root.reply(row.answer(origin), row.status))
            plans.kyOpenOfficialWebsite()
            root.settle(website, plans.account)
            const sent = BackendStubs.requests("website")
            compare(sent.length, 1)
            compare(JSON.parse(sent[0].body), { intent: "website", locale: "en" })
            compare(sent[0].headers.authorization, "Bearer tok-1")
            if (row.opens) {
                compare(OpenedUrls.list(), [origin + "/?ky_locale=en#ky_website_open=" + root.goodTicket])
                compare(shell.kyError, "")
            } else {
                compare(OpenedUrls.list(), [])
                compare(shell.kyError, "Could not continue your website account. Please retry shortly.")
            }
            shell.kyLanguage = "zh"
        }

        function test_leavingCancels() {
            const plans = root.signedInPlans(website)
            const origin = BackendStubs.websiteOrigin
            BackendStubs.script("website", "POST", "/api/website/desktop-open",
                                root.reply({ intent: "website", locale: "zh", url: origin + "/zh/?ky_locale=zh",
                                             expires_in: 90, ticket: root.goodTicket }))
            plans.kyOpenOfficialWebsite()
            plans.kyCancelWebsiteOpen()
            root.settle(website, plans.account)
            compare(OpenedUrls.list(), [])
            compare(shell.kyError, "")
        }
    }

    // Run once the window shows, as the cases above: a case that runs at
    // once and finds no other waiting would end the program before them.
    TestCase {
        name: "InformationTexts"
        when: windowShown

        function test_documents_data() {
            return [
                { tag: "privacy zh-Hant", page: "privacy", locale: "zh-Hant", language: "zh-Hant", from: "zh-Hant" },
                { tag: "terms de reads English", page: "terms", locale: "de", language: "de", from: "en" },
                { tag: "unknown locale", page: "features", locale: "sv", language: "en", from: "en" },
                { tag: "licenses in Japanese", page: "licenses", locale: "ja", language: "en", from: "en" },
                { tag: "unknown page", page: "download", locale: "en", language: "en", from: null }
            ]
        }

        function test_documents(row) {
            const document = KyInformation.document(row.page, row.locale)
            compare(document.bodyLanguage, row.language)
            if (row.from === null) {
                compare(document.text, "")
                return
            }
            compare(document.text, KyInformation.document(row.page, row.from).text)
            verify(document.text.length > 0)
        }

        function test_labels() {
            compare(KyInformation.copy("offline", "en"),
                    "This page could not be loaded. Check your connection and try again.")
            compare(KyInformation.copy("paymentBlocked", "sv"), KyInformation.copy("paymentBlocked", "en"))
            compare(KyInformation.paymentRetryLabel("sv"), "Reopen payment")
            compare(KyInformation.copy("nothing", "en"), "")
            compare(KyInformation.paymentRetryLabel("en"), "Reopen payment")
            compare(KyInformation.websiteCopy("other", "en"),
                    "Could not continue your website account. Please retry shortly.")
            compare(KyPrivacyAnchors.contactLabel("en"), "Contact Us")
            compare(KyPrivacyAnchors.dataLabel("en"), "API data controls")
            compare(KyPrivacyAnchors.dataLabel("xx"), "API data controls")
            // The checkout page's texts are the language's own in every language.
            for (const locale of KyInformation.locales.filter(locale => locale !== "en")) {
                for (const key of ["paymentError", "paymentBlocked"])
                    verify(KyInformation.copy(key, locale) !== KyInformation.copy(key, "en"), key + " " + locale)
                verify(KyInformation.paymentRetryLabel(locale) !== "Reopen payment", locale)
            }
            for (const locale of KyInformation.locales) {
                verify(KyInformation.licenseLabel(locale).length > 0)
                verify(KyInformation.copyLabel(locale).length > 0)
                verify(KyInformation.copiedLabel(locale).length > 0)
            }
        }

        function test_sourceLinks_data() {
            const site = "https://www.kestrelyard.example"
            return [
                { tag: "page", url: site + "/privacy/", ok: true },
                { tag: "language folder", url: site + "/zh-hant/privacy/", ok: true },
                { tag: "other page", url: site + "/terms/", ok: false },
                { tag: "http", url: "http://www.kestrelyard.example/privacy/", ok: false },
                { tag: "other host", url: "https://www.kestrelyard.example.evil/privacy/", ok: false },
                { tag: "user info", url: "https://www.kestrelyard.example@evil.example/privacy/", ok: false },
                { tag: "deeper path", url: site + "/a/b/privacy/", ok: false },
                { tag: "stored source", url: KyInformation.document("privacy", "zh").source, ok: true }
            ]
        }

        function test_sourceLinks(row) {
            compare(KyInformation.isSourceLink(row.url, "privacy", "https://www.kestrelyard.example"), row.ok)
        }
    }
}
