import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyText.js" as KyText
import "qrc:/ui/qml/lib/KyBackend.js" as KyBackend
import "qrc:/ui/qml"

// The account script's backend client against the API and website stubs:
// rewriting, headers, retries and deadlines on the manual clock, receipt
// scope and the deletion gate, replies, cancellation, wording and bad input.
Item {
    id: root

    AccountMocks {
        id: mocks
    }

    Component {
        id: clockComponent
        ManualClock {}
    }

    // The window's text functions in a language of the test's choice.
    QtObject {
        id: shell
        property string kyLanguage: "zh"
        function kyTr(text) { return KyText.tr(text, kyLanguage) }
        function kyUiCopy(zh, zhHant, en) { return KyText.uiCopy(zh, zhHant, en, kyLanguage) }
    }

    readonly property var accountComponent: Qt.createComponent("qrc:/ui/qml/KyAccount.qml")
    readonly property string deletionId: "3f2b8c1e-5d4a-4b6f-9e21-7c8d9a0b1c2d"

    // One call's outcome, filled by its callback.
    function outcome() {
        return { calls: 0, status: -1, data: null, problem: null, date: null }
    }

    function makeAccount(testCase, properties) {
        const clock = testCase.createTemporaryObject(clockComponent, testCase)
        mocks.clock = clock
        const settings = { shell: shell, clock: clock, connection: mocks.connection,
                           apiOrigin: BackendStubs.apiOrigin, websiteOrigin: BackendStubs.websiteOrigin }
        for (const key in properties)
            settings[key] = properties[key]
        testCase.compare(accountComponent.status, Component.Ready, accountComponent.errorString())
        const account = testCase.createTemporaryObject(accountComponent, testCase, settings)
        testCase.verify(account)
        return account
    }

    function send(account, method, path, body, scope, receipt) {
        const result = outcome()
        account.kyRequest(method, path, body, function(status, data, problem, date) {
            result.calls += 1
            result.status = status
            result.data = data
            result.problem = problem
            result.date = date
        }, scope, receipt)
        return result
    }

    // Calls that hang use this path: the stub logs them even when they were
    // given up, so they stay out of the other cases' counts.
    readonly property string heldPath: "/api/held"

    // The requests a stub received, without held calls of earlier cases.
    function requests(origin) {
        return BackendStubs.requests(origin).filter(function(request) {
            return !request.dropped && request.path !== heldPath
        })
    }

    function lastRequest(origin) {
        const all = requests(origin)
        return all.length > 0 ? all[all.length - 1] : null
    }

    function requireStubs(testCase) {
        if (BackendStubs.unavailable.length === 0)
            return
        if (BackendStubs.required)
            testCase.fail("the backend stubs cannot start: " + BackendStubs.unavailable)
        testCase.skip("the backend stubs cannot start: " + BackendStubs.unavailable)
    }

    // The window's clock: its timers follow the boot time it is handed, in
    // due order, and 0 ms is the next turn of the event loop.
    TestCase {
        id: productClock
        name: "ProductClock"

        QtObject {
            id: boot
            property real now: 5000
            function kyBootMilliseconds() { return now }
        }

        Component {
            id: productClockComponent
            KyClock {}
        }

        function test_timersFollowTheBootTime() {
            const clock = createTemporaryObject(productClockComponent, productClock, { bootSource: boot })
            compare(clock.bootMs(), 5000)
            const seen = []
            clock.after(30, function() { seen.push("later") })
            const repeating = clock.every(20, function() { seen.push("every " + boot.now) })
            clock.after(0, function() { seen.push("next turn") })
            compare(seen, [])
            tryCompare(seen, "length", 1)
            compare(seen, ["next turn"])
            boot.now = 5030
            tryCompare(seen, "length", 3)
            compare(seen, ["next turn", "every 5030", "later"])
            clock.cancel(repeating)
            compare(clock.queue.entries.length, 0)
            verify(!clock.wake.running)
        }
    }

    TestCase {
        id: wording
        name: "Wording"

        function test_apiError_data() {
            return [
                { tag: "401", status: 401, data: {}, language: "zh", expected: "登录已失效，请重新登录。" },
                { tag: "401 en", status: 401, data: {}, language: "en",
                  expected: "Your sign-in has expired. Please sign in again." },
                { tag: "403", status: 403, data: {}, language: "zh",
                  expected: "当前账号或设备暂不可连接，请在设置中检查套餐与设备。" },
                { tag: "429", status: 429, data: {}, language: "zh", expected: "操作太频繁，请稍后再试。" },
                { tag: "503", status: 503, data: {}, language: "zh",
                  expected: "这条线路暂不可用，请换一个地区或连接方式。" },
                { tag: "0", status: 0, data: {}, language: "zh", expected: "网络请求失败，请检查本机网络后重试。" },
                { tag: "500", status: 500, data: {}, language: "zh",
                  expected: "服务暂时未能完成请求（500），请稍后再试。" },
                { tag: "500 en", status: 500, data: {}, language: "en",
                  expected: "The service could not complete the request (500). Please try again later." },
                { tag: "404 unknown detail", status: 404, data: { detail: "not found" }, language: "zh",
                  expected: "服务暂时未能完成请求（404），请稍后再试。" },
                { tag: "no active plan", status: 403, data: { detail: "active subscription required" },
                  language: "en", expected: "No active plan. Select Subscribe to a plan on Home." },
                { tag: "no active plan zh", status: 403, data: { detail: "active subscription required" },
                  language: "zh", expected: "当前没有有效套餐。请在首页选择订阅套餐。" },
                { tag: "device limit", status: 409, data: { detail: "device limit exceeded" }, language: "zh",
                  expected: "设备名额已满，请在我的设备中停用旧设备。" },
                { tag: "device disabled", status: 403, data: { detail: "device disabled" }, language: "zh",
                  expected: "这台设备已被停用，请联系账号管理员恢复。" },
                { tag: "wrong password", status: 400, data: { detail: "current password incorrect" },
                  language: "zh", expected: "当前密码不正确。" },
                { tag: "detail not text", status: 429, data: { detail: ["device disabled"] }, language: "zh",
                  expected: "操作太频繁，请稍后再试。" },
                { tag: "data an array", status: 503, data: [], language: "zh",
                  expected: "这条线路暂不可用，请换一个地区或连接方式。" },
                { tag: "data null", status: 401, data: null, language: "zh", expected: "登录已失效，请重新登录。" }
            ]
        }

        function test_apiError(row) {
            shell.kyLanguage = row.language
            const account = root.makeAccount(wording, {})
            compare(account.kyApiError(row.status, row.data), row.expected)
            if (row.data === null || !row.data.detail)
                compare(account.kyErrorText(row.status), row.expected)
        }
    }

    TestCase {
        id: calls
        name: "Calls"
        when: windowShown

        function init() {
            root.requireStubs(calls)
            mocks.reset()
            BackendStubs.reset()
            shell.kyLanguage = "zh"
        }

        function waitFor(result) {
            tryVerify(function() { return result.calls > 0 }, 15000, "the call was never answered")
            compare(result.calls, 1)
        }

        function waitForRequests(origin, count) {
            tryVerify(function() { return BackendStubs.requests(origin).length >= count }, 15000,
                      "the stub did not receive " + count + " requests")
        }

        function test_rewriting_data() {
            return [
                { tag: "openvpn udp exact", method: "POST", path: "/api/provision-exact",
                  body: { protocol: "openvpn", transport: "udp" }, expected: "/api/windows/provision-exact" },
                { tag: "exact with a contract", method: "POST", path: "/api/provision-exact",
                  body: { protocol: "openvpn", transport: "udp", switch_contract: null },
                  expected: "/api/provision-exact" },
                { tag: "exact over tcp", method: "POST", path: "/api/provision-exact",
                  body: { protocol: "openvpn", transport: "tcp" }, expected: "/api/provision-exact" },
                { tag: "exact of xray", method: "POST", path: "/api/provision-exact",
                  body: { protocol: "xray", transport: "udp" }, expected: "/api/provision-exact" },
                { tag: "job on an openvpn udp route", method: "GET", path: "/api/provision/7",
                  route: ["openvpn", "udp"], expected: "/api/windows/provision/7" },
                { tag: "job with a leading zero", method: "GET", path: "/api/provision/07",
                  route: ["openvpn", "udp"], expected: "/api/provision/07" },
                { tag: "job zero", method: "GET", path: "/api/provision/0", route: ["openvpn", "udp"],
                  expected: "/api/provision/0" },
                { tag: "job not a number", method: "GET", path: "/api/provision/7a", route: ["openvpn", "udp"],
                  expected: "/api/provision/7a" },
                { tag: "job on a tcp route", method: "GET", path: "/api/provision/12", route: ["openvpn", "tcp"],
                  expected: "/api/provision/12" },
                { tag: "job on an xray route", method: "GET", path: "/api/provision/12", route: ["xray", "udp"],
                  expected: "/api/provision/12" },
                { tag: "job posted", method: "POST", path: "/api/provision/7", route: ["openvpn", "udp"],
                  expected: "/api/provision/7" },
                { tag: "candidates udp", method: "GET", path: "/api/connect-candidates?device_id=d1&mode=udp",
                  expected: "/api/windows/connect-candidates?device_id=d1&mode=udp" },
                { tag: "candidates udp first", method: "GET",
                  path: "/api/connect-candidates?mode=udp&device_id=d1&country=DE",
                  expected: "/api/windows/connect-candidates?mode=udp&device_id=d1&country=DE" },
                { tag: "candidates tcp", method: "GET", path: "/api/connect-candidates?device_id=d1&mode=tcp",
                  expected: "/api/connect-candidates?device_id=d1&mode=tcp" },
                { tag: "udp as another value", method: "GET",
                  path: "/api/connect-candidates?device_id=mode%3Dudp&mode=auto",
                  expected: "/api/connect-candidates?device_id=mode%3Dudp&mode=auto" },
                { tag: "mode=udpx", method: "GET", path: "/api/connect-candidates?device_id=d1&mode=udpx",
                  expected: "/api/connect-candidates?device_id=d1&mode=udpx" }
            ]
        }

        function test_rewriting(row) {
            const account = root.makeAccount(calls, {})
            if (row.route) {
                account.kyRouteProtocol = row.route[0]
                account.kyRouteTransport = row.route[1]
            }
            const result = root.send(account, row.method, row.path, row.body === undefined ? null : row.body,
                                     "account")
            waitFor(result)
            compare(result.status, 404)
            const requests = root.requests("api")
            compare(requests.length, 1)
            compare(requests[0].method, row.method)
            compare(requests[0].target, row.expected)
        }

        function test_headers_data() {
            const none = undefined
            return [
                { tag: "read with a token", method: "GET", path: "/api/me", token: "t1", origin: "api",
                  authorization: "Bearer t1", client: "windows/1", cache: "no-cache", type: none },
                { tag: "plan catalogue", method: "GET", path: "/api/website/plans", token: "t1", origin: "website",
                  authorization: none, client: none, cache: "no-cache", type: none },
                { tag: "website open", method: "POST", path: "/api/website/desktop-open",
                  body: { intent: "website", locale: "de" }, token: "t1", origin: "website",
                  authorization: "Bearer t1", client: none, cache: none, type: "application/json" },
                { tag: "device registration", method: "POST", path: "/api/devices",
                  body: { device_id: "d1", device_name: "PC" }, token: "t1", origin: "api",
                  authorization: "Bearer t1", client: "windows/1", cache: none, type: "application/json" },
                { tag: "sign-in without a token", method: "POST", path: "/api/login",
                  body: { email: "a@example.org", password: "p" }, token: "", origin: "api",
                  authorization: none, client: "windows/1", cache: none, type: "application/json" },
                { tag: "read without a token", method: "GET", path: "/api/client-capabilities", token: "",
                  origin: "api", authorization: none, client: "windows/1", cache: "no-cache", type: none },
                { tag: "sign-out", method: "POST", path: "/api/logout", body: {}, token: "t1", origin: "api",
                  authorization: "Bearer t1", client: "windows/1", cache: none, type: "application/json" },
                { tag: "e-mail code", method: "POST", path: "/api/auth/email/code",
                  body: { email: "a@example.org", delivery_version: 2 }, token: "", origin: "api",
                  authorization: none, client: "windows/1", cache: none, type: "application/json", mail: "de" },
                { tag: "reset code", method: "POST", path: "/api/auth/password/reset/code",
                  body: { email: "a@example.org", delivery_version: 2 }, language: "zh-Hant", token: "",
                  origin: "api", authorization: none, client: "windows/1", cache: none, type: "application/json",
                  mail: "zh-Hant" },
                { tag: "recovery code, no window language", method: "POST", path: "/api/account/recovery-email/code",
                  body: { email: "a@example.org", delivery_version: 2 }, language: "sv", token: "t1",
                  origin: "api", authorization: "Bearer t1", client: "windows/1", cache: none,
                  type: "application/json", mail: "en" }
            ]
        }

        function test_headers(row) {
            shell.kyLanguage = row.language || "de"
            const account = root.makeAccount(calls, { kyToken: row.token })
            const result = root.send(account, row.method, row.path, row.body === undefined ? null : row.body,
                                     "account")
            // The language is the one of the moment of the call.
            shell.kyLanguage = "fr"
            waitFor(result)
            const requests = root.requests(row.origin)
            compare(requests.length, 1, JSON.stringify(requests.map(function(r) { return r.method + " " + r.target })))
            compare(root.requests(row.origin === "api" ? "website" : "api").length, 0)
            const headers = requests[0].headers
            compare(requests[0].target, row.path)
            compare(headers["authorization"], row.authorization)
            compare(headers["x-ky-client"], row.client)
            compare(headers["cache-control"], row.cache)
            compare(headers["content-type"], row.type)
            if (row.mail) {
                compare(headers["accept-language"], row.mail)
            } else {
                // Qt's HTTP stack names the system's languages on every
                // request; the window adds none of its own.
                verify(headers["accept-language"] !== "de" && headers["accept-language"] !== "fr",
                       headers["accept-language"])
            }
            if (row.body)
                compare(JSON.parse(requests[0].body), row.body)
            else
                compare(requests[0].body, "")
        }

        // A record's sends so far: what the script has handed to the network.
        function record(account, index) {
            return account.kyRequests[index === undefined ? 0 : index]
        }

        function waitForDrop(account, rec) {
            tryVerify(function() { return rec.resendAt > 0 || rec.done }, 15000, "the dropped send never ended")
        }

        function test_droppedReadIsSentThreeTimes() {
            BackendStubs.dropConnections("api", 10)
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const clock = mocks.clock
            const result = root.send(account, "GET", "/api/me", null, "account")
            const rec = record(account)
            compare(rec.sends, 1)
            waitForDrop(account, rec)
            compare(rec.resendAt, clock.bootMs() + 1000)
            clock.advance(999)
            compare(rec.sends, 1)
            clock.advance(1)
            compare(rec.sends, 2)
            waitForDrop(account, rec)
            compare(rec.resendAt, clock.bootMs() + 2000)
            clock.advance(1999)
            compare(rec.sends, 2)
            clock.advance(1)
            compare(rec.sends, 3)
            waitFor(result)
            compare(result.status, 0)
            compare(result.problem, "")
            compare(result.data, {})
            compare(account.kyApiError(result.status, result.data), "网络请求失败，请检查本机网络后重试。")
            compare(account.kyLastErrorCode, "NETWORK_TIMEOUT")
            compare(BackendStubs.droppedConnections("api"), 3)
            compare(root.requests("api").length, 0)
        }

        function test_droppedSignInIsSentAgain() {
            BackendStubs.script("api", "POST", "/api/login", [{ body: "{\"token\":\"t2\"}" }])
            BackendStubs.dropConnections("api", 1)
            const account = root.makeAccount(calls, {})
            const result = root.send(account, "POST", "/api/login", { email: "a@example.org", password: "p" },
                                     "account")
            const rec = record(account)
            waitForDrop(account, rec)
            mocks.clock.advance(1000)
            compare(rec.sends, 2)
            waitFor(result)
            compare(result.status, 200)
            compare(result.data.token, "t2")
            compare(BackendStubs.droppedConnections("api"), 1)
            compare(BackendStubs.requestCount("api", "POST", "/api/login"), 1)
        }

        function test_droppedOnceOnly_data() {
            return [
                { tag: "device registration", method: "POST", path: "/api/devices",
                  body: { device_id: "d1", device_name: "PC" }, scope: "account" },
                { tag: "read 600 ms before its deadline", method: "GET", path: "/api/me", scope: "account",
                  advance: 19400 },
                { tag: "connection read during an attempt", method: "GET", path: "/api/entitlement",
                  scope: "connection", attempt: 45000 },
                { tag: "read with a receipt", method: "GET", path: "/api/account/deletion/" + root.deletionId,
                  scope: "account", receipt: "r1" }
            ]
        }

        function test_droppedOnceOnly(row) {
            BackendStubs.dropConnections("api", 10)
            const account = root.makeAccount(calls, { kyToken: "t1" })
            if (row.attempt)
                account.kyAttemptDeadline = mocks.clock.bootMs() + row.attempt
            const result = root.send(account, row.method, row.path, row.body || null, row.scope, row.receipt)
            if (row.advance)
                mocks.clock.advance(row.advance)
            waitFor(result)
            compare(result.status, 0)
            compare(result.problem, "")
            compare(record(account).sends, 1)
            mocks.clock.advance(5000)
            compare(result.calls, 1)
            compare(BackendStubs.droppedConnections("api"), 1)
        }

        function test_deadlines_data() {
            return [
                { tag: "default", scope: "account", budget: 20000 },
                { tag: "connection call outside an attempt", scope: "connection", budget: 20000 },
                { tag: "account call during an attempt", scope: "account", attempt: 45000, budget: 20000 },
                { tag: "connection call during an attempt", scope: "connection", attempt: 45000, budget: 15000 },
                { tag: "attempt ending sooner", scope: "connection", attempt: 7000, budget: 7000 },
                { tag: "switch budget", scope: "connection", attempt: 45000, switchLeft: 4000, budget: 4000 }
            ]
        }

        function test_deadlines(row) {
            BackendStubs.script("api", "GET", root.heldPath, [{ ending: "hang" }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const clock = mocks.clock
            if (row.attempt)
                account.kyAttemptDeadline = clock.bootMs() + row.attempt
            if (row.switchLeft)
                account.kySwitchDeadline = clock.bootMs() + row.switchLeft
            const result = root.send(account, "GET", root.heldPath, null, row.scope)
            const rec = record(account)
            compare(rec.deadline, clock.bootMs() + row.budget)
            waitForRequests("api", 1)
            clock.advance(row.budget - 1)
            compare(result.calls, 0)
            verify(!rec.done)
            clock.advance(1)
            compare(result.calls, 1)
            compare(result.status, 0)
            compare(result.problem, "请求超时，请重试。")
            compare(result.data, {})
            compare(rec.exchange, 0)
            compare(account.kyTransport.openCount(), 0)
            compare(account.kyLastErrorCode, "NETWORK_TIMEOUT")
            clock.advance(500)
            compare(account.kyRequests.length, 0)
        }

        function test_receiptScope_data() {
            return [
                { tag: "receipt on a read of the account", method: "GET", path: "/api/me", refused: true },
                { tag: "receipt on the deletion", method: "POST", path: "/api/account/deletion",
                  body: { request_id: root.deletionId, current_password: "p", confirm_permanent_deletion: true } },
                { tag: "receipt on the deletion status", method: "GET",
                  path: "/api/account/deletion/" + root.deletionId },
                { tag: "request id in capitals", method: "GET",
                  path: "/api/account/deletion/" + root.deletionId.toUpperCase(), refused: true },
                { tag: "request id not version 4", method: "GET",
                  path: "/api/account/deletion/3f2b8c1e-5d4a-1b6f-9e21-7c8d9a0b1c2d", refused: true },
                { tag: "status read posted", method: "POST", path: "/api/account/deletion/" + root.deletionId,
                  refused: true },
                { tag: "deletion read", method: "GET", path: "/api/account/deletion", refused: true }
            ]
        }

        function test_receiptScope(row) {
            BackendStubs.script("api", row.method, row.path, [{ body: "{}" }])
            const account = root.makeAccount(calls, { kyToken: "session" })
            const result = root.send(account, row.method, row.path, row.body || null, "account", "receipt")
            if (row.refused) {
                compare(result.calls, 0)
                mocks.clock.advance(0)
                compare(result.calls, 1)
                compare(result.status, 0)
                compare(result.problem, "Invalid receipt scope")
                compare(account.kyRequests.length, 0)
                // Nothing went out: a later call is the stub's first.
                waitFor(root.send(account, "GET", "/api/client-capabilities", null, "account"))
                compare(root.requests("api").length, 1)
                compare(root.lastRequest("api").path, "/api/client-capabilities")
                return
            }
            waitFor(result)
            compare(result.status, 200)
            compare(root.lastRequest("api").headers["authorization"], "Bearer receipt")
        }

        function test_deletionGate_data() {
            const id = root.deletionId
            return [
                { tag: "account read", method: "GET", path: "/api/me", token: "t1", refused: true },
                { tag: "devices", method: "POST", path: "/api/devices", token: "t1", refused: true },
                { tag: "the deletion", method: "POST", path: "/api/account/deletion", token: "t1" },
                { tag: "its status", method: "GET", path: "/api/account/deletion/" + id, token: "t1" },
                { tag: "another request's status", method: "GET",
                  path: "/api/account/deletion/0e3c4d5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f", token: "t1", refused: true },
                { tag: "sign-in while signed in", method: "POST", path: "/api/login", token: "t1", refused: true },
                { tag: "sign-in signed out", method: "POST", path: "/api/login", token: "" },
                { tag: "reset code signed out", method: "POST", path: "/api/auth/password/reset/code", token: "" },
                { tag: "reset signed out", method: "POST", path: "/api/auth/password/reset", token: "" },
                { tag: "registration signed out", method: "POST", path: "/api/auth/email/register", token: "",
                  refused: true },
                { tag: "read signed out", method: "GET", path: "/api/client-capabilities", token: "",
                  refused: true }
            ]
        }

        function test_deletionGate(row) {
            shell.kyLanguage = "en"
            BackendStubs.script("api", row.method, row.path, [{ body: "{}" }])
            const account = root.makeAccount(calls, { kyToken: row.token, kyDeletionPending: true,
                                                      kyDeletionRequestId: root.deletionId })
            const result = root.send(account, row.method, row.path, row.method === "POST" ? {} : null, "account")
            if (row.refused) {
                mocks.clock.advance(0)
                compare(result.calls, 1)
                compare(result.status, 409)
                compare(result.problem, "Account deletion is processing.")
                compare(account.kyRequests.length, 0)
                return
            }
            waitFor(result)
            compare(result.status, 200)
            compare(BackendStubs.requestCount("api", row.method, row.path), 1)
        }

        function test_deletionGateWording() {
            shell.kyLanguage = "zh-Hant"
            const account = root.makeAccount(calls, { kyToken: "t1", kyDeletionPending: true })
            const result = root.send(account, "GET", "/api/me", null, "account")
            mocks.clock.advance(0)
            compare(result.problem, "帳號刪除正在處理中。")
        }

        // A build made without backend settings keeps the placeholder
        // origins: nothing is sent there, and every call says why it failed.
        function test_buildWithoutABackend_data() {
            return [
                { tag: "API call", method: "POST", path: "/api/login", api: "https://api.kestrelyard.example",
                  website: BackendStubs.websiteOrigin, language: "zh",
                  expected: "此版本未配置后端服务器，无法登录或使用账号功能。" },
                { tag: "API call in English", method: "GET", path: "/api/me", api: "https://API.Kestrelyard.EXAMPLE:443",
                  website: BackendStubs.websiteOrigin, language: "en",
                  expected: "This build has no backend server configured, so sign-in and account features are unavailable." },
                { tag: "website call", method: "GET", path: "/api/website/plans", api: BackendStubs.apiOrigin,
                  website: "https://www.kestrelyard.example", language: "zh",
                  expected: "此版本未配置后端服务器，无法登录或使用账号功能。" },
                { tag: "configured origins", method: "GET", path: "/api/me", api: BackendStubs.apiOrigin,
                  website: BackendStubs.websiteOrigin, language: "zh", expected: "" }
            ]
        }

        function test_buildWithoutABackend(row) {
            BackendStubs.script("api", row.method, row.path, [{ status: 200, body: "{}" }])
            BackendStubs.script("website", row.method, row.path, [{ status: 200, body: "{}" }])
            shell.kyLanguage = row.language
            const account = root.makeAccount(calls, { apiOrigin: row.api, websiteOrigin: row.website })
            const result = root.send(account, row.method, row.path, null, "account")
            mocks.clock.advance(0)
            waitFor(result)
            compare(result.problem, row.expected)
            compare(result.status, row.expected.length > 0 ? 0 : 200)
            compare(BackendStubs.requests("api").length + BackendStubs.requests("website").length,
                    row.expected.length > 0 ? 0 : 1)
        }

        function test_replies_data() {
            return [
                { tag: "array", body: "[]", status: 200, data: [], problem: "" },
                { tag: "object", body: "{\"active\":true}", status: 200, data: { active: true }, problem: "" },
                { tag: "null", body: "null", status: 200, data: {}, problem: "服务器返回的数据不完整。" },
                { tag: "number", body: "42", status: 200, data: {}, problem: "服务器返回的数据不完整。" },
                { tag: "text", body: "\"ok\"", status: 200, data: {}, problem: "服务器返回的数据不完整。" },
                { tag: "not JSON", body: "<html>busy</html>", status: 502, data: {},
                  problem: "服务器返回了无法识别的数据。" },
                { tag: "empty", body: "", status: 200, data: {}, problem: "" },
                { tag: "empty 204", body: "", status: 204, data: {}, problem: "" },
                { tag: "error with detail", body: "{\"detail\":\"device disabled\"}", status: 403,
                  data: { detail: "device disabled" }, problem: "" },
                { tag: "conflict", body: "{\"detail\":\"device limit exceeded\"}", status: 409,
                  data: { detail: "device limit exceeded" }, problem: "" },
                { tag: "unprocessable", body: "{\"detail\":\"bad\"}", status: 422, data: { detail: "bad" },
                  problem: "" },
                { tag: "gone", body: "{}", status: 410, data: {}, problem: "" },
                { tag: "invalid UTF-8 around JSON", bodyBase64: "//57fQ==", status: 200, data: {},
                  problem: "服务器返回了无法识别的数据。" },
                { tag: "invalid UTF-8 inside a text", bodyBase64: "eyJhIjoi/8MifQ==", status: 200,
                  data: { a: "\ufffd\ufffd" }, problem: "" },
                { tag: "nested past the limit", nesting: 524288, status: 200, data: {},
                  problem: "服务器返回了无法识别的数据。" },
                { tag: "nested within the limit", nesting: 200, status: 200, problem: "" }
            ]
        }

        function test_replies(row) {
            const answer = { status: row.status, headers: [["Date", "Tue, 15 Dec 2026 03:00:00 GMT"]] }
            if (row.nesting)
                answer.body = "[".repeat(row.nesting) + "]".repeat(row.nesting)
            else if (row.bodyBase64)
                answer.bodyBase64 = row.bodyBase64
            else
                answer.body = row.body
            BackendStubs.script("api", "GET", "/api/entitlement", [answer])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const result = root.send(account, "GET", "/api/entitlement", null, "account")
            waitFor(result)
            compare(result.status, row.status)
            compare(result.problem, row.problem)
            if (row.data !== undefined)
                compare(result.data, row.data)
            else
                verify(Array.isArray(result.data))
            compare(result.date, "Tue, 15 Dec 2026 03:00:00 GMT")
        }

        function test_lastErrorCode() {
            BackendStubs.script("api", "GET", "/api/me", [{ status: 503, body: "{}" }, { body: "{}" }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            compare(account.kyLastErrorCode, "NONE")
            BackendStubs.dropConnections("api", 1)
            let result = root.send(account, "POST", "/api/devices", { device_id: "d1" }, "account")
            waitFor(result)
            compare(account.kyLastErrorCode, "NETWORK_TIMEOUT")
            result = root.send(account, "GET", "/api/me", null, "account")
            waitFor(result)
            compare(result.status, 503)
            compare(account.kyLastErrorCode, "HTTP_503")
            result = root.send(account, "GET", "/api/me", null, "account")
            waitFor(result)
            compare(result.status, 200)
            compare(account.kyLastErrorCode, "HTTP_503")
        }

        function test_unparseableDateIsHandedOn() {
            BackendStubs.script("api", "GET", "/api/me", [{ body: "{}", headers: [["Date", "yesterday-ish"]] }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const result = root.send(account, "GET", "/api/me", null, "account")
            waitFor(result)
            compare(result.status, 200)
            compare(result.date, "yesterday-ish")
        }

        function test_abort_data() {
            return [
                { tag: "attempt ends", all: false, connectionAnswered: false, accountAnswered: true },
                { tag: "session ends", all: true, connectionAnswered: false, accountAnswered: false }
            ]
        }

        function test_abort(row) {
            BackendStubs.script("api", "GET", "/api/entitlement", [{ body: "{}", delayMs: 200 }])
            BackendStubs.script("api", "GET", "/api/devices", [{ body: "[]", delayMs: 400 }])
            BackendStubs.script("api", "GET", "/api/client-capabilities", [{ body: "{}", delayMs: 600 }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            account.kyAttemptDeadline = mocks.clock.bootMs() + 45000
            account.kySwitchDeadline = mocks.clock.bootMs() + 9000
            const connection = root.send(account, "GET", "/api/entitlement", null, "connection")
            const devices = root.send(account, "GET", "/api/devices", null, "account")
            const epoch = account.kyEpoch
            const session = account.kySession
            account.kyAbort(row.all)
            compare(account.kyEpoch, epoch + 1)
            compare(account.kySession, row.all ? session + 1 : session)
            compare(account.kyAttemptDeadline, 0)
            compare(account.kySwitchDeadline, row.all ? 0 : mocks.clock.bootMs() + 9000)
            compare(mocks.connection.calls.indexOf("kyCloseSecureCheckout") >= 0, row.all)
            compare(record(account, 0).exchange, 0)
            compare(account.kyTransport.openCount(), row.all ? 0 : 1)
            // A later call answers after the two would have; it waits for both.
            const later = root.send(account, "GET", "/api/client-capabilities", null, "account")
            waitFor(later)
            if (row.accountAnswered) {
                waitFor(devices)
                compare(devices.data, [])
            }
            compare(connection.calls, 0)
            compare(devices.calls, row.accountAnswered ? 1 : 0)
            compare(mocks.log, row.all ? ["ConnectionController.kyCloseSecureCheckout"] : [])
            mocks.clock.advance(500)
            compare(account.kyRequests.length, 0)
        }

        function test_staleReplyIsDropped_data() {
            return [
                { tag: "older session", scope: "account", bump: "kySession", answered: false },
                { tag: "older epoch", scope: "connection", bump: "kyEpoch", answered: false },
                { tag: "account call of an older epoch", scope: "account", bump: "kyEpoch", answered: true },
                { tag: "attempt rejected as expired", scope: "connection", bump: "kyAttemptRejectedExpired",
                  answered: false },
                { tag: "account call after an expired attempt", scope: "account", bump: "kyAttemptRejectedExpired",
                  answered: true }
            ]
        }

        function test_staleReplyIsDropped(row) {
            BackendStubs.script("api", "GET", "/api/me", [{ body: "{}", delayMs: 200 }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const result = root.send(account, "GET", "/api/me", null, row.scope)
            if (row.bump === "kyAttemptRejectedExpired")
                account.kyAttemptRejectedExpired = true
            else
                account[row.bump] += 1
            const rec = record(account)
            tryVerify(function() { return rec.done }, 15000)
            compare(result.calls, row.answered ? 1 : 0)
        }

        function test_signOutDuringDeviceRead() {
            BackendStubs.script("api", "GET", "/api/devices", [{ body: "[{\"device_id\":\"d1\"}]", delayMs: 200 }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const devices = root.send(account, "GET", "/api/devices", null, "account")
            waitForRequests("api", 1)
            account.kyAbort(true)
            account.kyToken = ""
            BackendStubs.script("api", "GET", "/api/website/plans", [{ body: "{}", delayMs: 400 }])
            waitFor(root.send(account, "GET", "/api/website/plans", null, "account"))
            compare(devices.calls, 0)
            compare(mocks.log, ["ConnectionController.kyCloseSecureCheckout"])
        }

        function test_dataSegmentsStayData() {
            const account = root.makeAccount(calls, { kyToken: "t1", kyRouteProtocol: "openvpn",
                                                      kyRouteTransport: "udp" })
            let result = root.send(account, "POST", "/api/devices/" + KyBackend.segment("a/b?c=1") + "/rename",
                                   { device_name: "PC" }, "account")
            waitFor(result)
            compare(root.lastRequest("api").target, "/api/devices/a%2Fb%3Fc%3D1/rename")
            result = root.send(account, "GET", "/api/provision/" + KyBackend.segment("7/8"), null, "account")
            waitFor(result)
            compare(root.lastRequest("api").target, "/api/provision/7%2F8")
            result = root.send(account, "GET", "/api/devices/" + KyBackend.segment("d 1") + "/release-status?request_id="
                               + KyBackend.segment("x&y"), null, "account")
            waitFor(result)
            compare(root.lastRequest("api").target, "/api/devices/d%201/release-status?request_id=x%26y")
        }

        // The stalled transfer goes to the website stub: a connection of its
        // own, which no later case's API call shares.
        function test_replyThatNeverEnds() {
            BackendStubs.script("website", "GET", root.heldPath, [{ body: "{\"a\":", declaredLength: 1000,
                                                                   ending: "stall" }])
            const account = root.makeAccount(calls, { kyToken: "t1", apiOrigin: BackendStubs.websiteOrigin })
            const result = root.send(account, "GET", root.heldPath, null, "account")
            waitForRequests("website", 1)
            mocks.clock.advance(20000)
            compare(result.calls, 1)
            compare(result.problem, "请求超时，请重试。")
        }

        function test_strangeArguments_data() {
            const cyclic = {}
            cyclic.self = cyclic
            return [
                { tag: "body that is no JSON", method: "POST", path: "/api/devices", body: cyclic,
                  status: 0, problem: "网络请求未能发出，请重试。" },
                { tag: "no method", method: undefined, path: "/api/me", body: null, status: 0,
                  problem: "网络请求未能发出，请重试。" },
                { tag: "path an object", method: "GET", path: { x: 1 }, body: null }
            ]
        }

        function test_strangeArguments(row) {
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const result = root.send(account, row.method, row.path, row.body, "account")
            if (row.problem !== undefined) {
                tryVerify(function() { return result.calls > 0 }, 15000)
                compare(result.status, row.status)
                compare(result.problem, row.problem)
            }
            // No callback is no failure either.
            account.kyRequest("GET", "/api/me", null, "not a function", "account")
            mocks.clock.advance(20000)
            compare(account.kyRequests.length, 0)
            compare(mocks.clock.failures, [])
        }

        // A thousand calls of every ending: answered, failing at once,
        // expired and aborted; the sweep leaves no record behind.
        function test_thousandCallsLeaveNothing() {
            BackendStubs.script("api", "GET", "/api/me", [{ body: "{}" }])
            BackendStubs.script("api", "GET", root.heldPath, [{ ending: "hang" }])
            const account = root.makeAccount(calls, { kyToken: "t1" })
            const cyclic = {}
            cyclic.self = cyclic
            let answered = 0
            const count = function() { answered += 1 }
            for (let i = 0; i < 100; ++i)
                account.kyRequest("GET", "/api/me", null, count, "account")
            tryVerify(function() { return answered === 100 }, 60000)
            for (let i = 0; i < 800; ++i)
                account.kyRequest("POST", "/api/devices", cyclic, count, "account")
            compare(answered, 900)
            for (let i = 0; i < 100; ++i)
                account.kyRequest("GET", root.heldPath, null, count, "connection")
            compare(account.kyRequests.length, 1000)
            account.kyAbort(false)
            mocks.clock.advance(500)
            compare(account.kyRequests.length, 0)
            compare(answered, 900)
        }
    }
}
