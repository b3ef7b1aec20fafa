import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyReceiptRules.js" as KyReceipts

// Device removal and account deletion, the two server operations whose
// answers can be lost: their records and receipts, the server's replies,
// the device list, and the deletion's effect on the connection and the
// sign-in, against the API stub, the mock controllers and the manual clock.
Item {
    id: root

    AccountTestRoot {
        id: harness
    }

    readonly property var mocks: harness.mocks
    readonly property var shell: harness.shell
    readonly property string owner: "KY-OWNER-1"
    readonly property string device: "windows-6f1c2a54-3b7e-4f0a-9d2c-8e5b1a7c4d30"
    readonly property string other: "windows-other"
    readonly property string releaseId: "11111111-1111-4111-8111-111111111111"
    readonly property string firstId: "00000000-0000-4000-8000-000000000001"
    readonly property string secondId: "00000000-0000-4000-8000-000000000002"

    function signedIn(testCase, properties) {
        const settings = Object.assign({ kyDevice: root.device }, properties || {})
        return harness.signedIn(testCase, { email: "a@b.org", account_code: owner }, settings)
    }

    function records() {
        const text = mocks.connection.stored.deviceReleaseRequests
        return text === undefined ? {} : JSON.parse(text)
    }

    function storeRecords(account, object) {
        mocks.connection.stored.deviceReleaseRequests = JSON.stringify(object)
        account.kyDeviceReleaseRequests = object
    }

    function releaseReply(overrides, status) {
        const answer = { device_id: root.other, request_id: root.firstId }
        for (const key in overrides)
            answer[key] = overrides[key]
        return harness.reply(answer, status)
    }

    function reconciledReply(device, requestId) {
        return harness.reply({ device_id: device, request_id: requestId, status: "reconciled_removed",
                               original_request_status: "unknown",
                               reconciliation_contract: "ky-device-release-state-v1", device_status: "disabled",
                               released_by_user: true, seat_generation: 3, seat_released: true,
                               node_revocation: "completed" })
    }

    function receipt(id, owner, state, token) {
        return { version: 1, request_id: id, owner: owner, token: token === undefined ? "tok-1" : token,
                 state: state }
    }

    function deletionReply(status, extra) {
        const answer = { request_id: root.firstId, status: status, login_sessions_revoked: true }
        for (const key in extra)
            answer[key] = extra[key]
        return harness.reply(answer)
    }

    readonly property var completed: ({ vpn_access_revoked: true, personal_profile_erased: true })

    function logIndex(line) {
        return mocks.log.indexOf(line)
    }

    TestCase {
        id: rules
        name: "ReceiptRules"

        readonly property var reconciledFields: ({ status: "reconciled_removed", original_request_status: "unknown",
                                                   reconciliation_contract: "ky-device-release-state-v1",
                                                   device_status: "disabled", released_by_user: true,
                                                   seat_generation: 1, seat_released: true,
                                                   node_revocation: "completed" })

        function withFields(extra) {
            const reply = { device_id: "d1", request_id: "r1" }
            for (const key in reconciledFields)
                reply[key] = reconciledFields[key]
            for (const name in extra)
                reply[name] = extra[name]
            return reply
        }

        function test_releaseResult_data() {
            const same = { device_id: "d1", request_id: "r1" }
            function plus(extra) { return Object.assign({}, same, extra) }
            const t = KyReceipts.texts
            return [
                { tag: "409 maintenance", check: false, status: 409,
                  data: { detail: "unsupported active connection requires maintenance" },
                  accepted: false, completed: false, disposition: "not_accepted", message: t.maintenance },
                { tag: "409 provisioning", check: false, status: 409, data: { detail: "device provision in progress" },
                  accepted: false, completed: false, disposition: "not_accepted", message: t.provisioning },
                { tag: "409 provisioning on a check", check: true, status: 409,
                  data: { detail: "device provision in progress" },
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "reconciled", check: true, status: 200, data: withFields({}),
                  accepted: true, completed: true, disposition: "accepted", message: t.reconciled, reconciled: true },
                { tag: "reconciled on a removal", check: false, status: 200, data: withFields({}),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "reconciled, seat generation 0", check: true, status: 200,
                  data: withFields({ seat_generation: 0 }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "reconciled, seat generation as text", check: true, status: 200,
                  data: withFields({ seat_generation: "3" }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "reconciled, seat generation 1.5", check: true, status: 200,
                  data: withFields({ seat_generation: 1.5 }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "unknown", check: true, status: 200, data: plus({ status: "unknown" }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.unknownReceipt },
                { tag: "pending", check: false, status: 200,
                  data: plus({ status: "pending", seat_released: false, node_revocation: "deferred" }),
                  accepted: true, completed: false, disposition: "accepted", message: t.releasePending },
                { tag: "completed", check: false, status: 200,
                  data: plus({ status: "completed", seat_released: true, node_revocation: "completed" }),
                  accepted: true, completed: true, disposition: "accepted", message: t.removed },
                { tag: "completed, another device", check: false, status: 200,
                  data: plus({ device_id: "d2", status: "completed", seat_released: true,
                               node_revocation: "completed" }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "completed, another request", check: true, status: 200,
                  data: plus({ request_id: "r2", status: "completed", seat_released: true,
                               node_revocation: "completed" }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "completed, seat kept", check: true, status: 200,
                  data: plus({ status: "completed", seat_released: false, node_revocation: "completed" }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "completed with status 201", check: false, status: 201,
                  data: plus({ status: "completed", seat_released: true, node_revocation: "completed" }),
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt },
                { tag: "not an object", check: true, status: 200, data: [same],
                  accepted: false, completed: false, disposition: "unconfirmed", message: t.noValidReceipt }
            ]
        }

        function test_releaseResult(row) {
            const result = KyReceipts.releaseResult(row.check, row.status, row.data, "", "d1", "r1")
            compare(result.accepted, row.accepted)
            compare(result.completed, row.completed)
            compare(result.disposition, row.disposition)
            compare(result.message, row.message)
            compare(result.reconciled, row.reconciled === true)
        }

        function test_storedRecord_data() {
            const sixteen = []
            for (let i = 0; i < 16; ++i)
                sixteen.push("p" + i)
            return [
                { tag: "none before", previous: undefined, id: "r2", disposition: "",
                  expected: { request_id: "r2", disposition: "unconfirmed" } },
                { tag: "plain before", previous: "r1", id: "r2", disposition: "unconfirmed",
                  expected: { request_id: "r2", disposition: "unconfirmed" } },
                { tag: "refused before", previous: { request_id: "r1", disposition: "not_accepted" }, id: "r2",
                  disposition: "unconfirmed",
                  expected: { request_id: "r2", disposition: "unconfirmed", prior_not_accepted: ["r1"] } },
                { tag: "unconfirmed before", previous: { request_id: "r1", disposition: "unconfirmed" }, id: "r2",
                  disposition: "unconfirmed", expected: { request_id: "r2", disposition: "unconfirmed" } },
                { tag: "same id", previous: { request_id: "r1", disposition: "not_accepted" }, id: "r1",
                  disposition: "accepted", expected: { request_id: "r1", disposition: "accepted" } },
                { tag: "already listed", previous: { request_id: "r1", disposition: "not_accepted",
                                                     prior_not_accepted: ["r0", "r1"] }, id: "r2",
                  disposition: "", expected: { request_id: "r2", disposition: "unconfirmed",
                                               prior_not_accepted: ["r0", "r1"] } },
                { tag: "at most sixteen", previous: { request_id: "r1", disposition: "not_accepted",
                                                      prior_not_accepted: sixteen }, id: "r2", disposition: "",
                  expected: { request_id: "r2", disposition: "unconfirmed",
                              prior_not_accepted: sixteen.slice(1).concat(["r1"]) } },
                { tag: "wrong types in the prior list",
                  previous: { request_id: "r1", disposition: "accepted", prior_not_accepted: [3, "r0", null] },
                  id: "r2", disposition: "", expected: { request_id: "r2", disposition: "unconfirmed",
                                                         prior_not_accepted: ["r0"] } },
                { tag: "prior list not an array",
                  previous: { request_id: "r1", disposition: "accepted", prior_not_accepted: "r0" },
                  id: "r2", disposition: "", expected: { request_id: "r2", disposition: "unconfirmed" } },
                { tag: "no id removes", previous: { request_id: "r1" }, id: "", disposition: "", expected: null }
            ]
        }

        function test_storedRecord(row) {
            compare(KyReceipts.storedRecord(row.previous, row.id, row.disposition), row.expected)
        }

        function test_blocksConnection_data() {
            return [
                { tag: "no record", record: undefined, blocks: false },
                { tag: "plain text", record: "r1", blocks: true },
                { tag: "unconfirmed", record: { request_id: "r1", disposition: "unconfirmed" }, blocks: true },
                { tag: "accepted", record: { request_id: "r1", disposition: "accepted" }, blocks: true },
                { tag: "refused", record: { request_id: "r1", disposition: "not_accepted" }, blocks: false },
                { tag: "refused without id", record: { disposition: "not_accepted" }, blocks: true },
                { tag: "refused, id a number", record: { request_id: 7, disposition: "not_accepted" }, blocks: true },
                { tag: "a number", record: 7, blocks: true },
                { tag: "null", record: null, blocks: true },
                { tag: "an array", record: ["r1"], blocks: true }
            ]
        }

        function test_blocksConnection(row) {
            compare(KyReceipts.blocksConnection(row.record), row.blocks)
        }

        function test_nextDisposition_data() {
            return [
                { tag: "stored id", record: { request_id: "r1", disposition: "unconfirmed" }, id: "r1",
                  disposition: "accepted", keep: false, expected: "accepted" },
                { tag: "another id", record: { request_id: "r1", disposition: "unconfirmed" }, id: "r2",
                  disposition: "accepted", keep: false, expected: "" },
                { tag: "accepted is final", record: { request_id: "r1", disposition: "accepted" }, id: "r1",
                  disposition: "not_accepted", keep: false, expected: "" },
                { tag: "a check keeps a refusal", record: { request_id: "r1", disposition: "not_accepted" },
                  id: "r1", disposition: "unconfirmed", keep: true, expected: "" },
                { tag: "a removal does not", record: { request_id: "r1", disposition: "not_accepted" },
                  id: "r1", disposition: "unconfirmed", keep: false, expected: "unconfirmed" },
                { tag: "plain record", record: "r1", id: "r1", disposition: "not_accepted", keep: false,
                  expected: "not_accepted" }
            ]
        }

        function test_nextDisposition(row) {
            compare(KyReceipts.nextDisposition(row.record, row.id, row.disposition, row.keep), row.expected)
        }

        function test_deviceName_data() {
            return [
                { tag: "empty", name: "", expected: "" },
                { tag: "blank", name: "   ", expected: "" },
                { tag: "80", name: "n".repeat(80), expected: "n".repeat(80) },
                { tag: "81", name: "n".repeat(81), expected: "" },
                { tag: "trimmed", name: "  Laptop ", expected: "Laptop" },
                { tag: "not text", name: 42, expected: "" }
            ]
        }

        function test_deviceName(row) {
            compare(KyReceipts.deviceName(row.name), row.expected)
        }

        function test_receipts_data() {
            const a = root.receipt("a", "O1", "not_accepted")
            const b = root.receipt("b", "O2", "unconfirmed")
            const c = root.receipt("c", "O1", "accepted")
            return [
                { tag: "selects the owner's", receipts: [a, b, c], owner: "O1", open: "c", pending: true },
                { tag: "else anyone's", receipts: [a, b], owner: "O1", open: "b", pending: false },
                { tag: "refused only", receipts: [a], owner: "O1", open: "", pending: false },
                { tag: "none", receipts: [], owner: "O1", open: "", pending: false },
                { tag: "no owner", receipts: [b, c], owner: "", open: "b", pending: false }
            ]
        }

        function test_receipts(row) {
            compare(KyReceipts.ownersOpenId(row.receipts, row.owner), row.open)
            compare(KyReceipts.deletionPending("tok", row.owner, row.receipts), row.pending)
            verify(!KyReceipts.deletionPending("", row.owner, row.receipts))
        }

        function test_receiptAnswer_data() {
            const good = root.receipt(root.firstId, "O1", "accepted")
            return [
                { tag: "good", answer: JSON.stringify({ ok: true, receipts: [good] }), count: 1 },
                { tag: "not ok", answer: "{\"ok\":false}", count: -1 },
                { tag: "no list", answer: "{\"ok\":true}", count: -1 },
                { tag: "a bare list", answer: "[]", count: -1 },
                { tag: "not JSON", answer: "{", count: -1 },
                { tag: "bad state dropped",
                  answer: JSON.stringify({ ok: true, receipts: [Object.assign({}, good, { state: "done" })] }),
                  count: 0 }
            ]
        }

        function test_receiptAnswer(row) {
            const receipts = KyReceipts.receiptsFromAnswer(row.answer)
            compare(receipts === null ? -1 : receipts.length, row.count)
        }

        function test_deletionReply_data() {
            const id = root.firstId
            const base = { request_id: id, status: "pending", login_sessions_revoked: true }
            function with_(extra) { return Object.assign({}, base, extra) }
            return [
                { tag: "pending", status: 200, data: base, valid: true, verified: false },
                { tag: "completed", status: 200,
                  data: with_({ status: "completed", vpn_access_revoked: true, personal_profile_erased: true }),
                  valid: true, verified: true },
                { tag: "completed, profile kept", status: 200,
                  data: with_({ status: "completed", vpn_access_revoked: true }), valid: true, verified: false },
                { tag: "another request", status: 200, data: with_({ request_id: root.secondId }), valid: false,
                  verified: false },
                { tag: "sessions kept", status: 200, data: with_({ login_sessions_revoked: false }), valid: false,
                  verified: false },
                { tag: "revoked as text", status: 200, data: with_({ login_sessions_revoked: "true" }), valid: false,
                  verified: false },
                { tag: "status 202", status: 202, data: base, valid: false, verified: false },
                { tag: "other status word", status: 200, data: with_({ status: "queued" }), valid: false,
                  verified: false }
            ]
        }

        function test_deletionReply(row) {
            const reply = KyReceipts.deletionReply(row.status, row.data, root.firstId)
            compare(reply.valid, row.valid)
            compare(reply.verified, row.verified)
        }
    }

    TestCase {
        id: devices
        name: "Devices"
        when: windowShown

        function init() { harness.prepare(devices) }

        function test_listWithPlaceholdersAndReconciliation() {
            const account = root.signedIn(devices)
            const flow = account.kyDeviceFlow
            const stored = {}
            // Ten records of devices the server no longer lists: this device,
            // one without an id, and eight of ten others are checked.
            stored[root.owner + "|" + root.device] = { request_id: "r-self", disposition: "unconfirmed" }
            stored[root.owner + "|dev-noid"] = { disposition: "unconfirmed" }
            for (let i = 0; i < 10; ++i)
                stored[root.owner + "|dev-" + i] = { request_id: "00000000-0000-4000-8000-00000000010" + i,
                                                     disposition: "unconfirmed" }
            stored["someone-else|dev-x"] = "r-x"
            root.storeRecords(account, stored)
            BackendStubs.script("api", "GET", "/api/devices", harness.reply([
                { device_id: "dev-live", device_name: "Laptop", status: "active", last_online: "" },
                { device_name: "no id" }, 7]))
            BackendStubs.script("api", "GET", "/api/devices/dev-0/release-status",
                                root.reconciledReply("dev-0", "00000000-0000-4000-8000-000000000100"))
            // A completion without the reconciliation fields is left to a manual check.
            BackendStubs.script("api", "GET", "/api/devices/dev-1/release-status", harness.reply({
                device_id: "dev-1", request_id: "00000000-0000-4000-8000-000000000101", status: "completed",
                seat_released: true, node_revocation: "completed" }))
            let loads = 0
            account.kyAccountLoadRequested.connect(function(force) { if (force) loads += 1 })
            flow.kyLoadDevices()
            verify(flow.kyBusy)
            harness.settle(devices, account)
            verify(!flow.kyBusy)
            verify(flow.kyLoaded)
            const checks = harness.requests().filter(function(r) { return r.path.indexOf("/release-status") > 0 })
            compare(checks.length, 8)
            // Sent side by side: they reach the stub in any order.
            verify(checks.some(function(r) {
                return r.target === "/api/devices/dev-0/release-status?request_id=00000000-0000-4000-8000-000000000100"
            }))
            const ids = flow.kyDevices.map(function(row) { return row.device_id })
            verify(ids.indexOf("dev-live") === 0)
            verify(ids.indexOf("dev-0") < 0, "the reconciled record's row goes")
            verify(ids.indexOf("dev-1") > 0)
            verify(ids.indexOf(root.device) > 0)
            verify(ids.indexOf("dev-noid") > 0)
            verify(ids.indexOf("dev-x") < 0)
            compare(ids.length, 1 + 11)
            const placeholder = flow.kyDevices[ids.indexOf("dev-1")]
            compare(placeholder.device_name, "Removal request to verify")
            compare(placeholder.status, "unconfirmed")
            const kept = root.records()
            verify(kept[root.owner + "|dev-0"] === undefined)
            verify(kept[root.owner + "|dev-1"] !== undefined)
            compare(Object.keys(kept).length, Object.keys(stored).length - 1)
            compare(loads, 1)
            // Nothing was removed, signed out or stopped.
            compare(harness.requests().filter(function(r) { return r.method === "POST" }).length, 0)
            verify(account.kyAuthenticated)
            compare(mocks.connection.tunnelEnds(), [])
        }

        function test_listFailure_data() {
            return [
                { tag: "500", answer: harness.reply({}, 500), error: "设备列表读取失败，请重试。" },
                { tag: "not a list", answer: harness.reply({ devices: [] }), error: "设备列表读取失败，请重试。" }
            ]
        }

        function test_listFailure(row) {
            const account = root.signedIn(devices)
            BackendStubs.script("api", "GET", "/api/devices", row.answer)
            account.kyDeviceFlow.kyLoadDevices()
            harness.settle(devices, account)
            compare(account.kyDeviceFlow.kyError, row.error)
            verify(!account.kyDeviceFlow.kyLoaded)
            verify(!account.kyDeviceFlow.kyBusy)
        }

        function test_canRemove_data() {
            return [
                { tag: "active", row: { device_id: "d", status: "active" }, capability: true, removable: true },
                { tag: "disabled", row: { device_id: "d", status: "disabled" }, capability: true, removable: true },
                { tag: "pending", row: { device_id: "d", status: "pending" }, capability: true, removable: false },
                { tag: "no capability", row: { device_id: "d", status: "active" }, capability: false,
                  removable: false },
                { tag: "not eligible", row: { device_id: "d", status: "active", user_release_eligible: false },
                  capability: true, removable: false },
                { tag: "open record", row: { device_id: "d", status: "active" }, capability: true,
                  record: { request_id: "r", disposition: "unconfirmed" }, removable: false },
                { tag: "refused record", row: { device_id: "d", status: "active" }, capability: true,
                  record: { request_id: "r", disposition: "not_accepted" }, removable: true }
            ]
        }

        function test_canRemove(row) {
            const account = root.signedIn(devices)
            account.kyCapabilities = { user_device_release: row.capability }
            BackendStubs.script("api", "GET", "/api/devices", harness.reply([row.row]))
            if (row.record !== undefined) {
                const stored = {}
                stored[root.owner + "|d"] = row.record
                root.storeRecords(account, stored)
            }
            account.kyDeviceFlow.kyLoadDevices()
            harness.settle(devices, account)
            compare(account.kyDeviceFlow.kyCanRemoveDevice(row.row), row.removable)
        }

        function test_rename_data() {
            return [
                { tag: "empty", name: " ", sent: 0 },
                { tag: "81 characters", name: "n".repeat(81), sent: 0 },
                { tag: "80 characters", name: "n".repeat(80), sent: 1 }
            ]
        }

        function test_rename(row) {
            const account = root.signedIn(devices)
            account.kyCapabilities = { device_rename: true }
            BackendStubs.script("api", "POST", "/api/devices/d1/rename", harness.reply({}))
            BackendStubs.script("api", "GET", "/api/devices", harness.reply([]))
            account.kyDeviceFlow.kyRenameDevice("d1", row.name)
            harness.settle(devices, account)
            compare(harness.requests("POST", "/api/devices/d1/rename").length, row.sent)
            if (row.sent === 0) {
                compare(account.kyDeviceFlow.kyError, "设备名称需要 1 至 80 个字符。")
                return
            }
            compare(harness.bodyOf("POST", "/api/devices/d1/rename"), { device_name: row.name })
            compare(account.kyDeviceFlow.kyNotice, "设备名称已保存。")
            compare(harness.requests("GET", "/api/devices").length, 1)
        }

        // A refused removal lets the next one take a new id, stored before
        // the request with the old id kept; a removal whose answer is lost is
        // never sent again, only checked. (Qt's XMLHttpRequest reports a 409
        // as a lost answer: the refusals are checked on the rule table.)
        function test_removalIds() {
            const account = root.signedIn(devices)
            const flow = account.kyDeviceFlow
            const key = root.owner + "|" + root.other
            const stored = {}
            stored[key] = { request_id: root.releaseId, disposition: "not_accepted" }
            root.storeRecords(account, stored)
            verify(!flow.kyReleaseBlocksConnection(root.other))
            const path = "/api/devices/" + root.other + "/release"
            BackendStubs.script("api", "POST", path, [{ ending: "hang" }])
            flow.kyConfirmRemoveDevice(root.other, "Desk")
            // Worded in the window's language when the dialog opens.
            compare(shell.confirmations[0], ["release", shell.kyTr(KyReceipts.texts.removeTitle), "Desk\n\n"
                                             + shell.kyTr(KyReceipts.texts.removeOther)])
            flow.kyBeginDeviceRelease()
            compare(root.records()[key], { request_id: root.firstId, disposition: "unconfirmed",
                                           prior_not_accepted: [root.releaseId] })
            verify(flow.kyReleaseBlocksConnection(root.other))
            compare(flow.kyNotice, "Waiting for the original removal receipt…")
            tryVerify(function() { return harness.requests("POST", path).length === 1 }, 10000)
            compare(harness.bodyOf("POST", path), { request_id: root.firstId })
            mocks.clock.advance(21000)
            compare(flow.kyError, KyReceipts.texts.noValidReceipt)
            compare(root.records()[key].disposition, "unconfirmed")
            verify(!flow.kyBusy)
            flow.kyReleaseDevice(root.other, false)
            harness.settle(devices, account)
            compare(harness.requests("POST", path).length, 1)
            BackendStubs.script("api", "GET", "/api/devices/" + root.other + "/release-status",
                                root.releaseReply({ status: "pending", seat_released: false,
                                                    node_revocation: "deferred" }))
            flow.kyReleaseDevice(root.other, true)
            harness.settle(devices, account)
            compare(harness.requests("GET", "/api/devices/" + root.other + "/release-status")[0].target,
                    "/api/devices/" + root.other + "/release-status?request_id=" + root.firstId)
            compare(root.records()[key].disposition, "accepted")
            compare(root.records()[key].prior_not_accepted, [root.releaseId])
            compare(flow.kyNotice, KyReceipts.texts.releasePending)
            compare(harness.requests("POST", path).length, 1)
        }

        function test_freshIdMustDiffer() {
            const account = root.signedIn(devices)
            const stored = {}
            stored[root.owner + "|" + root.other] = { request_id: root.firstId, disposition: "not_accepted" }
            root.storeRecords(account, stored)
            account.kyDeviceFlow.kyReleaseDevice(root.other, false)
            harness.settle(devices, account)
            compare(harness.requests().length, 0)
            compare(account.kyDeviceFlow.kyError, KyReceipts.texts.releaseNotSaved)
            compare(root.records()[root.owner + "|" + root.other].disposition, "not_accepted")
        }

        function test_releaseNotStored() {
            const account = root.signedIn(devices)
            mocks.connection.answers.kyStorePreference = false
            account.kyDeviceFlow.kyReleaseDevice(root.other, false)
            harness.settle(devices, account)
            compare(harness.requests().length, 0)
            compare(account.kyDeviceFlow.kyError, KyReceipts.texts.releaseNotSaved)
        }

        function test_checkWithoutRecord() {
            const account = root.signedIn(devices)
            account.kyDeviceFlow.kyReleaseDevice(root.other, true)
            compare(account.kyDeviceFlow.kyNotice, "No pending removal request.")
            harness.settle(devices, account)
            compare(harness.requests().length, 0)
        }

        function test_plainRecordBlocksAndIsNeverResent() {
            const account = root.signedIn(devices)
            const stored = {}
            stored[root.owner + "|" + root.device] = "r-plain"
            root.storeRecords(account, stored)
            verify(account.kyDeviceFlow.kyReleaseBlocksConnection(root.device))
            account.kyDeviceFlow.kyReleaseDevice(root.device, false)
            harness.settle(devices, account)
            compare(harness.requests().length, 0)
        }

        function test_outcomes_data() {
            const completed = { status: "completed", seat_released: true, node_revocation: "completed" }
            const pending = { status: "pending", seat_released: false, node_revocation: "deferred" }
            const t = KyReceipts.texts
            return [
                { tag: "other device accepted", own: false, reply: pending, record: "accepted", signedIn: true,
                  notice: t.releasePending, error: "", reloads: 0 },
                { tag: "other device completed", own: false, reply: completed, record: null, signedIn: true,
                  notice: t.removed, error: "", reloads: 1 },
                { tag: "other device completed, not stored", own: false, reply: completed, failSave: true,
                  record: "unconfirmed", signedIn: true, notice: "", error: t.removalNotStored, reloads: 0 },
                { tag: "this device accepted", own: true, reply: pending, record: "accepted", signedIn: false,
                  after: t.releasePendingSignedOut },
                { tag: "this device completed", own: true, reply: completed, record: null, signedIn: false,
                  after: t.removed },
                { tag: "this device completed, not stored", own: true, reply: completed, failSave: true,
                  record: "unconfirmed", signedIn: false, after: t.removalNotStored }
            ]
        }

        function test_outcomes(row) {
            const account = root.signedIn(devices)
            const flow = account.kyDeviceFlow
            const target = row.own ? root.device : root.other
            const key = root.owner + "|" + target
            BackendStubs.script("api", "POST", "/api/devices/" + target + "/release",
                                root.releaseReply(Object.assign({ device_id: target }, row.reply)))
            BackendStubs.script("api", "GET", "/api/devices", harness.reply([]))
            BackendStubs.script("api", "POST", "/api/logout", harness.reply({}))
            let reloads = 0
            account.kyAccountLoadRequested.connect(function(force) { if (force) reloads += 1 })
            if (row.own)
                mocks.connection.isConnected = true
            flow.kyConfirmRemoveDevice(target, "Mine")
            flow.kyBeginDeviceRelease()
            if (row.own) {
                // The tunnel goes down first; the removal follows the stop.
                compare(account.kyEndAction, "release")
                compare(harness.requests().length, 0)
                mocks.connection.isConnected = false
                mocks.connection.connectionStateChanged()
            }
            if (row.failSave)
                mocks.connection.answers.kyStorePreference = function(k) { return k !== "deviceReleaseRequests" }
            // The stored record must be written before the answer is judged.
            if (row.failSave)
                compare(root.records()[key].disposition, "unconfirmed")
            harness.settle(devices, account)
            mocks.clock.advance(0)
            harness.settle(devices, account)
            compare(harness.requests("POST", "/api/devices/" + target + "/release").length, 1)
            const record = root.records()[key]
            compare(record === undefined ? null : record.disposition, row.record)
            compare(account.kyAuthenticated, row.signedIn)
            compare(harness.requests("POST", "/api/logout").length, 0)
            if (row.own) {
                compare(shell.kyNotice, row.after)
                return
            }
            compare(flow.kyNotice, row.notice)
            compare(flow.kyError, row.error)
            compare(reloads, row.reloads)
            compare(mocks.connection.tunnelEnds(), [])
        }
    }

    TestCase {
        id: deletion
        name: "Deletion"
        when: windowShown

        function init() { harness.prepare(deletion) }

        function submit(account) {
            const flow = account.kyDeletionFlow
            flow.kyOpenWindowsDeletion()
            compare(shell.kyPage, "deletion")
            flow.kyPasswordInput = "current-pw"
            flow.kyConfirmed = true
            flow.kyConfirmDeletion()
            compare(shell.confirmations[shell.confirmations.length - 1][0], "delete-account")
            flow.kyBeginDeletion()
            compare(flow.kyPasswordInput, "")
        }

        function test_confirmationNeedsPasswordAndBox() {
            const account = root.signedIn(deletion)
            const flow = account.kyDeletionFlow
            flow.kyPasswordInput = "pw"
            flow.kyConfirmDeletion()
            compare(shell.kyError, KyReceipts.texts.deletionInputMissing)
            compare(shell.confirmations.length, 0)
            flow.kyConfirmed = true
            flow.kyConfirmDeletion()
            compare(shell.confirmations[0], ["delete-account", shell.kyTr(KyReceipts.texts.deletionTitle),
                                             shell.kyTr(KyReceipts.texts.deletionText)])
        }

        function test_receiptStoredBeforeTheRequest() {
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "POST", "/api/account/deletion", root.deletionReply("pending"))
            submit(account)
            compare(mocks.connection.receipts, [root.receipt(root.firstId, root.owner, "unconfirmed")])
            verify(account.kyDeletionPending)
            compare(account.kyDeletionFlow.kyStatus, "Submitting deletion request…")
            compare(account.kyDeletionFlow.kyPendingPassword, "")
            harness.settle(deletion, account)
            const sent = harness.requests("POST", "/api/account/deletion")
            compare(sent.length, 1)
            compare(JSON.parse(sent[0].body), { request_id: root.firstId, current_password: "current-pw",
                                                confirm_permanent_deletion: true })
            compare(sent[0].headers["authorization"], "Bearer tok-1")
            compare(mocks.connection.receipts[0].state, "accepted")
            // Pending: other calls meet the gate.
            let refused = -1
            account.kyRequest("GET", "/api/devices", null, function(status) { refused = status }, "account")
            mocks.clock.advance(0)
            compare(refused, 409)
        }

        function test_receiptNotSaved_data() {
            return [
                { tag: "store refuses", code: root.owner, fail: true },
                { tag: "no account code", code: "", fail: false }
            ]
        }

        function test_receiptNotSaved(row) {
            const account = harness.signedIn(deletion, { email: "a@b.org", account_code: row.code },
                                             { kyDevice: root.device })
            if (row.fail)
                mocks.connection.answers.kySaveDeletionReceipt = false
            submit(account)
            harness.settle(deletion, account)
            compare(shell.kyError, "The private progress receipt could not be saved. Nothing was submitted.")
            compare(harness.requests().length, 0)
            compare(account.kyDeletionFlow.kyPendingPassword, "")
            verify(!account.kyDeletionPending)
        }

        function test_refusedBeforeAcceptance_data() {
            return [400, 401, 403, 422].map(function(status) { return { tag: String(status), status: status } })
        }

        function test_refusedBeforeAcceptance(row) {
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "POST", "/api/account/deletion", harness.reply({}, row.status))
            submit(account)
            harness.settle(deletion, account)
            mocks.clock.advance(0)
            compare(mocks.connection.receipts[0].state, "not_accepted")
            compare(account.kyDeletionFlow.kyStatus,
                    "Deletion was not accepted. Check your current password and sign-in.")
            verify(account.kyAuthenticated)
            verify(!account.kyDeletionPending)
            compare(harness.requests("POST", "/api/logout").length, 0)
            // A new request takes a new id.
            BackendStubs.script("api", "POST", "/api/account/deletion", root.deletionReply("pending",
                                { request_id: root.secondId }))
            submit(account)
            harness.settle(deletion, account)
            compare(harness.requests("POST", "/api/account/deletion").length, 2)
            compare(harness.bodyOf("POST", "/api/account/deletion").request_id, root.secondId)
        }

        function test_verifiedCompletionSignsOut() {
            const account = root.signedIn(deletion, { kyKeepSession: true })
            BackendStubs.script("api", "POST", "/api/account/deletion", root.deletionReply("completed", root.completed))
            submit(account)
            mocks.log = []
            harness.settle(deletion, account)
            mocks.clock.advance(0)
            harness.settle(deletion, account)
            // The tunnel is forbidden and closed before any storage.
            compare(mocks.log.slice(0, 3), ["ConnectionController.kyAllowConnection false",
                                            "ConnectionController.disconnectByUser",
                                            "ConnectionController.kySetDeletionReceiptState " + root.firstId + " "
                                            + root.owner + " tok-1 accepted"])
            verify(root.logIndex("ConnectionController.kyClearSessionIfTokenMatches tok-1") > 0)
            verify(root.logIndex("ConnectionController.kyClearDeletionReceipt " + root.firstId + " " + root.owner
                                 + " tok-1") > 0)
            compare(mocks.connection.calls.indexOf("kyClearSession"), -1)
            compare(mocks.connection.receipts, [])
            verify(!account.kyAuthenticated)
            verify(!account.kyKeepSession)
            compare(shell.kyNotice, "Account deletion completed.")
            compare(harness.requests("POST", "/api/logout").length, 0)
        }

        function test_storageFailures_data() {
            return [
                { tag: "state", member: "kySetDeletionReceiptState" },
                { tag: "session", member: "kyClearSessionIfTokenMatches" },
                { tag: "receipt", member: "kyClearDeletionReceipt" }
            ]
        }

        // A completed deletion whose local clean-up fails still ends the
        // tunnel; the next check retries the clean-up without a new request.
        function test_storageFailures(row) {
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "POST", "/api/account/deletion", root.deletionReply("completed", root.completed))
            BackendStubs.script("api", "GET", "/api/account/deletion/" + root.firstId,
                                root.deletionReply("completed", root.completed))
            submit(account)
            mocks.connection.answers[row.member] = false
            harness.settle(deletion, account)
            const flow = account.kyDeletionFlow
            compare(flow.kyStatus, KyReceipts.texts.cleanupUnconfirmed)
            verify(mocks.connection.calls.indexOf("kyAllowConnection false") >= 0)
            verify(mocks.connection.calls.indexOf("disconnectByUser") >= 0)
            verify(account.kyAuthenticated)
            delete mocks.connection.answers[row.member]
            flow.kyPollAttempts = KyReceipts.pollAttempts
            flow.kyCheckWindowsDeletion()
            harness.settle(deletion, account)
            mocks.clock.advance(0)
            harness.settle(deletion, account)
            compare(harness.requests("POST", "/api/account/deletion").length, 1)
            compare(mocks.connection.receipts, [])
            verify(!account.kyAuthenticated)
            compare(shell.kyNotice, "Account deletion completed.")
        }

        function test_pollingAfterSubmission() {
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "POST", "/api/account/deletion", root.deletionReply("pending"))
            BackendStubs.script("api", "GET", "/api/account/deletion/" + root.firstId, root.deletionReply("pending"))
            submit(account)
            const flow = account.kyDeletionFlow
            const path = "/api/account/deletion/" + root.firstId
            harness.settle(deletion, account)
            compare(flow.kyStatus, KyReceipts.texts.processing)
            for (let i = 1; i <= 12; ++i) {
                mocks.clock.advance(1999)
                compare(harness.requests("GET", path).length, i - 1 < 10 ? i - 1 : 10)
                mocks.clock.advance(1)
                harness.settle(deletion, account)
                compare(harness.requests("GET", path).length, Math.min(i, 10))
            }
            compare(harness.requests("GET", path)[0].headers["authorization"], "Bearer tok-1")
        }

        function test_restoredReceiptWaitsForACheck() {
            mocks.connection.receipts = [root.receipt(root.firstId, root.owner, "accepted")]
            BackendStubs.script("api", "GET", "/api/account/deletion/" + root.firstId, root.deletionReply("pending"))
            const account = harness.makeAccount(deletion, {})
            account.kyStart()
            // The store is read once the window has shown its first frame.
            mocks.clock.advance(0)
            compare(account.kyDeletionFlow.kySelectedId, root.firstId)
            verify(account.kyDeletionFlow.kyAnyOpenReceipt)
            account.kyDeletionFlow.kyOpenWindowsDeletion()
            mocks.clock.advance(30000)
            harness.settle(deletion, account)
            compare(harness.requests("GET", "/api/account/deletion/" + root.firstId).length, 0)
            account.kyDeletionFlow.kyCheckProcessingStatus()
            harness.settle(deletion, account)
            mocks.clock.advance(30000)
            harness.settle(deletion, account)
            compare(harness.requests("GET", "/api/account/deletion/" + root.firstId).length, 1)
            compare(account.kyDeletionFlow.kyStatus, KyReceipts.texts.processing)
        }

        function test_unconfirmedReplies_data() {
            return [
                { tag: "another request id", answer: root.deletionReply("pending", { request_id: root.secondId }) },
                { tag: "sessions not revoked", answer: root.deletionReply("pending", { login_sessions_revoked: false }) },
                { tag: "500", answer: harness.reply({}, 500) },
                { tag: "lost", answer: [{ ending: "hang" }] }
            ]
        }

        function test_unconfirmedReplies(row) {
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "POST", "/api/account/deletion", row.answer)
            submit(account)
            tryVerify(function() { return harness.requests("POST", "/api/account/deletion").length === 1 }, 10000)
            mocks.clock.advance(21000)
            harness.settle(deletion, account)
            mocks.clock.advance(30000)
            harness.settle(deletion, account)
            compare(account.kyDeletionFlow.kyStatus, KyReceipts.texts.unconfirmed)
            compare(mocks.connection.receipts[0].state, "unconfirmed")
            verify(account.kyDeletionPending)
            // Never sent twice, and a further submission is refused.
            compare(harness.requests("POST", "/api/account/deletion").length, 1)
            compare(harness.requests("GET", "/api/account/deletion/" + root.firstId).length, 0)
            account.kyDeletionFlow.kyPasswordInput = "again"
            account.kyDeletionFlow.kyConfirmed = true
            account.kyDeletionFlow.kyBeginDeletion()
            harness.settle(deletion, account)
            compare(harness.requests("POST", "/api/account/deletion").length, 1)
        }

        function test_twoOwners() {
            mocks.connection.receipts = [root.receipt(root.secondId, "KY-SOMEONE", "accepted", "tok-9"),
                                         root.receipt(root.firstId, root.owner, "accepted")]
            const account = root.signedIn(deletion)
            account.kyDeletionFlow.kyOpenWindowsDeletion()
            compare(account.kyDeletionFlow.kySelectedId, root.firstId)
            verify(account.kyDeletionPending)
            // Another owner's receipt alone leaves this account free.
            mocks.connection.receipts = [root.receipt(root.secondId, "KY-SOMEONE", "accepted", "tok-9")]
            account.kyDeletionFlow.kyOpenWindowsDeletion()
            compare(account.kyDeletionFlow.kySelectedId, root.secondId)
            verify(!account.kyDeletionPending)
        }

        function test_anotherOwnersCompletionLeavesTheSignIn() {
            mocks.connection.receipts = [root.receipt(root.firstId, "KY-SOMEONE", "accepted", "tok-9")]
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "GET", "/api/account/deletion/" + root.firstId,
                                root.deletionReply("completed", root.completed))
            account.kyDeletionFlow.kyCheckProcessingStatus()
            harness.settle(deletion, account)
            compare(harness.requests("GET", "/api/account/deletion/" + root.firstId)[0].headers["authorization"],
                    "Bearer tok-9")
            compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kyClearSessionIfTokenMatches") === 0 }),
                    ["kyClearSessionIfTokenMatches tok-9"])
            compare(mocks.connection.tunnelEnds(), [])
            compare(mocks.connection.receipts, [])
            verify(account.kyAuthenticated)
            compare(account.kyDeletionFlow.kyStatus, "Account deletion completed.")
        }

        // A receipt an older build left: checked with its token, never
        // changed, and removed with the old preference after completion.
        function test_legacyReceipt() {
            mocks.connection.receipts = [root.receipt(root.firstId, "", "legacy", "tok-old")]
            mocks.connection.stored.accountDeletionRequestId = root.firstId
            const account = harness.makeAccount(deletion, {})
            account.kyStart()
            // The store is read once the window has shown its first frame.
            mocks.clock.advance(0)
            BackendStubs.script("api", "GET", "/api/account/deletion/" + root.firstId,
                                root.deletionReply("completed", root.completed))
            account.kyDeletionFlow.kyCheckProcessingStatus()
            harness.settle(deletion, account)
            compare(harness.requests("GET", "/api/account/deletion/" + root.firstId)[0].headers["authorization"],
                    "Bearer tok-old")
            compare(mocks.connection.calls.filter(function(c) { return c.indexOf("kySetDeletionReceiptState") === 0 }),
                    [])
            verify(mocks.connection.calls.indexOf("kyClearSessionIfTokenMatches tok-old") >= 0)
            compare(mocks.connection.stored.accountDeletionRequestId, "")
            compare(mocks.connection.receipts, [])
            compare(account.kyDeletionFlow.kyStatus, "Account deletion completed.")
        }

        function test_archiveFailureReadsNothing() {
            mocks.connection.receipts = [root.receipt(root.firstId, root.owner, "accepted")]
            mocks.connection.answers.kyArchiveLegacyDeletionReceipt = false
            const account = harness.makeAccount(deletion, {})
            account.kyStart()
            // The store is read once the window has shown its first frame.
            mocks.clock.advance(0)
            compare(account.kyDeletionReceipts, [])
            compare(mocks.connection.calls.indexOf("kyReadDeletionReceipts"), -1)
        }

        function test_deletionStopsTheTunnelFirst() {
            const account = root.signedIn(deletion)
            BackendStubs.script("api", "POST", "/api/account/deletion", root.deletionReply("pending"))
            mocks.connection.isConnected = true
            submit(account)
            compare(account.kyEndAction, "delete-account")
            compare(mocks.connection.receipts, [])
            mocks.connection.isConnected = false
            mocks.connection.connectionStateChanged()
            harness.settle(deletion, account)
            compare(harness.requests("POST", "/api/account/deletion").length, 1)
            compare(mocks.connection.receipts[0].state, "accepted")
        }
    }
}
