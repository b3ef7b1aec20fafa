import QtQuick
import "lib/KyBackend.js" as KyBackend

// The window's account script: every call of the product surface to the
// vendor's backend goes through kyRequest, which picks the origin, adds the
// headers, bounds the time on the boot clock, sends a lost read again where
// that is safe, drops answers for a sign-in session or connection attempt
// that has ended, and hands the caller one uniform result. The window creates
// it and hands it the controllers, the shell and a clock; pages bind to it.
QtObject {
    id: account

    // What the window hands over.
    property var shell: null
    property var clock: null
    property var connection: null
    property var imports: null
    property var servers: null
    property var settings: null
    property var ipSplitTunneling: null
    property var appSplitTunneling: null
    property var install: null
    property var subscription: null
    property var pages: null
    property var updates: null
    property string apiOrigin: ""
    property string websiteOrigin: ""

    // The sign-in session's bearer token; empty when signed out.
    property string kyToken: ""
    // Requests bind to these: a full abort raises both, a partial one the epoch.
    property int kySession: 0
    property int kyEpoch: 0
    property string kyLastErrorCode: "NONE"
    // The live request records.
    property var kyRequests: []

    // State the connect, switch and deletion flows drive; neutral until then.
    property string kyRouteProtocol: ""
    property string kyRouteTransport: ""
    property real kyAttemptDeadline: 0
    property real kySwitchDeadline: 0
    property bool kyAttemptRejectedExpired: false
    property bool kyDeletionPending: false
    property string kyDeletionRequestId: ""
    property int kyProtocolCheckGeneration: 0

    readonly property int kyRequestBudgetMs: 20000
    readonly property int kyAttemptCallBudgetMs: 15000
    readonly property int kySweepMs: 500
    readonly property int kyRetryStepMs: 1000
    readonly property int kyMaximumSends: 3

    // After the shared state of an abort changed and before its calls are
    // silenced; the flows clear what they own here.
    signal kyAborted(bool all)

    property int kySweepTimer: 0
    property var kySweepClock: null

    onClockChanged: kyStartSweep()
    Component.onCompleted: kyStartSweep()
    Component.onDestruction: kyStopSweep()

    function kyStopSweep() {
        if (kySweepTimer && kySweepClock && typeof kySweepClock.cancel === "function")
            kySweepClock.cancel(kySweepTimer)
        kySweepTimer = 0
        kySweepClock = null
    }

    function kyStartSweep() {
        kyStopSweep()
        if (clock && typeof clock.every === "function") {
            kySweepClock = clock
            kySweepTimer = clock.every(kySweepMs, kySweep)
        }
    }

    function kyTr(text) {
        return shell && typeof shell.kyTr === "function" ? shell.kyTr(text) : String(text)
    }

    function kyUiCopy(zh, zhHant, en) {
        return shell && typeof shell.kyUiCopy === "function" ? shell.kyUiCopy(zh, zhHant, en) : String(en)
    }

    function kyErrorText(status) {
        return KyBackend.errorText(status, kyTr)
    }

    function kyApiError(status, data) {
        return KyBackend.apiError(status, data, kyTr, kyUiCopy)
    }

    function kyNow() {
        return clock.bootMs()
    }

    function kyInBudget(scope) {
        return scope === "connection" && (kyAttemptDeadline > 0 || kySwitchDeadline > 0)
    }

    function kyIsStale(record) {
        return record.session !== kySession || (record.scope === "connection" && record.epoch !== kyEpoch)
    }

    // A call that ends before it is sent answers on the next turn of the
    // event loop, unless its session or attempt has ended by then.
    function kyRefuse(callback, scope, status, problem) {
        const session = kySession
        const epoch = kyEpoch
        clock.after(0, function() {
            if (session !== kySession || (scope === "connection" && epoch !== kyEpoch))
                return
            kyCall(callback, status, {}, problem, "")
        })
    }

    function kyCall(callback, status, data, problem, date) {
        if (typeof callback !== "function")
            return
        try {
            callback(status, data, problem, date)
        } catch (error) {
            console.warn("KyAccount: a request callback failed:", error)
        }
    }

    // method "GET" or "POST"; path beginning "/api/"; body an object or null;
    // callback (status, data, problem, date) at most once; scope "connection"
    // (default) or "account"; receiptToken replaces the session token on the
    // two deletion receipt calls.
    function kyRequest(method, path, body, callback, scope, receiptToken) {
        method = String(method)
        path = String(path)
        scope = scope === "account" ? "account" : "connection"
        const hasReceipt = receiptToken !== undefined && receiptToken !== null && receiptToken !== ""
        const sendPath = KyBackend.routePath(method, path, body, kyRouteProtocol, kyRouteTransport)
        if (hasReceipt && (typeof receiptToken !== "string" || !KyBackend.isReceiptEndpoint(method, path))) {
            kyRefuse(callback, scope, 0, KyBackend.texts.invalidReceiptScope)
            return
        }
        if (kyDeletionPending
                && !KyBackend.passesDeletionGate(method, path, kyDeletionRequestId, kyToken.length > 0)) {
            const copy = KyBackend.copies.deletionProcessing
            kyRefuse(callback, scope, 409, kyUiCopy(copy[0], copy[1], copy[2]))
            return
        }
        const now = kyNow()
        const inBudget = kyInBudget(scope)
        let deadline = now + kyRequestBudgetMs
        if (inBudget)
            deadline = Math.min(now + kyAttemptCallBudgetMs, kySwitchDeadline > 0 ? kySwitchDeadline : kyAttemptDeadline)
        const website = KyBackend.isWebsiteCall(method, path)
        let bodyText = ""
        if (body !== null && body !== undefined) {
            try {
                bodyText = JSON.stringify(body)
            } catch (error) {
                bodyText = undefined
            }
        }
        const record = {
            xhr: null,
            done: false,
            session: kySession,
            epoch: kyEpoch,
            scope: scope,
            deadline: deadline,
            locale: KyBackend.isMailCall(method, path) ? KyBackend.mailLocale(shell ? shell.kyLanguage : "") : "",
            sends: 0,
            resendAt: 0,
            method: method,
            url: (website ? websiteOrigin : apiOrigin) + sendPath,
            path: sendPath,
            body: bodyText,
            token: hasReceipt ? receiptToken : kyToken,
            retry: KyBackend.mayRetry(method, path, hasReceipt, inBudget),
            callback: callback
        }
        kyRequests.push(record)
        if (bodyText === undefined) {
            kyEnd(record, 0, {}, kyTr(KyBackend.texts.sendFailed), "")
            return
        }
        kySend(record)
    }

    function kySend(record) {
        if (record.done)
            return
        if (kyIsStale(record)) {
            record.done = true
            return
        }
        if (kyNow() >= record.deadline) {
            kyExpire(record)
            return
        }
        record.sends += 1
        record.resendAt = 0
        const xhr = new XMLHttpRequest()
        record.xhr = xhr
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                kyReplied(record, xhr)
        }
        try {
            xhr.open(record.method, record.url)
            const headers = KyBackend.headers(record.method, record.path, record.token, record.body.length > 0,
                                              record.locale)
            for (let i = 0; i < headers.length; ++i)
                xhr.setRequestHeader(headers[i][0], headers[i][1])
            if (record.body.length > 0)
                xhr.send(record.body)
            else
                xhr.send()
        } catch (error) {
            kyEnd(record, 0, {}, kyTr(KyBackend.texts.sendFailed), "")
        }
    }

    function kyReplied(record, xhr) {
        if (record.xhr !== xhr || record.done)
            return
        if (kyIsStale(record)) {
            record.done = true
            return
        }
        let status = 0
        let text = ""
        let date = ""
        try {
            status = Number(xhr.status) || 0
            text = status === 0 ? "" : String(xhr.responseText)
            date = xhr.getResponseHeader("Date") || ""
        } catch (error) {
            status = 0
        }
        const left = record.deadline - kyNow()
        if (status === 0 && record.retry && record.sends < kyMaximumSends && left > kyRetryStepMs) {
            const wait = kyRetryStepMs * record.sends
            record.resendAt = kyNow() + wait
            clock.after(wait, function() { kyResendIfDue(record) })
            return
        }
        const reply = KyBackend.readReply(text)
        let problem = ""
        if (reply.problem === "unrecognised")
            problem = kyTr(KyBackend.texts.unrecognised)
        else if (reply.problem === "incomplete")
            problem = kyTr(KyBackend.texts.incomplete)
        kyEnd(record, status, reply.data, problem, String(date))
    }

    function kyResendIfDue(record) {
        if (!record.done && record.resendAt > 0 && kyNow() >= record.resendAt)
            kySend(record)
    }

    function kyEnd(record, status, data, problem, date) {
        if (record.done)
            return
        record.done = true
        if (kyIsStale(record))
            return
        if (record.scope === "connection" && kyAttemptRejectedExpired)
            return
        kyLastErrorCode = KyBackend.lastErrorCode(kyLastErrorCode, status)
        kyCall(record.callback, status, data, problem, date)
    }

    function kyExpire(record) {
        const xhr = record.xhr
        kyEnd(record, 0, {}, kyTr(KyBackend.texts.timedOut), "")
        if (xhr)
            xhr.abort()
    }

    function kySweep() {
        const now = kyNow()
        const records = kyRequests.slice()
        for (let i = 0; i < records.length; ++i) {
            const record = records[i]
            if (record.done)
                continue
            if (now >= record.deadline)
                kyExpire(record)
            else if (record.resendAt > 0 && now >= record.resendAt)
                kySend(record)
        }
        kyRequests = kyRequests.filter(function(record) { return !record.done })
    }

    // Cancels without calling back: with all false the connection attempt's
    // calls, with all true the whole sign-in session's.
    function kyAbort(all) {
        kyAttemptDeadline = 0
        if (all)
            kySwitchDeadline = 0
        kyProtocolCheckGeneration += 1
        kyEpoch += 1
        if (all) {
            kySession += 1
            if (connection && typeof connection.kyCloseSecureCheckout === "function")
                connection.kyCloseSecureCheckout()
        }
        kyAborted(all)
        const records = kyRequests.slice()
        for (let i = 0; i < records.length; ++i) {
            const record = records[i]
            if (record.done || !(all || record.scope === "connection"))
                continue
            record.done = true
            if (record.xhr)
                record.xhr.abort()
        }
    }
}
