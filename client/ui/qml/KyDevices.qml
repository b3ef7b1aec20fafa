import QtQuick
import "lib/KyAccountRules.js" as KyRules
import "lib/KyReceiptRules.js" as KyReceipts
import "lib/KyText.js" as KyText

// The account's devices: the list, renaming, and removal. A removal's
// request id is stored in "deviceReleaseRequests" before the request goes
// out, so a removal whose answer was lost is checked, never sent again.
QtObject {
    id: devices

    property var account: null

    property var kyDevices: []
    property bool kyBusy: false
    property bool kyLoaded: false
    // Source texts (or a reply's problem); the page words them in the
    // window's language, also after the language changes.
    property string kyError: ""
    property string kyNotice: ""
    property int kyGeneration: 0
    property int kyLoadedSession: -1
    property string kyLoadedScope: ""
    // The device a confirmation or a stop's end is about.
    property string kyConfirmDevice: ""
    property string kyContinueDevice: ""

    property Connections kyAccountWatch: Connections {
        target: devices.account
        function onKyAccountCleared() { devices.kyForget() }
    }

    function kyForget() {
        kyGeneration += 1
        kyDevices = []
        kyBusy = false
        kyLoaded = false
        kyError = ""
        kyNotice = ""
        kyConfirmDevice = ""
        kyContinueDevice = ""
    }

    function kyText(text) {
        return account.kyTr(text)
    }

    function kyReleaseScope() {
        return KyReceipts.releaseScope(account.kyAccountCode, account.kyAccountName, account.kyEmail)
    }

    function kyRecord(device) {
        return account.kyDeviceReleaseRequests[KyReceipts.releaseKey(kyReleaseScope(), device)]
    }

    function kyReleaseRequestFor(device) {
        return KyReceipts.requestFor(kyRecord(device))
    }

    function kyReleaseDispositionFor(device) {
        return KyReceipts.dispositionFor(kyRecord(device))
    }

    function kyHasReleaseRecord(device) {
        return kyRecord(device) !== undefined
    }

    function kyReleaseBlocksConnection(device) {
        return KyReceipts.blocksConnection(kyRecord(device))
    }

    // Saved first: when the preference cannot be written, nothing changes.
    function kyWriteRecords(records) {
        if (!account.kySaveText("deviceReleaseRequests", JSON.stringify(records)))
            return false
        account.kyDeviceReleaseRequests = records
        return true
    }

    function kyStoreReleaseRequest(device, requestId, disposition) {
        const key = KyReceipts.releaseKey(kyReleaseScope(), device)
        const records = Object.assign({}, account.kyDeviceReleaseRequests)
        const record = KyReceipts.storedRecord(records[key], requestId, disposition)
        if (record === null)
            delete records[key]
        else
            records[key] = record
        return kyWriteRecords(records)
    }

    function kyStoreReleaseDisposition(device, requestId, disposition, keepRejection) {
        const key = KyReceipts.releaseKey(kyReleaseScope(), device)
        const record = account.kyDeviceReleaseRequests[key]
        const next = KyReceipts.nextDisposition(record, requestId, disposition, keepRejection === true)
        if (next.length === 0)
            return true
        const records = Object.assign({}, account.kyDeviceReleaseRequests)
        // A plain record becomes an object with the same id.
        const kept = record !== null && typeof record === "object" ? record : {}
        records[key] = Object.assign({}, kept, { request_id: requestId, disposition: next })
        return kyWriteRecords(records)
    }

    function kyStatusPath(device, requestId) {
        return "/api/devices/" + encodeURIComponent(device) + "/release-status?request_id="
                + encodeURIComponent(requestId)
    }

    // ---- The list ----

    function kyLoadDevices() {
        if (!account.kyAuthenticated || account.kyEndAction.length > 0 || kyBusy)
            return
        const scope = kyReleaseScope()
        const token = account.kyToken
        kyGeneration += 1
        const generation = kyGeneration
        kyLoaded = false
        kyBusy = true
        kyError = ""
        account.kyRequest("GET", "/api/devices", null, function(status, data, problem) {
            if (generation !== kyGeneration || scope !== kyReleaseScope() || token !== account.kyToken)
                return
            if (status === 401) {
                kyBusy = false
                account.kyExpireLogin()
                return
            }
            if (problem || status !== 200 || !Array.isArray(data)) {
                kyBusy = false
                kyError = problem ? problem : KyReceipts.texts.listFailed
                return
            }
            const built = KyReceipts.deviceRows(data, account.kyDeviceReleaseRequests, scope, account.kyDevice)
            kyDevices = built.rows
            kyLoaded = true
            kyLoadedSession = account.kySession
            kyLoadedScope = scope
            if (built.reconcile.length > 0)
                kyReconcileMissingDevices(built.reconcile)
            else
                kyBusy = false
        }, "account")
    }

    // Records the server left out of the list are settled by a status check
    // only when the server reports the removal reconciled; nothing here
    // removes a device, signs out or touches the connection.
    function kyReconcileMissingDevices(missing) {
        const scope = kyReleaseScope()
        const token = account.kyToken
        const generation = kyGeneration
        let left = missing.length
        let changed = false
        kyBusy = true
        missing.forEach(function(device) {
            const requestId = kyReleaseRequestFor(device)
            account.kyRequest("GET", kyStatusPath(device, requestId), null, function(status, data, problem) {
                if (generation !== kyGeneration || scope !== kyReleaseScope() || token !== account.kyToken)
                    return
                const result = KyReceipts.releaseResult(true, status, data, problem, device, requestId)
                if (result.reconciled && kyReleaseRequestFor(device) === requestId) {
                    if (kyStoreReleaseRequest(device, "", "")) {
                        kyDevices = kyDevices.filter(function(row) { return row.device_id !== device })
                        changed = true
                    } else {
                        kyError = KyReceipts.texts.removalNotStored
                    }
                }
                left -= 1
                if (left > 0)
                    return
                kyBusy = false
                if (changed)
                    account.kyLoadAccount(true)
            }, "account")
        })
    }

    // The row's name; the window's own rows (a removal to verify, a device
    // without a name) are worded in the window's language.
    function kyRowName(row) {
        if (row.placeholder === true)
            return kyText(KyReceipts.texts.placeholderName)
        const name = KyRules.text(row.device_name)
        return name.length > 0 ? name : kyText(KyReceipts.texts.unnamedDevice)
    }

    // The name and the date are the device's own: isolated, they keep their
    // order inside a line of the window's words.
    function kyRowLabel(row) {
        return KyText.isolate(kyRowName(row))
                + (row.device_id === account.kyDevice ? kyText(KyReceipts.texts.thisDevice) : "")
    }

    function kyLastOnline(row) {
        const instant = KyRules.text(row.last_online)
        const shown = instant.length > 0 && typeof account.connection.kyFormatLocalTime === "function"
                ? String(account.connection.kyFormatLocalTime(instant, account.shell ? account.shell.kyLanguage : ""))
                : ""
        return kyText(KyReceipts.texts.lastOnline) + (shown.length > 0 ? KyText.isolate(shown) : "—")
    }

    function kyStatusWord(row) {
        return kyText(KyReceipts.statusWord(row.status))
    }

    // ---- Renaming ----

    function kyRenameDevice(device, name) {
        if (!account.kyAuthenticated || kyBusy || !account.kyCapability("device_rename"))
            return false
        const trimmed = KyReceipts.deviceName(name)
        if (trimmed.length === 0) {
            kyError = KyReceipts.texts.nameLength
            return false
        }
        kyBusy = true
        kyError = ""
        kyNotice = ""
        const generation = kyGeneration
        account.kyRequest("POST", "/api/devices/" + encodeURIComponent(device) + "/rename", { device_name: trimmed },
                          function(status, data, problem) {
            if (generation !== kyGeneration)
                return
            kyBusy = false
            if (status === 401) {
                account.kyExpireLogin()
                return
            }
            if (problem || status < 200 || status > 299) {
                kyError = problem ? problem : account.kyApiError(status, data)
                return
            }
            kyNotice = KyReceipts.texts.renamed
            kyLoadDevices()
        }, "account")
        return true
    }

    // ---- Removal ----

    function kyCanRemoveDevice(row) {
        if (!account.kyAuthenticated || !kyLoaded || kyLoadedSession !== account.kySession
                || kyLoadedScope !== kyReleaseScope() || kyBusy || account.kyDeletionPending
                || !account.kyCapability("user_device_release"))
            return false
        if (row === null || typeof row !== "object" || (row.status !== "active" && row.status !== "disabled")
                || row.user_release_eligible === false)
            return false
        return !kyHasReleaseRecord(row.device_id) || kyReleaseDispositionFor(row.device_id) === "not_accepted"
    }

    function kyConfirmRemoveDevice(device, label) {
        kyConfirmDevice = device
        const text = device === account.kyDevice ? KyReceipts.texts.removeThis : KyReceipts.texts.removeOther
        account.shell.kyConfirm("release", kyText(KyReceipts.texts.removeTitle),
                                String(label) + "\n\n" + kyText(text))
    }

    // Confirmed: removing this device while it connects or is busy stops the
    // tunnel first; the stop's end continues.
    function kyBeginDeviceRelease(device) {
        if (device === undefined)
            device = kyConfirmDevice
        kyConfirmDevice = ""
        if (typeof device !== "string" || device.length === 0)
            return
        if (device === account.kyDevice && (account.kyTunnelActive() || account.kyAnyBusy())) {
            kyContinueDevice = device
            account.kyStop("release")
            return
        }
        kyReleaseDevice(device, false)
    }

    function kyContinueRelease() {
        const device = kyContinueDevice
        kyContinueDevice = ""
        if (device.length > 0)
            kyReleaseDevice(device, false)
    }

    // A fresh request id, stored before anything is sent; "" when it could
    // not be stored.
    function kyNewReleaseRequest(device, previous) {
        const fresh = String(account.connection.kyCreateRequestId())
        if (fresh.length === 0 || fresh === previous || !kyStoreReleaseRequest(device, fresh, "unconfirmed")) {
            kyError = KyReceipts.texts.releaseNotSaved
            return ""
        }
        return fresh
    }

    function kyReleaseDevice(device, checkOnly) {
        checkOnly = checkOnly === true
        if (kyBusy || !account.kyAuthenticated || account.kyDeletionPending)
            return
        kyError = ""
        kyNotice = ""
        const record = kyRecord(device)
        let requestId = KyReceipts.requestFor(record)
        if (requestId.length > 0) {
            // A removal whose outcome is unknown, or that the server took,
            // is only ever checked; a refused one gives way to a new id.
            if (!checkOnly) {
                if (KyReceipts.dispositionFor(record) !== "not_accepted")
                    return
                requestId = kyNewReleaseRequest(device, requestId)
            }
        } else if (record !== undefined) {
            return
        } else if (checkOnly) {
            kyNotice = KyReceipts.texts.noPendingRemoval
            return
        } else {
            requestId = kyNewReleaseRequest(device, "")
        }
        if (requestId.length === 0)
            return
        const scope = kyReleaseScope()
        const token = account.kyToken
        kyBusy = true
        kyNotice = KyReceipts.texts.waitingReceipt
        const path = checkOnly ? kyStatusPath(device, requestId)
                               : "/api/devices/" + encodeURIComponent(device) + "/release"
        account.kyRequest(checkOnly ? "GET" : "POST", path, checkOnly ? null : { request_id: requestId },
                          function(status, data, problem) {
            if (scope !== kyReleaseScope() || token !== account.kyToken)
                return
            kyBusy = false
            if (kyReleaseRequestFor(device) !== requestId)
                return
            kyDeviceReleaseResult(device, requestId, checkOnly,
                                  KyReceipts.releaseResult(checkOnly, status, data, problem, device, requestId))
        }, "account")
    }

    // This device's sign-in ends locally; the server revoked it already.
    function kySignOutReleased(notice) {
        account.kyAfterLogoutNotice = notice
        account.kyLogoutDone = true
        account.kyStop("logout")
    }

    function kyDeviceReleaseResult(device, requestId, checkOnly, result) {
        const own = device === account.kyDevice
        const message = result.message
        if (!result.accepted) {
            kyStoreReleaseDisposition(device, requestId, result.disposition, checkOnly)
            kyNotice = ""
            kyError = message
            return
        }
        if (!result.completed) {
            if (!kyStoreReleaseDisposition(device, requestId, "accepted", false))
                return
            kyNotice = message
            // Only a pending removal is accepted and not yet complete.
            if (own)
                kySignOutReleased(KyReceipts.texts.releasePendingSignedOut)
            return
        }
        if (!kyStoreReleaseRequest(device, "", "")) {
            kyNotice = ""
            kyError = KyReceipts.texts.removalNotStored
            if (own)
                kySignOutReleased(kyError)
            return
        }
        kyNotice = message
        if (own) {
            kySignOutReleased(message)
            return
        }
        kyLoadDevices()
        account.kyLoadAccount(true)
    }
}
