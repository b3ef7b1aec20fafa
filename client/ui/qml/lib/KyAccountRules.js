.pragma library
.import "KyText.js" as KyText

// The account surface's rules that need no state: what a form must hold
// before anything is sent, how an e-mail code reply is judged, how a typed
// code is normalised, how stored preferences are read back and what a
// feedback report carries. KyAccount.qml runs the flows; a test calls these
// alone.

// Source texts; the caller words them in the window's language.
var texts = {
    storeUnreadable: "无法读取安全登录凭据，可输入密码登录。",
    signInExpired: "登录已失效，请重新登录。",
    restoreUnverified: "暂时无法验证登录，请重试或输入密码登录。",
    accountNameRule: "账号名需为 3–32 位小写字母、数字或下划线，并以字母开头。",
    formIncomplete: "请填写有效邮箱或账号及密码。",
    passwordsDiffer: "两次输入的密码不一致。",
    registrationPasswordShort: "注册密码至少需要 10 个字符。",
    codeRequired: "Request and enter a valid six-digit email code.",
    clearFailed: "无法清除安全登录凭据，请重试。",
    codeMismatch: "Code mismatch, replaced or expired. Match the request below; the last email to arrive may be an older request.",
    registrationUnavailable: "Registration unavailable. If the account was created, try signing in later.",
    wrongCredentials: "Incorrect email or password.",
    accountNameTaken: "该账号名已被注册，请换一个。",
    emailTaken: "该邮箱已注册，请切换到登录。",
    signInIncomplete: "登录响应不完整，请重试。",
    registered: "注册成功。请保存账号编码：",
    registeredTail: "。编码不能代替密码。",
    saveFailed: "无法安全保存登录，本次仅临时登录。",
    notConnected: "未连接",
    enterEmailFirst: "Enter a valid email first.",
    codeTooOften: "Too many code requests. Wait for the countdown; if the limit persists, try again later.",
    mailUnavailable: "Email verification is unavailable. Please try later.",
    codeNotSent: "Could not send the code. Please retry later.",
    codeSent: "Email submitted; delivery may be delayed. Match the request below and check spam. A successful resend replaces the old code.",
    codeExpired: "Expired; request a new code",
    capabilitiesUnsynced: "账号功能暂未同步，请稍后刷新。",
    serverOutdated: "服务器尚未更新，部分账号功能暂不可用。",
    someFeaturesUnavailable: "部分账号功能暂不可用。",
    logoutTitle: "退出当前账号？",
    logoutText: "将先断开连接，再清除本次登录信息与此版本导入的本地配置。下次需要重新登录。",
    logoutUnconfirmed: "已在本机退出，但服务器注销未确认。旧会话可能仍有效。",
    planNotRead: "尚未读取套餐",
    currentPasswordRequired: "请输入当前密码。",
    newPasswordLength: "新密码需要 10 至 256 个字符。",
    newPasswordsDiffer: "两次输入的新密码不一致。",
    passwordChanged: "密码已修改，请重新登录。其他登录会话也已失效。",
    processing: "Processing…",
    enterValidEmail: "Enter a valid email address.",
    requestCodeForEmail: "Request a code and enter the six digits for this email.",
    checkEmail: "Check your email. Use the code for this request reference.",
    requestUnconfirmed: "The verification request was not confirmed. Wait and try again.",
    resetUnconfirmed: "The result was not confirmed. Try signing in with your new password before requesting another reset.",
    tooOften: "操作太频繁，请稍后再试。",
    // Shown with a value after it (the status, the reference), so written in
    // Chinese: the window words such a text by its Chinese part.
    resetFailed: "密码重置服务未能完成此请求，请稍后再试或联系客服。",
    bindingUnconfirmed: "Email binding was not confirmed. Check the code or request a new one.",
    readBackFailed: "The result could not be read back. Reopen this page before retrying.",
    emailLinked: "Recovery email linked.",
    feedbackFailed: "反馈未提交成功，请稍后重试。",
    // Followed by the ticket: see resetFailed.
    feedbackReceived: "反馈已收到，编号：",
    confirmingStop: "Confirming disconnection, please wait…",
    stopping: "正在断开连接…",
    switchingTraffic: "正在切换流量模式…",
    switchingNode: "正在切换节点…",
    disconnected: "已断开连接",
    stopUnconfirmed: "尚未确认网络已恢复。请点击重试断开；仍失败时，可在连接详情中查看错误并反馈。",
    serverListLoading: "Reading saved connections from the system keyring. You can connect once it answers."
};

var resendMs = 60000;
var stopBudgetMs = 5000;
var feedbackCategories = ["install", "login", "connect", "slow", "disconnect", "layout", "other"];
var platformName = "windows";

function text(value) {
    return typeof value === "string" ? value : "";
}

