import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyAccountRules.js" as KyRules
import "qrc:/ui/qml/lib/KyBackend.js" as KyBackend
import "qrc:/ui/qml/lib/KyText.js" as KyText

// The account flows of the window's script against the API stub, the mock
// controllers and the manual clock: start-up, restoring a kept session,
// sign-in and registration, code requests, keeping the session, sign-out and
// quit, password change, recovery, linking an e-mail, feedback, and the
// rules they share.
AccountTestRoot {
    id: root

    readonly property string challengeId: "Ab3_-xyZ0123456789abcdef01234567"
    readonly property string ticket: "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b"

    function codeReply(overrides) {
        const answer = { challenge_id: challengeId, expires_in: 300, request_reference: challengeId.substring(0, 8) }
        for (const key in overrides)
            answer[key] = overrides[key]
        return answer
    }

    function storedSession(token, email) {
        return JSON.stringify({ ok: true, token: token, email: email })
    }

    TestCase {
        id: rules
        name: "Rules"

        function test_normalization_data() {
            return [
                { tag: "ascii", input: "123456", expected: "123456" },
                { tag: "full-width", input: "１２３４５６", expected: "123456" },
                { tag: "full-width with a space", input: "１２３ ４５６", expected: "123456" },
                { tag: "arabic-indic", input: "٠١٢٣٤٥", expected: "012345" },
                { tag: "extended arabic-indic", input: "۶۷۸۹۰۱", expected: "678901" },
                { tag: "devanagari", input: "९८७६५४", expected: "987654" },
                { tag: "thai", input: "๑๒๓๔๕๖", expected: "123456" },
                { tag: "hyphen", input: "123-456", expected: "123456" },
                { tag: "tab and newline", input: "123\t45\n6", expected: "123456" },
                { tag: "no-break space", input: "123\u00A0456", expected: "123456" },
                { tag: "zero width space", input: "123\u200B456", expected: "123456" },
                { tag: "left-to-right mark", input: "\u200E123456", expected: "123456" },
                { tag: "right-to-left mark", input: "123456\u200F", expected: "123456" },
                { tag: "isolates", input: "\u2066123\u2067456\u2068\u2069", expected: "123456" },
                { tag: "letters before digits", input: "code 123456", expected: "code 123456" },
                { tag: "letters keep mapped digits", input: "ab１２", expected: "ab12" },
                { tag: "empty", input: "", expected: "" },
                { tag: "null", input: null, expected: "" }
            ]
        }

        function test_normalization(row) {
            compare(KyRules.normalizeVerificationCode(row.input), row.expected)
            if (row.tag === "letters before digits")
                verify(!KyRules.isSixDigits(KyRules.normalizeVerificationCode(row.input)))
        }

        function test_challengeReply_data() {
            const id = root.challengeId
            return [
                { tag: "valid", reply: root.codeReply({}), status: 200, valid: true },
                { tag: "id of 31", reply: root.codeReply({ challenge_id: id.substring(0, 31) }), status: 200,
                  valid: false },
                { tag: "expires 59", reply: root.codeReply({ expires_in: 59 }), status: 200, valid: false },
                { tag: "expires 60", reply: root.codeReply({ expires_in: 60 }), status: 200, valid: true },
                { tag: "expires 600", reply: root.codeReply({ expires_in: 600 }), status: 200, valid: true },
                { tag: "expires 601", reply: root.codeReply({ expires_in: 601 }), status: 200, valid: false },
                { tag: "expires as text", reply: root.codeReply({ expires_in: "300" }), status: 200, valid: false },
                { tag: "expires 300.5", reply: root.codeReply({ expires_in: 300.5 }), status: 200, valid: false },
                { tag: "other reference", reply: root.codeReply({ request_reference: "Ab3_-xyY" }), status: 200,
                  valid: false },
                { tag: "id not text", reply: root.codeReply({ challenge_id: 42 }), status: 200, valid: false },
                { tag: "status 500", reply: root.codeReply({}), status: 500, valid: false }
            ]
        }

        function test_challengeReply(row) {
            const challenge = KyRules.challengeFromReply(row.status, row.reply, "", "a@b.org", 1000, true)
            compare(challenge !== null, row.valid)
            if (row.valid)
                compare(challenge.expires, 1000 + row.reply.expires_in * 1000)
        }

        function test_feedbackBody_data() {
            return [
                { tag: "plain", input: { category: "slow", appVersion: "5.0.2.323", node: "SG01", protocol: "TCP" },
                  expected: { category: "slow", app_version: "5.0.2.323", node: "SG01", protocol: "tcp",
                              state: "disconnected" } },
                { tag: "version stripped", input: { appVersion: "5.0<b>\"x\"</b>+beta", node: "", protocol: "udp" },
                  expected: { category: "other", app_version: "5.0bxb+beta", node: "", protocol: "udp",
                              state: "disconnected" } },
                { tag: "version cut to 48", input: { appVersion: "1".repeat(60), protocol: "auto", connected: true },
                  expected: { category: "other", app_version: "1".repeat(48), node: "", protocol: "auto",
                              state: "connected" } },
                { tag: "version empty", input: { appVersion: "???", busy: true },
                  expected: { category: "other", app_version: "unknown", node: "", protocol: "unknown",
                              state: "connecting" } },
                { tag: "node outside pattern", input: { appVersion: "1", node: "SG 01", protocol: "xray" },
                  expected: { category: "other", app_version: "1", node: "", protocol: "unknown",
                              state: "disconnected" } },
                { tag: "node of 41", input: { appVersion: "1", node: "N".repeat(41), protocol: "udp" },
                  expected: { category: "other", app_version: "1", node: "", protocol: "udp",
                              state: "disconnected" } },
                { tag: "node of 40", input: { appVersion: "1", node: "N".repeat(40), protocol: "udp" },
                  expected: { category: "other", app_version: "1", node: "N".repeat(40), protocol: "udp",
                              state: "disconnected" } }
            ]
        }

        function test_feedbackBody(row) {
            const body = KyRules.feedbackBody(row.input)
            for (const key in row.expected)
                compare(body[key], row.expected[key], key)
            compare(body.platform, "windows")
        }

        function test_loginFailure_data() {
            return [
                { tag: "400 e-mail registration", register: true, method: "email", status: 400,
                  expected: KyRules.texts.codeMismatch },
                { tag: "400 sign-in", register: false, method: "email", status: 400, expected: "HTTP 400" },
                { tag: "503 registration", register: true, method: "account", status: 503,
                  expected: KyRules.texts.registrationUnavailable },
                { tag: "503 sign-in", register: false, method: "email", status: 503, expected: "HTTP 503" },
                { tag: "401", register: false, method: "email", status: 401, expected: "Incorrect email or password." },
                { tag: "409 account name", register: true, method: "account", status: 409,
                  expected: "该账号名已被注册，请换一个。" },
                { tag: "409 e-mail", register: true, method: "email", status: 409,
                  expected: "该邮箱已注册，请切换到登录。" },
                { tag: "2xx without token", register: false, method: "email", status: 201,
                  expected: "登录响应不完整，请重试。" }
            ]
        }

        function test_loginFailure(row) {
            compare(KyRules.loginFailure(row.register, row.method, row.status, "", false,
                                         function(status) { return "HTTP " + status }), row.expected)
            compare(KyRules.loginFailure(false, "email", 0, "transport", false, function() { return "" }), "transport")
        }

        function test_ticket_data() {
            return [
                { tag: "36", ticket: root.ticket, valid: true },
                { tag: "35", ticket: root.ticket.substring(1), valid: false },
                { tag: "capitals", ticket: root.ticket.toUpperCase(), valid: false },
                { tag: "number", ticket: 42, valid: false }
            ]
        }

        function test_ticket(row) {
            compare(KyRules.isTicket(row.ticket), row.valid)
        }

        function test_preferences() {
            compare(KyRules.country(""), "")
            compare(KyRules.country("DE"), "DE")
            compare(KyRules.country("de"), "SG")
            compare(KyRules.country("DEU"), "SG")
            compare(KyRules.node("", "SG"), "SG01")
            compare(KyRules.node("", "DE"), "")
            compare(KyRules.textList("[\"a\",1,null,\"b\"]", 0), ["a", "b"])
            compare(KyRules.textList("{\"a\":1}", 0), [])
            compare(KyRules.textList("not json", 0), [])
            compare(KyRules.textList(JSON.stringify(Array(60).fill("n")), 50).length, 50)
            compare(KyRules.plainObject("[1]"), {})
            compare(KyRules.plainObject("{\"a\":1}"), { a: 1 })
        }
    }

    TestCase {
        id: startup
        name: "StartUp"
        when: windowShown

        function init() { root.prepare(startup) }

        function test_nothingConnectsBeforeTheSurfaceDecides() {
            mocks.connection.stored = { ownedProfiles: "[\"srv-1\",7,\"srv-2\"]", country: "xx" }
            mocks.connection.answers.kyReadSession = root.storedSession("tok-s", "a@example.org")
            BackendStubs.script("api", "GET", "/api/me",
                                root.reply({ email: "a@example.org", status: "active" }))
            const account = root.makeAccount(startup, {})
            account.kyStart()
            compare(mocks.log[0], "ConnectionController.kyAllowConnection false")
            compare(mocks.log[1], "SettingsController.toggleAutoConnect false")
            compare(account.kyDevice, "windows-6f1c2a54-3b7e-4f0a-9d2c-8e5b1a7c4d30")
            compare(account.kyCountry, "SG")
            compare(mocks.servers.calls, ["removeServer srv-1", "removeServer srv-2"])
            compare(mocks.connection.stored.ownedProfiles, "[]")
            compare(root.requests().length, 0)
            mocks.clock.advance(0)
            root.settle(startup, account)
            compare(root.requests("GET", "/api/me").length, 1)
            verify(account.kyAuthenticated)
            compare(shell.kyPage, "home")
            compare(account.kyMessage, "未连接")
            compare(account.kyEmail, "a@example.org")
            compare(root.requests("GET", "/api/client-capabilities").length, 1)
        }

        // The credential store is read only once the window has shown its
        // first frame: neither the receipts nor the session hold that frame.
        function test_storeReadAfterTheFirstFrame() {
            shell.kyFirstFrameShown = false
            mocks.connection.answers.kyReadSession = root.storedSession("tok-s", "a@example.org")
            BackendStubs.script("api", "GET", "/api/me",
                                root.reply({ email: "a@example.org", status: "active" }))
            const account = root.makeAccount(startup, {})
            account.kyStart()
            mocks.clock.advance(1000)
            const storeReads = function() {
                return mocks.connection.calls.filter(function(call) {
                    return call === "kyReadSession" || call === "kyReadDeletionReceipts"
                })
            }
            compare(storeReads(), [])
            verify(!account.kyStartupRestorePending)
            shell.kyFirstFrameShown = true
            compare(storeReads(), [])
            mocks.clock.advance(0)
            compare(storeReads(), ["kyReadDeletionReceipts", "kyReadSession"])
            root.settle(startup, account)
            verify(account.kyAuthenticated)
        }

        function test_connectionLeftUpIsStoppedFirst() {
            mocks.connection.isConnected = true
            mocks.connection.stored = { ownedProfiles: "[\"srv-1\"]" }
            mocks.connection.answers.kyReadSession = root.storedSession("tok-s", "a@example.org")
            BackendStubs.script("api", "GET", "/api/me", root.reply({ email: "a@example.org", status: "active" }))
            const account = root.makeAccount(startup, {})
            account.kyStart()
            compare(account.kyEndAction, "restore")
            verify(mocks.connection.calls.indexOf("stopTunnel") >= 0)
            mocks.clock.advance(100)
            compare(mocks.servers.calls, [])
            compare(root.requests().length, 0)
            compare(account.kyEndAction, "restore")
            mocks.connection.isConnected = false
            mocks.connection.connectionStateChanged()
            compare(account.kyEndAction, "")
            compare(mocks.servers.calls, ["removeServer srv-1"])
            root.settle(startup, account)
            compare(root.requests("GET", "/api/me").length, 1)
            verify(account.kyAuthenticated)
        }

        function test_tunnelUpWhileSignedOut_data() {
            return [
                { tag: "signed out", startupDone: true, token: "", restoring: false, action: "cancel" },
                { tag: "before the start-up restore", startupDone: false, token: "", restoring: false,
                  action: "restore" },
                { tag: "while restoring", startupDone: true, token: "tok-s", restoring: true, action: "restore" },
                { tag: "signed in", startupDone: true, token: "tok-s", restoring: false, action: "" }
            ]
        }

        // A tunnel that comes up (from the tray, the command line, another
        // run) while nobody is signed in is stopped.
        function test_tunnelUpWhileSignedOut(row) {
            const account = root.makeAccount(startup, { kyStartupRestorePending: !row.startupDone,
                                                        kyToken: row.token, kyRestoring: row.restoring })
            mocks.connection.isConnected = true
            mocks.connection.connectionStateChanged()
            compare(account.kyEndAction, row.action)
            compare(mocks.connection.calls.indexOf("stopTunnel") >= 0, row.action.length > 0)
            if (row.action.length === 0)
                return
            compare(account.kyPhase, "stopping")
            mocks.connection.isConnected = false
            mocks.connection.connectionStateChanged()
            compare(account.kyEndAction, "")
            compare(account.kyPhase, "idle")
            compare(account.kyToken, row.token)
        }

        function test_stopNotConfirmedOffersRetry() {
            mocks.connection.isConnected = true
            const account = root.makeAccount(startup, {})
            account.kyStart()
            mocks.clock.advance(4999)
            verify(!account.kyDisconnectRetryReady)
            account.kyStop("restore")
            compare(shell.kyNotice, "Confirming disconnection, please wait…")
            mocks.clock.advance(501)
            verify(account.kyDisconnectRetryReady)
            compare(account.kyFailureCode, "DISCONNECT_RECOVERY_TIMEOUT")
            compare(shell.kyError, KyRules.texts.stopUnconfirmed)
        }

        function test_restore_data() {
            return [
                { tag: "401", answer: root.reply({}, 401), error: "登录已失效，请重新登录。", cleared: true,
                  retry: false },
                { tag: "403", answer: root.reply({}, 403), error: "登录已失效，请重新登录。", cleared: true,
                  retry: false },
                { tag: "503", answer: root.reply({}, 503), error: "暂时无法验证登录，请重试或输入密码登录。",
                  cleared: false, retry: true },
                { tag: "transport", drop: true, error: "暂时无法验证登录，请重试或输入密码登录。", cleared: false,
                  retry: true },
                { tag: "not active", answer: root.reply({ email: "a@example.org", status: "suspended" }),
                  error: "暂时无法验证登录，请重试或输入密码登录。", cleared: false, retry: true },
                { tag: "no names", answer: root.reply({ status: "active", email: 5 }),
                  error: "暂时无法验证登录，请重试或输入密码登录。", cleared: false, retry: true },
                { tag: "user null", answer: [{ status: 200, body: "null" }],
                  error: "暂时无法验证登录，请重试或输入密码登录。", cleared: false, retry: true },
                { tag: "account name only", answer: root.reply({ account_name: "kestrel", status: "active" }),
                  error: "", cleared: false, retry: false, signedIn: true }
            ]
        }

        function test_restore(row) {
            mocks.connection.answers.kyReadSession = root.storedSession("tok-s", "a@example.org")
            if (row.drop)
                BackendStubs.dropConnections("api", 10)
            else
                BackendStubs.script("api", "GET", "/api/me", row.answer)
            const account = root.makeAccount(startup, {})
            account.kyRestoreSession()
            verify(account.kyRestoring)
            verify(!account.kyAuthenticated)
            compare(account.kyLoginInput, "a@example.org")
            root.settle(startup, account)
            compare(shell.kyError, row.error)
            compare(mocks.connection.calls.indexOf("kyClearSession") >= 0, row.cleared)
            compare(account.kySavedSession, !row.cleared)
            compare(account.kyRestoreRetry, row.retry)
            compare(account.kyAuthenticated, row.signedIn === true)
            if (!row.signedIn)
                compare(account.kyToken, "")
        }

        function test_restoreRetryButtonRunsAgain() {
            mocks.connection.answers.kyReadSession = root.storedSession("tok-s", "a@example.org")
            BackendStubs.script("api", "GET", "/api/me",
                                [{ status: 503, body: "{}" }, { status: 200, body: "{\"email\":\"a@example.org\",\"status\":\"active\"}" }])
            const account = root.makeAccount(startup, {})
            account.kyRestoreSession()
            root.settle(startup, account)
            verify(account.kyRestoreRetry)
            account.kyRestoreSession()
            root.settle(startup, account)
            verify(account.kyAuthenticated)
            verify(!account.kyRestoreRetry)
        }

        function test_storeStates_data() {
            return [
                { tag: "unreadable", session: "{\"ok\":false}", error: "无法读取安全登录凭据，可输入密码登录。" },
                { tag: "not json", session: "{", error: "无法读取安全登录凭据，可输入密码登录。" },
                { tag: "token not text", session: "{\"ok\":true,\"token\":5}",
                  error: "无法读取安全登录凭据，可输入密码登录。" },
                { tag: "nothing stored", session: "{\"ok\":true}", error: "" }
            ]
        }

        function test_storeStates(row) {
            mocks.connection.answers.kyReadSession = row.session
            const account = root.makeAccount(startup, {})
            account.kyRestoreSession()
            compare(shell.kyError, row.error)
            verify(!account.kyRestoring)
            compare(root.requests().length, 0)
        }
    }

    TestCase {
        id: signIn
        name: "SignIn"
        when: windowShown

        function init() { root.prepare(signIn) }

        function test_localChecks_data() {
            const future = 1000000 + 100000
            const challenge = { id: root.challengeId, address: "new@example.org", reference: "Ab3_-xyZ",
                                expires: future }
            const form = "请填写有效邮箱或账号及密码。"
            const nameRule = "账号名需为 3–32 位小写字母、数字或下划线，并以字母开头。"
            const code = "Request and enter a valid six-digit email code."
            return [
                { tag: "identifier of 2", register: false, identifier: "ab", password: "pw", error: form },
                { tag: "no password", register: false, identifier: "abc", password: "", error: form },
                { tag: "password with NUL", register: false, identifier: "abc", password: "pa\u0000ss", error: form },
                { tag: "unpaired surrogate", register: false, identifier: "abc", password: "pa\uD800ss",
                  error: form },
                { tag: "email pattern", register: true, method: "email", identifier: "a@b", password: "0123456789",
                  confirmation: "0123456789", error: form },
                { tag: "account of 2", register: true, method: "account", identifier: "ab",
                  password: "0123456789", confirmation: "0123456789", error: nameRule },
                { tag: "account digit first", register: true, method: "account", identifier: "1abc",
                  password: "0123456789", confirmation: "0123456789", error: nameRule },
                { tag: "account of 33", register: true, method: "account", identifier: "a" + "b".repeat(32),
                  password: "0123456789", confirmation: "0123456789", error: nameRule },
                { tag: "account of 10000", register: true, method: "account", identifier: "a".repeat(10000),
                  password: "0123456789", confirmation: "0123456789", error: nameRule },
                { tag: "password of 9", register: true, method: "account", identifier: "kestrel",
                  password: "012345678", confirmation: "012345678", error: "注册密码至少需要 10 个字符。" },
                { tag: "unequal", register: true, method: "account", identifier: "kestrel",
                  password: "0123456789", confirmation: "0123456788", error: "两次输入的密码不一致。" },
                { tag: "code of 5", register: true, method: "email", identifier: "new@example.org",
                  password: "0123456789", confirmation: "0123456789", code: "12345", challenge: challenge,
                  error: code },
                { tag: "full-width code", register: true, method: "email", identifier: "new@example.org",
                  password: "0123456789", confirmation: "0123456789", code: "１２３４５６", challenge: challenge,
                  error: code },
                { tag: "challenge for another address", register: true, method: "email",
                  identifier: "other@example.org", password: "0123456789", confirmation: "0123456789",
                  code: "123456", challenge: challenge, error: code },
                { tag: "challenge expired", register: true, method: "email", identifier: "new@example.org",
                  password: "0123456789", confirmation: "0123456789", code: "123456",
                  challenge: { id: root.challengeId, address: "new@example.org", reference: "Ab3_-xyZ",
                               expires: 1000000 }, error: code },
                { tag: "no challenge", register: true, method: "email", identifier: "new@example.org",
                  password: "0123456789", confirmation: "0123456789", code: "123456", error: code }
            ]
        }

        function test_localChecks(row) {
            const account = root.makeAccount(signIn, {})
            account.kyRegistrationMethod = row.method || "email"
            account.kyRegisterMode = row.register
            account.kyLoginInput = row.identifier
            account.kyPasswordInput = row.password
            account.kyConfirmInput = row.confirmation || ""
            account.kyCodeInput = row.code || ""
            if (row.challenge)
                account.kyRegisterChallenge = row.challenge
            account.kyLogin(row.register)
            compare(shell.kyError, row.error)
            compare(shell.hides, 1)
            verify(!account.kyLoginBusy)
            compare(mocks.connection.calls, [])
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }

        function test_accountNameIsLowerCased() {
            BackendStubs.script("api", "POST", "/api/auth/account/register",
                                root.reply({ token: "t", user: { account_name: "kestrel", account_code: "K-77" } }))
            const account = root.makeAccount(signIn, {})
            account.kyRegistrationMethod = "account"
            account.kyRegisterMode = true
            account.kyLoginInput = "  KESTREL "
            account.kyPasswordInput = "0123456789"
            account.kyConfirmInput = "0123456789"
            account.kyLogin(true)
            root.settle(signIn, account)
            compare(root.bodyOf("POST", "/api/auth/account/register"),
                    { account_name: "kestrel", password: "0123456789" })
            compare(shell.kyNotice, "注册成功。请保存账号编码：K-77。编码不能代替密码。")
            compare(shell.kyPage, "home")
            verify(!account.kyRegisterMode)
            compare(account.kyPasswordInput, "")
        }

        function test_failures_data() {
            return [
                { tag: "400 on e-mail registration", register: true, method: "email", path: "/api/auth/email/register",
                  answer: root.reply({}, 400), error: KyRules.texts.codeMismatch },
                { tag: "503 on e-mail registration", register: true, method: "email",
                  path: "/api/auth/email/register", answer: root.reply({}, 503),
                  error: KyRules.texts.registrationUnavailable },
                { tag: "503 on account registration", register: true, method: "account",
                  path: "/api/auth/account/register", answer: root.reply({}, 503),
                  error: KyRules.texts.registrationUnavailable },
                { tag: "409 on account registration", register: true, method: "account",
                  path: "/api/auth/account/register", answer: root.reply({ detail: "taken" }, 409),
                  error: "该账号名已被注册，请换一个。" },
                { tag: "409 on e-mail registration", register: true, method: "email",
                  path: "/api/auth/email/register", answer: root.reply({}, 409), error: "该邮箱已注册，请切换到登录。" },
                { tag: "401", register: false, path: "/api/login", answer: root.reply({}, 401),
                  error: "Incorrect email or password." },
                { tag: "2xx without token", register: false, path: "/api/login", answer: root.reply({ user: {} }),
                  error: "登录响应不完整，请重试。" },
                { tag: "token not text", register: false, path: "/api/login",
                  answer: root.reply({ token: 42, user: {} }), error: "登录响应不完整，请重试。" },
                { tag: "empty token", register: false, path: "/api/login", answer: root.reply({ token: "" }),
                  error: "登录响应不完整，请重试。" },
                { tag: "500", register: false, path: "/api/login", answer: root.reply({}, 500),
                  error: "服务暂时未能完成请求（500），请稍后再试。" },
                { tag: "not json", register: false, path: "/api/login", answer: [{ status: 200, body: "<html>" }],
                  error: "服务器返回了无法识别的数据。" }
            ]
        }

        function test_failures(row) {
            BackendStubs.script("api", "POST", row.path, row.answer)
            mocks.connection.answers.kyReadSession = root.storedSession("old", "a@example.org")
            const account = root.makeAccount(signIn, { kyKeepSession: true })
            account.kyRegistrationMethod = row.method || "email"
            account.kyRegisterMode = row.register
            account.kyLoginInput = row.method === "account" ? "kestrel" : "new@example.org"
            account.kyPasswordInput = "0123456789"
            account.kyConfirmInput = "0123456789"
            account.kyCodeInput = "123456"
            account.kyRegisterChallenge = { id: root.challengeId, address: "new@example.org", reference: "Ab3_-xyZ",
                                            expires: mocks.clock.bootMs() + 300000 }
            account.kyLogin(row.register)
            root.settle(signIn, account)
            compare(root.requests("POST", row.path).length, 1)
            compare(shell.kyError, row.error)
            compare(account.kyToken, "")
            verify(!account.kyAuthenticated)
            compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kySaveSession") === 0 }), [])
            compare(account.kyPasswordInput, "0123456789")
            compare(shell.kyPage, "home")
        }

        // The default build's placeholder origins: the sign-in says that the
        // build has no backend, not that this computer's network failed.
        function test_signInWithoutABackend() {
            const account = root.makeAccount(signIn, { apiOrigin: "https://api.kestrelyard.example",
                                                       websiteOrigin: "https://www.kestrelyard.example" })
            account.kyLoginInput = "a@example.org"
            account.kyPasswordInput = "0123456789"
            account.kyLogin(false)
            root.settle(signIn, account)
            tryCompare(shell, "kyError", KyBackend.texts.noBackend)
            verify(!account.kyLoginBusy)
            verify(!account.kyAuthenticated)
            compare(root.requests().length, 0)
        }

        function test_longIdentifierIsSentAsTyped() {
            BackendStubs.script("api", "POST", "/api/login", root.reply({}, 401))
            const account = root.makeAccount(signIn, {})
            account.kyLoginInput = "x".repeat(10000)
            account.kyPasswordInput = "pw"
            account.kyLogin(false)
            root.settle(signIn, account)
            compare(root.bodyOf("POST", "/api/login").email.length, 10000)
            compare(shell.kyError, "Incorrect email or password.")
            verify(!account.kyAuthenticated)
        }

        function test_keptSessionName_data() {
            return [
                { tag: "e-mail", user: { email: "a@example.org", account_name: "kestrel" }, name: "a@example.org" },
                { tag: "account name", user: { account_name: "kestrel", account_code: "K-1" }, name: "kestrel" },
                { tag: "identifier", user: { account_code: "K-1" }, name: "K-1-typed" },
                { tag: "user null", user: null, name: "K-1-typed" }
            ]
        }

        function test_keptSessionName(row) {
            BackendStubs.script("api", "POST", "/api/login", root.reply({ token: "tok", user: row.user }))
            const account = root.makeAccount(signIn, { kyKeepSession: true })
            account.kyLoginInput = " K-1-typed "
            account.kyPasswordInput = "pw"
            account.kyLogin(false)
            root.settle(signIn, account)
            verify(account.kyAuthenticated)
            compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kySaveSession") === 0 }),
                    ["kySaveSession tok " + row.name])
            verify(account.kySavedSession)
            compare(mocks.connection.calls[0], "kyClearSession")
        }

        function test_failedSaveTurnsKeepOff() {
            mocks.connection.answers.kySaveSession = false
            BackendStubs.script("api", "POST", "/api/login", root.reply({ token: "tok", user: { email: "a@b.org" } }))
            const account = root.makeAccount(signIn, { kyKeepSession: true })
            account.kyLoginInput = "a@b.org"
            account.kyPasswordInput = "pw"
            account.kyLogin(false)
            root.settle(signIn, account)
            verify(account.kyAuthenticated)
            verify(!account.kyKeepSession)
            verify(!account.kySavedSession)
            compare(shell.kyNotice, "无法安全保存登录，本次仅临时登录。")
        }

        function test_clearFailureStopsSignIn() {
            mocks.connection.answers.kyClearSession = false
            const account = root.makeAccount(signIn, {})
            account.kyLoginInput = "a@b.org"
            account.kyPasswordInput = "pw"
            account.kyLogin(false)
            compare(shell.kyError, "无法清除安全登录凭据，请重试。")
            verify(!account.kyLoginBusy)
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }

        function test_codeRequests() {
            BackendStubs.script("api", "POST", "/api/auth/email/code", root.reply(root.codeReply({})))
            const account = root.makeAccount(signIn, {})
            account.kyRegisterMode = true
            account.kyLoginInput = " New@Example.org "
            account.kySendEmailCode()
            root.settle(signIn, account)
            compare(root.bodyOf("POST", "/api/auth/email/code"), { email: "new@example.org", delivery_version: 2 })
            compare(account.kyRegisterChallenge.id, root.challengeId)
            compare(account.kyRegisterChallenge.address, "new@example.org")
            compare(shell.kyNotice, KyRules.texts.codeSent)
            const sent = account.kyRegisterResendAt - 60000
            compare(account.kyRegisterChallenge.expires, sent + 300000)
            mocks.clock.advance(59000 - (mocks.clock.bootMs() - sent))
            account.kySendEmailCode()
            mocks.clock.advance(999)
            account.kySendEmailCode()
            root.settle(signIn, account)
            compare(root.requests("POST", "/api/auth/email/code").length, 1)
            mocks.clock.advance(1)
            account.kySendEmailCode()
            root.settle(signIn, account)
            compare(root.requests("POST", "/api/auth/email/code").length, 2)
        }

        function test_lostCodeReplyStillWaits() {
            BackendStubs.dropConnections("api", 10)
            const account = root.makeAccount(signIn, {})
            account.kyRegisterMode = true
            account.kyLoginInput = "new@example.org"
            account.kySendEmailCode()
            root.settle(signIn, account)
            compare(shell.kyError, "Could not send the code. Please retry later.")
            BackendStubs.reset()
            BackendStubs.script("api", "POST", "/api/auth/email/code", root.reply(root.codeReply({})))
            account.kySendEmailCode()
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }

        function test_invalidCodeReplies_data() {
            return [
                { tag: "challenge of 31", answer: root.reply(root.codeReply({ challenge_id: root.challengeId.substring(0, 31) })),
                  kept: false, error: "Could not send the code. Please retry later." },
                { tag: "expires 59", answer: root.reply(root.codeReply({ expires_in: 59 })), kept: false,
                  error: "Could not send the code. Please retry later." },
                { tag: "expires 601", answer: root.reply(root.codeReply({ expires_in: 601 })), kept: false,
                  error: "Could not send the code. Please retry later." },
                { tag: "expires as text", answer: root.reply(root.codeReply({ expires_in: "300" })), kept: false,
                  error: "Could not send the code. Please retry later." },
                { tag: "reference differs", answer: root.reply(root.codeReply({ request_reference: "zzzzzzzz" })),
                  kept: false, error: "Could not send the code. Please retry later." },
                { tag: "429", answer: root.reply({}, 429), kept: true,
                  error: "Too many code requests. Wait for the countdown; if the limit persists, try again later." },
                { tag: "503", answer: root.reply({}, 503), kept: true,
                  error: "Email verification is unavailable. Please try later." },
                { tag: "404", answer: root.reply({}, 404), kept: false,
                  error: "Email verification is unavailable. Please try later." },
                { tag: "500", answer: root.reply({}, 500), kept: false,
                  error: "Could not send the code. Please retry later." }
            ]
        }

        function test_invalidCodeReplies(row) {
            BackendStubs.script("api", "POST", "/api/auth/email/code", row.answer)
            const account = root.makeAccount(signIn, {})
            const earlier = { id: root.challengeId, address: "new@example.org", reference: "Ab3_-xyZ",
                              expires: mocks.clock.bootMs() + 300000 }
            account.kyRegisterChallenge = earlier
            account.kyRegisterMode = true
            account.kyLoginInput = "new@example.org"
            account.kySendEmailCode()
            root.settle(signIn, account)
            compare(shell.kyError, row.error)
            compare(account.kyRegisterChallenge.id, row.kept ? root.challengeId : "")
        }

        function test_keepSessionWhenTheStoreFails() {
            const account = root.signedIn(signIn, { email: "a@b.org" }, false)
            mocks.connection.answers.kyClearSession = false
            mocks.connection.answers.kySaveSession = false
            account.kyKeepSession = true
            account.kySetKeepSession(false)
            verify(account.kyKeepSession)
            compare(shell.kyError, "无法清除安全登录凭据，请重试。")
            account.kyKeepSession = false
            account.kySetKeepSession(true)
            verify(!account.kyKeepSession)
            compare(shell.kyError, "无法安全保存登录，本次仅临时登录。")
        }

        function test_capabilityNotices_data() {
            return [
                { tag: "logout true", answer: root.reply({ logout: true, feedback: true }), notice: "" },
                { tag: "no logout", answer: root.reply({ feedback: true }), notice: "部分账号功能暂不可用。" },
                { tag: "404", answer: root.reply({}, 404), notice: "服务器尚未更新，部分账号功能暂不可用。" },
                { tag: "500", answer: root.reply({}, 500), notice: "账号功能暂未同步，请稍后刷新。" }
            ]
        }

        function test_capabilityNotices(row) {
            BackendStubs.script("api", "GET", "/api/client-capabilities", row.answer)
            const account = root.makeAccount(signIn, { kyToken: "t" })
            account.kyLoadCapabilities()
            root.settle(signIn, account)
            compare(shell.kyNotice, row.notice)
            compare(account.kyCapability("feedback"), row.tag === "logout true" || row.tag === "no logout")
        }
    }

    TestCase {
        id: ending
        name: "Ending"
        when: windowShown

        function init() { root.prepare(ending) }

        function test_signOut_data() {
            return [
                { tag: "200", answer: root.reply({}), error: "" },
                { tag: "500", answer: root.reply({}, 500),
                  error: "已在本机退出，但服务器注销未确认。旧会话可能仍有效。" }
            ]
        }

        function test_signOut(row) {
            const account = root.signedIn(ending, { email: "a@b.org" }, true)
            account.kyOwnedProfiles = ["srv-9"]
            BackendStubs.script("api", "POST", "/api/logout", row.answer)
            mocks.connection.isConnected = true
            account.kyConfirmLogout()
            compare(shell.confirmations[0][0], "logout")
            compare(shell.confirmations[0][1], "退出当前账号？")
            compare(shell.confirmations[0][2], KyRules.texts.logoutText)
            account.kyUserStop("logout")
            compare(mocks.connection.calls.slice(0, 3), ["kyAllowConnection false", "disconnectByUser", "kyClearSession"])
            mocks.clock.advance(0)
            compare(root.requests().length, 0)
            verify(account.kyAuthenticated)
            mocks.connection.isConnected = false
            mocks.connection.connectionStateChanged()
            root.settle(ending, account)
            compare(root.requests("POST", "/api/logout").length, 1)
            compare(root.bodyOf("POST", "/api/logout"), {})
            compare(BackendStubs.requests("api")[0].headers["authorization"], "Bearer tok-1")
            verify(!account.kyAuthenticated)
            compare(account.kyToken, "")
            compare(account.kyEmail, "")
            compare(mocks.servers.calls, ["removeServer srv-9"])
            compare(shell.kyError, row.error)
            compare(shell.kyPage, "home")
            compare(shell.kyPlanSummary, "尚未读取套餐")
            compare(account.kyPhase, "idle")
            compare(mocks.pages.calls, [])
            account.kyStop("logout")
            mocks.clock.advance(0)
            root.settle(ending, account)
            compare(root.requests("POST", "/api/logout").length, 1)
        }

        function test_failedRemovalKeepsTheAccount() {
            const account = root.signedIn(ending, { email: "a@b.org" }, true)
            mocks.connection.answers.kyClearSession = false
            account.kyUserStop("logout")
            compare(shell.kyError, "无法清除安全登录凭据，请重试。")
            verify(account.kyAuthenticated)
            compare(account.kyEndAction, "")
            compare(mocks.connection.calls, ["kyAllowConnection false", "disconnectByUser", "kyClearSession"])
        }

        function test_quit_data() {
            return [
                { tag: "kept session", keep: true, sent: 0 },
                { tag: "no kept session", keep: false, sent: 1 }
            ]
        }

        function test_quit(row) {
            const account = root.signedIn(ending, { email: "a@b.org" }, row.keep)
            compare(account.kySavedSession, row.keep)
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}))
            account.kyStop("quit")
            mocks.clock.advance(0)
            root.settle(ending, account)
            compare(root.requests("POST", "/api/logout").length, row.sent)
            compare(mocks.connection.calls.indexOf("kyClearSession"), -1)
            compare(mocks.pages.calls, ["closeApplication"])
        }

        function test_any401ExpiresTheSignIn() {
            const account = root.signedIn(ending, { email: "a@b.org" }, false)
            account.kyCapabilities = { feedback: true }
            BackendStubs.script("api", "POST", "/api/feedback", root.reply({}, 401))
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}, 401))
            account.kySubmitFeedback("slow")
            root.settle(ending, account)
            mocks.clock.advance(0)
            root.settle(ending, account)
            verify(!account.kyAuthenticated)
            compare(root.requests("POST", "/api/logout").length, 1)
            // The server no longer takes the token: nothing is left unconfirmed.
            compare(shell.kyError, "登录已失效，请重新登录。")
        }

        function test_capabilityRead401ExpiresTheSignIn() {
            const account = root.signedIn(ending, { email: "a@b.org" }, false)
            BackendStubs.script("api", "GET", "/api/client-capabilities", root.reply({}, 401))
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}))
            account.kyLoadCapabilities()
            root.settle(ending, account)
            verify(!account.kyAuthenticated)
            compare(shell.kyError, "登录已失效，请重新登录。")
            compare(root.requests("POST", "/api/logout").length, 1)
        }
    }

    TestCase {
        id: accountPages
        name: "AccountPages"
        when: windowShown

        function init() { root.prepare(accountPages) }

        function test_passwordChecks_data() {
            return [
                { tag: "no current", current: "", fresh: "0123456789", repeat: "0123456789",
                  error: "请输入当前密码。" },
                { tag: "new of 9", current: "old", fresh: "012345678", repeat: "012345678",
                  error: "新密码需要 10 至 256 个字符。" },
                { tag: "new of 257", current: "old", fresh: "x".repeat(257), repeat: "x".repeat(257),
                  error: "新密码需要 10 至 256 个字符。" },
                { tag: "unequal", current: "old", fresh: "0123456789", repeat: "0123456780",
                  error: "两次输入的新密码不一致。" }
            ]
        }

        function test_passwordChecks(row) {
            const account = root.signedIn(accountPages, { email: "a@b.org" }, false)
            account.kyCurrentPasswordInput = row.current
            account.kyNewPasswordInput = row.fresh
            account.kyRepeatPasswordInput = row.repeat
            account.kyChangePassword()
            compare(shell.kyError, row.error)
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }

        function test_passwordChange_data() {
            return [
                { tag: "success", answer: root.reply({ ok: true }), signedIn: false,
                  notice: "密码已修改，请重新登录。其他登录会话也已失效。", error: "" },
                { tag: "wrong current", answer: root.reply({ detail: "current password incorrect" }, 400),
                  signedIn: true, notice: "", error: "当前密码不正确。" },
                { tag: "401", answer: root.reply({}, 401), signedIn: false, notice: "",
                  error: "登录已失效，请重新登录。" }
            ]
        }

        function test_passwordChange(row) {
            const account = root.signedIn(accountPages, { email: "a@b.org" }, false)
            BackendStubs.script("api", "POST", "/api/password/change", row.answer)
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}))
            account.kyCurrentPasswordInput = "old-password"
            account.kyNewPasswordInput = "0123456789"
            account.kyRepeatPasswordInput = "0123456789"
            account.kyChangePassword()
            root.settle(accountPages, account)
            mocks.clock.advance(0)
            root.settle(accountPages, account)
            compare(root.bodyOf("POST", "/api/password/change"),
                    { current_password: "old-password", new_password: "0123456789" })
            compare(account.kyCurrentPasswordInput, "")
            compare(account.kyNewPasswordInput, "")
            compare(account.kyRepeatPasswordInput, "")
            compare(account.kyAuthenticated, row.signedIn)
            compare(shell.kyNotice, row.notice)
            compare(shell.kyError, row.error)
        }

        function test_passwordChangeRefusedWhileConnected() {
            const account = root.signedIn(accountPages, { email: "a@b.org" }, false)
            mocks.connection.isConnected = true
            account.kyCurrentPasswordInput = "old-password"
            account.kyNewPasswordInput = "0123456789"
            account.kyRepeatPasswordInput = "0123456789"
            account.kyChangePassword()
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }

        function openRecovery(account) {
            account.kyLoginInput = "Lost@Example.org"
            account.kyOpenPasswordRecovery()
            compare(shell.kyPage, "recovery")
            compare(account.kyRecoveryEmailInput, "Lost@Example.org")
        }

        function test_recoveryChecks_data() {
            return [
                { tag: "invalid e-mail", email: "lost@", code: "123456", password: "0123456789",
                  error: "Enter a valid email address." },
                { tag: "no challenge", email: "lost@example.org", code: "123456", password: "0123456789",
                  noChallenge: true, error: "Request a code and enter the six digits for this email." },
                { tag: "another address", email: "other@example.org", code: "123456", password: "0123456789",
                  error: "Request a code and enter the six digits for this email." },
                { tag: "expired", email: "lost@example.org", code: "123456", password: "0123456789",
                  expired: true, error: "Expired; request a new code" },
                { tag: "letters", email: "lost@example.org", code: "ab123456", password: "0123456789",
                  error: "Request and enter a valid six-digit email code." },
                { tag: "short password", email: "lost@example.org", code: "123456", password: "012345678",
                  error: "新密码需要 10 至 256 个字符。" },
                { tag: "unequal", email: "lost@example.org", code: "123456", password: "0123456789",
                  confirmation: "x123456789", error: "两次输入的新密码不一致。" }
            ]
        }

        function test_recoveryChecks(row) {
            const account = root.makeAccount(accountPages, {})
            openRecovery(account)
            if (!row.noChallenge)
                account.kyRecoveryChallenge = { id: root.challengeId, address: "lost@example.org",
                                                reference: "Ab3_-xyZ",
                                                expires: mocks.clock.bootMs() + (row.expired ? 0 : 300000) }
            account.kyRecoveryEmailInput = row.email
            account.kyRecoveryCodeInput = row.code
            account.kyRecoveryPasswordInput = row.password
            account.kyRecoveryConfirmInput = row.confirmation || row.password
            account.kyResetPassword()
            compare(shell.kyError, row.error)
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }

        function test_recovery_data() {
            return [
                { tag: "success", answer: root.reply({ ok: true }), page: "home",
                  notice: "密码已修改，请重新登录。其他登录会话也已失效。", error: "" },
                { tag: "200 without ok", answer: root.reply({}), page: "recovery", notice: KyRules.texts.checkEmail,
                  error: KyRules.texts.resetUnconfirmed },
                { tag: "429", answer: root.reply({}, 429), page: "recovery", notice: KyRules.texts.checkEmail,
                  error: "操作太频繁，请稍后再试。" },
                { tag: "400 code", answer: root.reply({ detail: "Verification code is invalid or expired" }, 400),
                  page: "recovery", notice: KyRules.texts.checkEmail, error: KyRules.texts.codeMismatch },
                { tag: "502", answer: root.reply({}, 502), page: "recovery", notice: KyRules.texts.checkEmail,
                  error: KyRules.texts.resetFailed + " (\u2068HTTP 502\u2069)",
                  english: "The password reset service could not complete this request. Try later or contact support."
                           + " (\u2068HTTP 502\u2069)" }
            ]
        }

        function test_recovery(row) {
            BackendStubs.script("api", "POST", "/api/auth/password/reset/code", root.reply(root.codeReply({})))
            BackendStubs.script("api", "POST", "/api/auth/password/reset", row.answer)
            const account = root.makeAccount(accountPages, {})
            openRecovery(account)
            account.kySendRecoveryCode()
            root.settle(accountPages, account)
            compare(root.bodyOf("POST", "/api/auth/password/reset/code"),
                    { email: "lost@example.org", delivery_version: 2 })
            compare(shell.kyNotice, KyRules.texts.checkEmail)
            account.kyRecoveryCodeInput = "１２３ ４５６"
            account.kyRecoveryPasswordInput = "0123456789"
            account.kyRecoveryConfirmInput = "0123456789"
            account.kyResetPassword()
            root.settle(accountPages, account)
            compare(root.bodyOf("POST", "/api/auth/password/reset"),
                    { email: "lost@example.org", challenge_id: root.challengeId, code: "123456",
                      password: "0123456789" })
            compare(account.kyRecoveryPasswordInput, "")
            compare(account.kyRecoveryConfirmInput, "")
            compare(shell.kyPage, row.page)
            compare(shell.kyNotice, row.notice)
            compare(shell.kyError, row.error)
            // The reason is worded in the language, the status kept after it.
            if (row.english !== undefined)
                compare(KyText.tr(row.error, "en"), row.english)
            if (row.page === "home") {
                compare(account.kyLoginInput, "lost@example.org")
                verify(mocks.connection.calls.indexOf("kyClearSession") >= 0)
            }
        }

        function test_lateRecoveryRepliesAreIgnored_data() {
            return [
                { tag: "older generation", change: function(account) { account.kyOpenPasswordRecovery() } },
                { tag: "changed address", change: function(account) { account.kyRecoveryEmailInput = "x@example.org" } },
                { tag: "page left", change: function(account) { shell.kyPage = "home" } }
            ]
        }

        function test_lateRecoveryRepliesAreIgnored(row) {
            BackendStubs.script("api", "POST", "/api/auth/password/reset/code",
                                [{ status: 200, body: JSON.stringify(root.codeReply({})), delayMs: 300 }])
            const account = root.makeAccount(accountPages, {})
            openRecovery(account)
            account.kySendRecoveryCode()
            row.change(account)
            tryVerify(function() { return root.requests().length === 1 }, 15000)
            root.settle(accountPages, account)
            compare(account.kyRecoveryChallenge.id, "")
            compare(shell.kyNotice, "")
        }

        function test_binding_data() {
            return [
                { tag: "linked", confirm: root.reply({ ok: true }),
                  me: root.reply({ email: " New@Example.org ", status: "active" }), email: "new@example.org",
                  page: "settings", notice: "Recovery email linked.", error: "" },
                { tag: "not confirmed", confirm: root.reply({ ok: false }), me: root.reply({}), email: "",
                  page: "email", notice: KyRules.texts.checkEmail, error: KyRules.texts.bindingUnconfirmed },
                { tag: "read-back differs", confirm: root.reply({ ok: true }),
                  me: root.reply({ email: "other@example.org" }), email: "", page: "email",
                  notice: KyRules.texts.checkEmail, error: KyRules.texts.readBackFailed },
                { tag: "read-back fails", confirm: root.reply({ ok: true }), me: root.reply({}, 500), email: "",
                  page: "email", notice: KyRules.texts.checkEmail, error: KyRules.texts.readBackFailed }
            ]
        }

        function test_binding(row) {
            const account = root.signedIn(accountPages, { account_name: "kestrel" }, true)
            BackendStubs.script("api", "POST", "/api/account/recovery-email/code", root.reply(root.codeReply({})))
            BackendStubs.script("api", "POST", "/api/account/recovery-email/confirm", row.confirm)
            BackendStubs.script("api", "GET", "/api/me", row.me)
            shell.kyPage = "settings"
            account.kyOpenEmailBinding()
            compare(shell.kyPage, "email")
            account.kyBindingEmailInput = "new@example.org"
            account.kySendBindingCode()
            root.settle(accountPages, account)
            compare(shell.kyNotice, KyRules.texts.checkEmail)
            account.kyBindingCodeInput = "123-456"
            account.kyConfirmBinding()
            root.settle(accountPages, account)
            compare(root.bodyOf("POST", "/api/account/recovery-email/confirm"),
                    { email: "new@example.org", challenge_id: root.challengeId, code: "123456" })
            compare(account.kyEmail, row.email)
            compare(shell.kyPage, row.page)
            compare(shell.kyNotice, row.notice)
            compare(shell.kyError, row.error)
            if (row.email.length > 0)
                compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kySaveSession") === 0 }),
                        ["kySaveSession tok-1 new@example.org"])
        }

        // The ticket stands isolated in the notice, which reads whole in
        // every language.
        function test_feedback_data() {
            const isolated = "\u2068" + root.ticket + "\u2069"
            return [
                { tag: "received", answer: root.reply({ ticket: root.ticket }),
                  notice: KyRules.texts.feedbackReceived + isolated, error: "",
                  english: "Feedback received. Reference: " + isolated },
                { tag: "ticket of 35", answer: root.reply({ ticket: root.ticket.substring(1) }), notice: "",
                  error: KyRules.texts.feedbackFailed, english: "Feedback was not submitted. Please retry later." },
                { tag: "500", answer: root.reply({}, 500), notice: "",
                  error: KyRules.texts.feedbackFailed, english: "Feedback was not submitted. Please retry later." }
            ]
        }

        function test_feedback(row) {
            const account = root.signedIn(accountPages, { email: "a@b.org" }, false)
            account.kyCapabilities = { feedback: true, logout: true }
            account.kyRouteNode = "DE02"
            shell.kyMode = "udp"
            mocks.settings.answers.getAppVersion = "5.0.2.323 (build <7>)"
            BackendStubs.script("api", "POST", "/api/feedback", row.answer)
            const errorCode = account.kyLastErrorCode
            account.kySubmitFeedback("connect")
            root.settle(accountPages, account)
            compare(root.bodyOf("POST", "/api/feedback"),
                    { category: "connect", app_version: "5.0.2.323 build 7", platform: "windows", node: "DE02",
                      protocol: "udp", state: "disconnected", error_code: errorCode })
            compare(shell.kyNotice, row.notice)
            compare(shell.kyError, row.error)
            compare(KyText.tr(row.notice + row.error, "en"), row.english)
        }

        function test_feedbackNeedsTheCapability() {
            const account = root.signedIn(accountPages, { email: "a@b.org" }, false)
            account.kyCapabilities = { logout: true }
            account.kySubmitFeedback("other")
            mocks.clock.advance(0)
            wait(0)
            compare(root.requests().length, 0)
        }
    }
}
