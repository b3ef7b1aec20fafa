import QtQuick
import "lib/KyReceiptRules.js" as KyReceipts

// Account deletion: a receipt with a fresh request id goes into the
// credential store before the request is sent, so a deletion whose answer is
// lost is only ever checked again, never submitted twice, and a completed
// one can still finish its local clean-up after a restart.
QtObject {
    id: deletion

    property var account: null

    property string kySelectedId: ""
    property int kyGeneration: 0
    property bool kyBusy: false
    property bool kyCompletionVerified: false
    property int kyPollAttempts: KyReceipts.pollAttempts
    // A source text; the page words it in the window's language.
    property string kyStatus: ""
    // The page's fields, and the password held from confirmation to sending.
    property string kyPasswordInput: ""
    property bool kyConfirmed: false
    property string kyPendingPassword: ""

    readonly property var kySelected: {
        const receipts = account ? account.kyDeletionReceipts : []
        return kySelectedId.length > 0 ? KyReceipts.receiptById(receipts, kySelectedId) : null
    }
    // A receipt is on screen: the page offers the status check, not a new request.
    readonly property bool kyHasOpenReceipt: KyReceipts.isOpen(kySelected)
    readonly property bool kyAnyOpenReceipt: account !== null && account.kyDeletionReceipts.some(KyReceipts.isOpen)

    property int kyPollTimer: 0
    property var kyPollClock: null
    readonly property var kyClock: account ? account.clock : null
    onKyClockChanged: kyStartPolling()
    Component.onCompleted: kyStartPolling()
    Component.onDestruction: kyStopPolling()

    function kyStopPolling() {
        if (kyPollTimer && kyPollClock)
            kyPollClock.cancel(kyPollTimer)
        kyPollTimer = 0
        kyPollClock = null
    }

    function kyStartPolling() {
        kyStopPolling()
        if (kyClock && typeof kyClock.every === "function") {
            kyPollClock = kyClock
            kyPollTimer = kyClock.every(KyReceipts.pollMs, kyPoll)
        }
    }

    function kyText(text) {
        return account.kyTr(text)
    }

    function kySetStatus(text) {
        kyStatus = text
    }

    // The owner is signed in when the receipt is of the account code in use.
    function kyOwnerSignedIn(receipt) {
        return receipt !== null && receipt.owner.length > 0 && receipt.owner === account.kyAccountCode
                && account.kyToken.length > 0
    }

    // The account is gone: its tunnel ends, as the user asked by deleting it.
    function kyForbidConnection() {
        account.connection.kyAllowConnection(false)
        account.connection.disconnectByUser()
    }

    // Start-up: a receipt an older build left as a plain preference is moved
    // into the store first; without that, nothing else is read.
    function kyRestoreWindowsDeletion() {
        if (!account.connection.kyArchiveLegacyDeletionReceipt())
            return false
        return kyRefreshWindowsDeletion("")
    }

    // Reads the receipts again; an unreadable store leaves the held ones.
    function kyRefreshWindowsDeletion(preferredId) {
        const receipts = KyReceipts.receiptsFromAnswer(account.connection.kyReadDeletionReceipts())
        if (receipts === null)
            return false
        account.kyDeletionReceipts = receipts
        kySelectWindowsDeletion(KyReceipts.selectedId(receipts, preferredId, kySelectedId))
        return true
    }

    // Another receipt drops every answer of the one before and waits for an
    // explicit status check; the same one keeps its progress.
    function kySelectWindowsDeletion(id) {
        if (id === kySelectedId)
            return
        kySelectedId = id
        kyGeneration += 1
        kyBusy = false
        kyCompletionVerified = false
        kyPollAttempts = KyReceipts.pollAttempts
    }

    // The settings entry "Delete account", and the sign-in form's status entry.
    function kyOpenWindowsDeletion() {
        kyPasswordInput = ""
        kyConfirmed = false
        kyStatus = ""
        if (kyRefreshWindowsDeletion(""))
            kySelectWindowsDeletion(KyReceipts.ownersOpenId(account.kyDeletionReceipts, account.kyAccountCode))
        account.kyShowPage("deletion")
    }

    // "Check processing status": one check, no polling after it.
    function kyCheckOnce() {
        kyPollAttempts = KyReceipts.pollAttempts
        kyCheckWindowsDeletion()
    }

    function kyCheckProcessingStatus() {
        kyOpenWindowsDeletion()
        kyCheckOnce()
    }

    function kyConfirmDeletion() {
        if (kyBusy || account.kyDeletionPending || !account.kyAuthenticated)
            return
        account.kySetError("")
        if (!kyConfirmed || kyPasswordInput.length === 0) {
            account.kySetError(KyReceipts.texts.deletionInputMissing)
            return
        }
        account.shell.kyConfirm("delete-account", kyText(KyReceipts.texts.deletionTitle),
                                kyText(KyReceipts.texts.deletionText))
    }

    // Confirmed: a running connection goes down first, and the stop's end
    // submits.
    function kyBeginDeletion() {
        if (kyBusy || account.kyDeletionPending || !account.kyAuthenticated || kyPasswordInput.length === 0)
            return
        kyPendingPassword = kyPasswordInput
        kyPasswordInput = ""
        // The deletion is the user's own end: it lifts a kept block too.
        if (account.kyTunnelActive() || account.kyAnyBusy() || account.kyConnectFlow.kyBlockHeld)
            account.kyUserStop("delete-account")
        else
            kySubmitWindowsDeletion()
    }

    function kySubmitWindowsDeletion() {
        if (kyBusy || account.kyDeletionPending || !account.kyAuthenticated || kyPendingPassword.length === 0) {
            kyPendingPassword = ""
            return
        }
        const owner = account.kyAccountCode
        const token = account.kyToken
        const id = String(account.connection.kyCreateRequestId())
        if (owner.length === 0 || !account.connection.kySaveDeletionReceipt(id, owner, token)) {
            kyPendingPassword = ""
            account.kySetError(KyReceipts.texts.receiptNotSaved)
            return
        }
        if (!kyRefreshWindowsDeletion(id) || kySelectedId !== id || kySelected === null) {
            kyPendingPassword = ""
            kyWindowsDeletionStorageFailure(null)
            return
        }
        const receipt = kySelected
        const generation = kyGeneration
        const body = { request_id: id, current_password: kyPendingPassword, confirm_permanent_deletion: true }
        kyPendingPassword = ""
        kyPollAttempts = 0
        kyBusy = true
        kySetStatus(KyReceipts.texts.submitting)
        account.kyRequest("POST", "/api/account/deletion", body, function(status, data, problem) {
            if (!kyWindowsReceiptMatches(generation, receipt))
                return
            kyBusy = false
            if (KyReceipts.isRefusal(status, problem, receipt)) {
                // Refused before acceptance: the account stays, and so does
                // the sign-in, even on 401.
                if (!account.connection.kySetDeletionReceiptState(id, owner, token, "not_accepted")) {
                    kyWindowsDeletionStorageFailure(receipt)
                    return
                }
                kyRefreshWindowsDeletion(id)
                kySetStatus(KyReceipts.texts.notAccepted)
                return
            }
            kyApplyWindowsDeletionReceipt(status, data, receipt)
        }, "account", token)
    }

    function kyWindowsReceiptMatches(generation, receipt) {
        const selected = kySelected
        return generation === kyGeneration && selected !== null && selected.request_id === receipt.request_id
                && selected.owner === receipt.owner && selected.token === receipt.token
    }

    function kyApplyWindowsDeletionReceipt(status, data, receipt) {
        const reply = KyReceipts.deletionReply(status, data, receipt.request_id)
        if (!reply.valid) {
            kyPollAttempts = KyReceipts.pollAttempts
            kySetStatus(KyReceipts.texts.unconfirmed)
            return
        }
        kyCompletionVerified = reply.verified
        // A deleted account's tunnel ends before anything local can fail.
        if (reply.verified && kyOwnerSignedIn(receipt))
            kyForbidConnection()
        if (receipt.state !== "legacy") {
            if (!account.connection.kySetDeletionReceiptState(receipt.request_id, receipt.owner, receipt.token,
                                                              "accepted")) {
                kyWindowsDeletionStorageFailure(receipt)
                return
            }
            kyRefreshWindowsDeletion(receipt.request_id)
        }
        if (!reply.verified) {
            kySetStatus(KyReceipts.texts.processing)
            return
        }
        kyFinishWindowsDeletionCleanup(receipt)
    }

    function kyFinishWindowsDeletionCleanup(receipt) {
        const ownerSignedIn = kyOwnerSignedIn(receipt)
        const token = ownerSignedIn ? account.kyToken : receipt.token
        if (token.length > 0 && !account.connection.kyClearSessionIfTokenMatches(token)) {
            if (ownerSignedIn)
                kyForbidConnection()
            kySetStatus(KyReceipts.texts.cleanupUnconfirmed)
            return
        }
        if (account.kyStoredPreference("accountDeletionRequestId") === receipt.request_id
                && !account.kySaveText("accountDeletionRequestId", "")) {
            kyWindowsDeletionStorageFailure(receipt)
            return
        }
        if (!account.connection.kyClearDeletionReceipt(receipt.request_id, receipt.owner, receipt.token)) {
            kyWindowsDeletionStorageFailure(receipt)
            return
        }
        kyRefreshWindowsDeletion("")
        kySetStatus(KyReceipts.texts.completed)
        if (!ownerSignedIn)
            return
        account.kyKeepSession = false
        account.kySavedSession = false
        account.kyLogoutDone = true
        account.kySessionStoreCleared = true
        account.kyAfterLogoutNotice = kyStatus
        account.kyStop("logout")
    }

    function kyWindowsDeletionStorageFailure(receipt) {
        if (kyCompletionVerified && kyOwnerSignedIn(receipt))
            kyForbidConnection()
        kySetStatus(kyCompletionVerified ? KyReceipts.texts.cleanupUnconfirmed : KyReceipts.texts.unconfirmed)
    }

    function kyCheckWindowsDeletion() {
        const receipt = kySelected
        if (kyBusy || !KyReceipts.isOpen(receipt))
            return
        if (kyCompletionVerified) {
            kyFinishWindowsDeletionCleanup(receipt)
            return
        }
        if (receipt.token.length === 0) {
            kySetStatus(KyReceipts.texts.unconfirmed)
            return
        }
        const generation = kyGeneration
        kyBusy = true
        kySetStatus(KyReceipts.texts.checking)
        account.kyRequest("GET", "/api/account/deletion/" + receipt.request_id, null, function(status, data) {
            if (!kyWindowsReceiptMatches(generation, receipt))
                return
            kyBusy = false
            kyApplyWindowsDeletionReceipt(status, data, receipt)
        }, "account", receipt.token)
    }

    // Only a fresh submission polls: a restored receipt, an unconfirmed
    // reply and a manual check leave the attempts spent.
    function kyPoll() {
        if (!account || account.kyPage() !== "deletion" || kyBusy || kyCompletionVerified
                || kyPollAttempts >= KyReceipts.pollAttempts)
            return
        const receipt = kySelected
        if (!KyReceipts.isOpen(receipt) || receipt.token.length === 0)
            return
        kyPollAttempts += 1
        kyCheckWindowsDeletion()
    }
}
