.pragma library

// Device removals and account deletions are server operations whose answer
// can be lost. Each keeps a record of its request id, stored before the
// request goes out, so that an intent whose outcome is unknown is checked,
// never sent again. These rules judge the records and the server's replies;
// KyDevices.qml and KyDeletion.qml run the flows.

// Source texts; the caller words them in the window's language.
var texts = {
    listFailed: "设备列表读取失败，请重试。",
    noDevices: "暂无设备，首次连接时会自动登记本机。",
    thisDevice: "（本机）",
    lastOnline: "最后在线：",
    placeholderName: "Removal request to verify",
    // A device without a name, by the platform the window registers
    // ("windows", KyAccountRules.platformName).
    unnamedDevice: "Windows device",
    renamed: "设备名称已保存。",
    nameLength: "设备名称需要 1 至 80 个字符。",
    removeTitle: "Remove this device?",
    removeThis: "This device will disconnect and sign out when the removal request is accepted. Its slot is released after server confirmation. Your account and paid service time are kept.",
    removeOther: "This device will disconnect. Its device slot is released after the server confirms removal. Your account and paid service time are kept.",
    noPendingRemoval: "No pending removal request.",
    waitingReceipt: "Waiting for the original removal receipt…",
    maintenance: "An old connection still needs safe cleanup. This removal was not accepted; keep the original request reference.",
    provisioning: "This device is establishing a connection. This removal was not accepted; keep the original request reference.",
    reconciled: "The server confirmed this device is already removed and its slot is released.",
    unknownReceipt: "No receipt was found for this original request. Removal is unconfirmed; do not remove another device to retry.",
    releasePending: "The server accepted the request. Old connections are being reclaimed; its device slot has not been released.",
    removed: "Device removed.",
    noValidReceipt: "A valid original removal receipt has not been received. Check only this original request; do not submit another removal.",
    // This device's notice after a removal the server accepted but has not
    // completed: the reply's message and the sign-out, worded as one text.
    releasePendingSignedOut: "The server accepted the request. Old connections are being reclaimed; its device slot has not been released. This device is signed out. Sign in later to check the removal receipt.",
    removalNotStored: "The server confirmed removal, but its receipt could not be saved locally. Check the original request again.",
    releaseNotSaved: "The removal request could not be saved locally. Nothing was submitted.",
    deletionInputMissing: "Enter your current password and confirm permanent account deletion.",
    deletionTitle: "Permanently delete account?",
    deletionText: "This signs out all devices and removes this account and its VPN access. It cannot be undone. Existing recurring subscriptions must be managed with their original provider.",
    receiptNotSaved: "The private progress receipt could not be saved. Nothing was submitted.",
    submitting: "Submitting deletion request…",
    notAccepted: "Deletion was not accepted. Check your current password and sign-in.",
    unconfirmed: "The result is not confirmed. Check processing status; do not create another request.",
    processing: "Deletion is processing. VPN access is disabled while the server completes the request.",
    cleanupUnconfirmed: "Server deletion completed. Local sign-in cleanup is not yet confirmed; retry this status check.",
    completed: "Account deletion completed.",
    checking: "Checking deletion status…"
};

var reconcileLimit = 8;
var priorLimit = 16;
var deviceNameLimit = 80;
var pollAttempts = 10;
var pollMs = 2000;

function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
}

function isText(value) {
    return typeof value === "string" && value.length > 0;
}

// ---- Device release records ----

// The account the records are kept under: its code, else name, else e-mail.
function releaseScope(accountCode, accountName, email) {
    return [accountCode, accountName, email].filter(isText)[0] || "";
}

function releaseKey(scope, device) {
    return scope + "|" + device;
}

// A record is a plain request id (an older form) or an object.
function requestFor(record) {
    if (typeof record === "string")
        return record;
    return isObject(record) && typeof record.request_id === "string" ? record.request_id : "";
}

function dispositionFor(record) {
    return isObject(record) && typeof record.disposition === "string" ? record.disposition : "";
}