function isEmail(value) {
    return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text(value));
}

function isAccountName(value) {
    return /^[a-z][a-z0-9_]{2,31}$/.test(text(value));
}

function isSixDigits(value) {
    return /^[0-9]{6}$/.test(text(value));
}

// A password the server receives exactly as typed: UTF-8 cannot carry an
// unpaired surrogate, and a NUL is cut off by too many peers.
function isSendablePassword(value) {
    var password = text(value);
    for (var i = 0; i < password.length; ++i) {
        var c = password.charCodeAt(i);
        if (c === 0)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            var next = i + 1 < password.length ? password.charCodeAt(i + 1) : 0;
            if (next < 0xDC00 || next > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

function emailKey(value) {
    return text(value).trim().toLowerCase();
}

// The digit blocks a code may be typed in, by the code point of their zero.
var digitZeros = [0xFF10, 0x0660, 0x06F0, 0x0966, 0x0E50];

function isSeparator(c) {
    return /\s/.test(String.fromCharCode(c)) || c === 0x00A0 || c === 0x200B || c === 0x200E || c === 0x200F
            || (c >= 0x2066 && c <= 0x2069) || c === 0x2D;
}

// Digits of other scripts become ASCII; separators go only when nothing but
// digits and separators is left, so digits are never picked out of text.
function normalizeVerificationCode(value) {
    var source = value === null || value === undefined ? "" : String(value);
    var mapped = "";
    for (var i = 0; i < source.length; ++i) {
        var c = source.charCodeAt(i);
        var digit = -1;
        for (var z = 0; z < digitZeros.length; ++z) {
            if (c >= digitZeros[z] && c <= digitZeros[z] + 9)
                digit = c - digitZeros[z];
        }
        mapped += digit >= 0 ? String(digit) : source.charAt(i);
    }
    var kept = "";
    for (var j = 0; j < mapped.length; ++j) {
        var code = mapped.charCodeAt(j);
        if (code >= 0x30 && code <= 0x39)
            kept += mapped.charAt(j);
        else if (!isSeparator(code))
            return mapped;
    }
    return kept;
}

// A code challenge as the surface keeps it; empty when none.
function noChallenge() {
    return { id: "", address: "", reference: "", expires: 0 };
}

// The challenge a code request's reply gives, or null when the reply is not
// one: an id of at least 32 characters, a whole "expires_in" from 60 to 600
// and the id's first eight characters as the reference.
function challengeFromReply(status, data, problem, address, sentAt, strictReference) {
    if (problem || status < 200 || status > 299 || data === null || typeof data !== "object")
        return null;
    var id = data.challenge_id;
    var expires = data.expires_in;
    var reference = data.request_reference;
    if (typeof id !== "string" || id.length < 32)
        return null;
    if (typeof expires !== "number" || !isFinite(expires) || Math.floor(expires) !== expires || expires < 60
            || expires > 600)
        return null;
    if (typeof reference !== "string" || reference !== id.substring(0, 8))
        return null;
    if (strictReference && !/^[A-Za-z0-9_-]{8}$/.test(reference))
        return null;
    return { id: id, address: address, reference: reference, expires: sentAt + expires * 1000 };
}

// The local problem with a code for `address`, or "" when it may be sent.
function challengeProblem(challenge, address, code, now) {
    if (!challenge || challenge.id.length === 0 || challenge.address !== address)
        return texts.requestCodeForEmail;
    if (now >= challenge.expires)
        return texts.codeExpired;
    if (!isSixDigits(code))
        return texts.codeRequired;
    return "";
}

// The sign-in or registration form's problem, or "" with what to send in
// `result.body` and `result.path`.
// form: register, method ("email" or "account"), identifier, password,
// confirmation, code, challenge, now.
function loginRequest(form) {
    var identifier = text(form.identifier).trim();
    var password = text(form.password);
    var result = { problem: "", path: "", body: null };
    if (!form.register) {
        if (identifier.length < 3 || password.length === 0 || !isSendablePassword(password)) {
            result.problem = texts.formIncomplete;
            return result;
        }
        result.path = "/api/login";
        result.body = { email: identifier, password: password };
        return result;
    }
    var byAccount = form.method === "account";
    var name = identifier.toLowerCase();
    var valid = byAccount ? isAccountName(name) : isEmail(identifier);
    if (!valid || password.length === 0 || !isSendablePassword(password)) {
        result.problem = byAccount ? texts.accountNameRule : texts.formIncomplete;
        return result;
    }
    if (password !== text(form.confirmation)) {
        result.problem = texts.passwordsDiffer;
        return result;
    }
    if (password.length < 10) {
        result.problem = texts.registrationPasswordShort;
        return result;
    }
    if (byAccount) {
        result.path = "/api/auth/account/register";
        result.body = { account_name: name, password: password };
        return result;
    }
    var challenge = form.challenge;
    var address = emailKey(identifier);
    var code = text(form.code);
    if (!challenge || challenge.id.length === 0 || challenge.address !== address || form.now >= challenge.expires
            || !isSixDigits(code)) {
        result.problem = texts.codeRequired;
        return result;
    }
    result.path = "/api/auth/email/register";
    result.body = { email: identifier, password: password, challenge_id: challenge.id, code: code };
    return result;
}

// The token of a sign-in reply, or "" when it has none that is usable.
function replyToken(data) {
    return data !== null && typeof data === "object" && typeof data.token === "string" ? data.token : "";
}

// The account as a reply's "user" (or the reply itself) reports it.
function accountFrom(user) {
    var source = user !== null && typeof user === "object" ? user : {};
    return { email: text(source.email), accountName: text(source.account_name),
             accountCode: text(source.account_code) };
}

// The message of a failed sign-in, first match wins; `errorText` words a
// status the surface has no text of its own for.
function loginFailure(register, method, status, problem, hasToken, errorText) {
    if (register && method === "email" && status === 400)
        return texts.codeMismatch;
    if (register && status === 503)
        return texts.registrationUnavailable;
    if (problem)
        return problem;
    if (status === 401)
        return texts.wrongCredentials;
    if (status === 409)
        return register && method === "account" ? texts.accountNameTaken : texts.emailTaken;
    if (status >= 200 && status <= 299 && !hasToken)
        return texts.signInIncomplete;
    return errorText(status);
}

// The message of a failed registration code request.
function codeRequestFailure(status, problem) {
    if (status === 429)
        return texts.codeTooOften;
    if (status === 404 || status === 503)
        return texts.mailUnavailable;
    return problem ? problem : texts.codeNotSent;
}

// The message of a failed password reset; an HTTP status stands isolated
// after the reason.
function resetFailure(status, data, problem) {
    if (status === 0 || (status === 200 && (problem || !(data && data.ok === true))))
        return texts.resetUnconfirmed;
    if (status === 429)
        return texts.tooOften;
    if (status === 400 && data && data.detail === "Verification code is invalid or expired")
        return texts.codeMismatch;
    return texts.resetFailed + " (" + KyText.isolate("HTTP " + status) + ")";
}

// The capability notice after a read, "" when there is none to show.
function capabilityNotice(status, problem, capabilities) {
    if (problem || status === 0 || status >= 500)
        return texts.capabilitiesUnsynced;
    if (status === 404)
        return texts.serverOutdated;
    if (!capabilities || capabilities.logout !== true)
        return texts.someFeaturesUnavailable;
    return "";
}

function newPasswordProblem(password, repeated) {
    var value = text(password);
    if (value.length < 10 || value.length > 256 || !isSendablePassword(value))
        return texts.newPasswordLength;
    if (value !== text(repeated))
        return texts.newPasswordsDiffer;
    return "";
}

// Preferences read back by their rules.

function parsed(value) {
    try {
        return JSON.parse(text(value));
    } catch (error) {
        return undefined;
    }
}

function country(value) {
    var code = text(value);
    return code === "" || /^[A-Z]{2}$/.test(code) ? code : "SG";
}

function node(value, countryCode) {
    var name = text(value);
    if (name.length > 0)
        return name;
    return countryCode === "SG" ? "SG01" : "";
}

function textList(value, limit) {
    var list = parsed(value);
    if (!Array.isArray(list))
        return [];
    var kept = list.filter(function(entry) { return typeof entry === "string"; });
    return limit > 0 ? kept.slice(0, limit) : kept;
}

function plainObject(value) {
    var object = parsed(value);
    return object !== null && typeof object === "object" && !Array.isArray(object) ? object : {};
}

// The feedback report's body.
// input: category, appVersion, node, protocol, connected, busy, errorCode.
function feedbackBody(input) {
    var version = text(input.appVersion).replace(/[^A-Za-z0-9._+ -]/g, "").substring(0, 48);
    var nodeName = text(input.node);
    var protocol = text(input.protocol).toLowerCase();
    return {
        category: feedbackCategories.indexOf(input.category) >= 0 ? input.category : "other",
        app_version: version.length > 0 ? version : "unknown",
        platform: platformName,
        node: /^[A-Za-z0-9_-]{0,40}$/.test(nodeName) ? nodeName : "",
        protocol: ["tcp", "udp", "auto"].indexOf(protocol) >= 0 ? protocol : "unknown",
        state: input.connected ? "connected" : (input.busy ? "connecting" : "disconnected"),
        error_code: text(input.errorCode)
    };
}

function isTicket(value) {
    return /^[a-f0-9-]{36}$/.test(text(value));
}