// Only a removal the server refused leaves the device free to connect; a
// plain or malformed record may stand for one it accepted.
function blocksConnection(record) {
    if (record === undefined)
        return false;
    return !(isObject(record) && isText(record.request_id) && record.disposition === "not_accepted");
}

// The record that replaces `previous` for `requestId`, or null to remove it.
// Ids the server refused stay listed, so an old receipt still matches later.
function storedRecord(previous, requestId, disposition) {
    if (!isText(requestId))
        return null;
    var record = { request_id: requestId, disposition: isText(disposition) ? disposition : "unconfirmed" };
    if (!isObject(previous))
        return record;
    var prior = Array.isArray(previous.prior_not_accepted)
            ? previous.prior_not_accepted.filter(isText).slice(-(priorLimit - 1)) : [];
    var old = requestFor(previous);
    if (previous.disposition === "not_accepted" && isText(old) && old !== requestId && prior.indexOf(old) < 0)
        prior.push(old);
    prior = prior.slice(-priorLimit);
    if (prior.length > 0)
        record.prior_not_accepted = prior;
    return record;
}

// The disposition to store for a reply about `requestId`, or "" to keep the
// record: only the stored id changes, "accepted" is final, and a read-only
// check never undoes a refusal.
function nextDisposition(record, requestId, disposition, keepRejection) {
    if (!isText(requestId) || requestFor(record) !== requestId)
        return "";
    var current = dispositionFor(record);
    if (current === "accepted")
        return "";
    if (keepRejection && disposition === "unconfirmed" && current === "not_accepted")
        return "";
    return disposition;
}

function isPositiveInteger(value) {
    return typeof value === "number" && isFinite(value) && Math.floor(value) === value && value >= 1;
}

// The server's reply to a removal or a status check, first match wins.
// Result: accepted, completed, disposition ("not_accepted", "accepted" or
// "unconfirmed"), reconciled and the message.
function releaseResult(check, status, data, problem, device, requestId) {
    function result(accepted, completed, disposition, message, reconciled) {
        return { accepted: accepted, completed: completed, disposition: disposition, message: message,
                 reconciled: reconciled === true };
    }
    var reply = isObject(data) ? data : {};
    if (!check && status === 409 && !problem) {
        if (reply.detail === "unsupported active connection requires maintenance")
            return result(false, false, "not_accepted", texts.maintenance);
        if (reply.detail === "device provision in progress")
            return result(false, false, "not_accepted", texts.provisioning);
    }
    var same = status === 200 && !problem && isText(device) && reply.device_id === device
            && isText(requestId) && reply.request_id === requestId;
    if (same && check && reply.status === "reconciled_removed" && reply.original_request_status === "unknown"
            && reply.reconciliation_contract === "ky-device-release-state-v1" && reply.device_status === "disabled"
            && reply.released_by_user === true && isPositiveInteger(reply.seat_generation)
            && reply.seat_released === true && reply.node_revocation === "completed")
        return result(true, true, "accepted", texts.reconciled, true);
    if (same && reply.status === "unknown")
        return result(false, false, "unconfirmed", texts.unknownReceipt);
    if (same && reply.status === "pending" && reply.seat_released === false && reply.node_revocation === "deferred")
        return result(true, false, "accepted", texts.releasePending);
    if (same && reply.status === "completed" && reply.seat_released === true && reply.node_revocation === "completed")
        return result(true, true, "accepted", texts.removed);
    return result(false, false, "unconfirmed", texts.noValidReceipt);
}

// The list's rows: the reply's rows with a text id, then a placeholder for
// every record of this scope whose device the reply left out. `reconcile`
// names the placeholders of other devices that a status check may settle.
function deviceRows(reply, records, scope, thisDevice) {
    var rows = [];
    var listed = {};
    for (var i = 0; i < reply.length; ++i) {
        var row = reply[i];
        if (!isObject(row) || !isText(row.device_id) || listed[row.device_id])
            continue;
        listed[row.device_id] = true;
        rows.push(row);
    }
    var reconcile = [];
    var prefix = scope + "|";
    for (var key in records) {
        if (key.indexOf(prefix) !== 0)
            continue;
        var device = key.substring(prefix.length);
        if (device.length === 0 || listed[device])
            continue;
        listed[device] = true;
        rows.push({ device_id: device, device_name: texts.placeholderName, status: "unconfirmed", placeholder: true });
        if (device !== thisDevice && isText(requestFor(records[key])) && reconcile.length < reconcileLimit)
            reconcile.push(device);
    }
    return { rows: rows, reconcile: reconcile };
}

function statusWord(status) {
    switch (status) {
    case "active": return "已登记";
    case "unconfirmed": return "Removal status unconfirmed";
    case "pending": return "Removal pending";
    default: return "Inactive";
    }
}

// The name to send, or "" when it is not 1 to 80 characters once trimmed.
function deviceName(value) {
    var name = typeof value === "string" ? value.trim() : "";
    return name.length >= 1 && name.length <= deviceNameLimit ? name : "";
}

// ---- Account deletion receipts ----

var receiptStates = ["unconfirmed", "accepted", "not_accepted", "legacy"];

function isReceipt(value) {
    return isObject(value) && isText(value.request_id) && typeof value.owner === "string"
            && typeof value.token === "string" && receiptStates.indexOf(value.state) >= 0;
}

// The receipts of the store's answer, or null when it is not a good one.
function receiptsFromAnswer(answer) {
    var parsed;
    try {
        parsed = JSON.parse(String(answer));
    } catch (error) {
        return null;
    }
    if (!isObject(parsed) || parsed.ok !== true || !Array.isArray(parsed.receipts))
        return null;
    return parsed.receipts.filter(isReceipt);
}

function isOpen(receipt) {
    return isReceipt(receipt) && receipt.state !== "not_accepted";
}

function receiptById(receipts, id) {
    for (var i = 0; i < receipts.length; ++i) {
        if (receipts[i].request_id === id)
            return receipts[i];
    }
    return null;
}

// A deletion of the signed-in account is waiting for its outcome.
function deletionPending(token, owner, receipts) {
    if (!isText(token) || !isText(owner) || !Array.isArray(receipts))
        return false;
    return receipts.some(function(receipt) {
        return receipt.owner === owner && (receipt.state === "unconfirmed" || receipt.state === "accepted");
    });
}

// The receipt to select after a read: the preferred one, else the one
// selected before, else the first open one; "" when there is none.
function selectedId(receipts, preferredId, currentId) {
    var ids = [preferredId, currentId];
    for (var i = 0; i < ids.length; ++i) {
        if (isText(ids[i]) && receiptById(receipts, ids[i]) !== null)
            return ids[i];
    }
    for (var j = 0; j < receipts.length; ++j) {
        if (isOpen(receipts[j]))
            return receipts[j].request_id;
    }
    return "";
}

// The open receipt of `owner`, else any open one; "" when none.
function ownersOpenId(receipts, owner) {
    var open = receipts.filter(isOpen);
    for (var i = 0; i < open.length; ++i) {
        if (isText(owner) && open[i].owner === owner)
            return open[i].request_id;
    }
    return open.length > 0 ? open[0].request_id : "";
}

// A refusal the server gave before it accepted the request.
function isRefusal(status, problem, receipt) {
    return !problem && [400, 401, 403, 422].indexOf(status) >= 0 && receipt.state !== "accepted";
}

// The server's receipt: valid when it is one for this request with the
// sessions revoked; verified when the deletion is complete.
function deletionReply(status, data, requestId) {
    var reply = isObject(data) ? data : {};
    var valid = status === 200 && reply.request_id === requestId
            && (reply.status === "pending" || reply.status === "completed") && reply.login_sessions_revoked === true;
    return { valid: valid, verified: valid && reply.status === "completed" && reply.vpn_access_revoked === true
             && reply.personal_profile_erased === true };
}
