.pragma library

// The rules of the window's backend calls that need no state: where a call
// goes, what it carries, whether it may be sent again, how a reply is read
// and how a failure is worded. KyAccount.qml sends; a test calls these alone.

var languageCodes = ["zh", "zh-Hant", "en", "ar", "de", "es", "fa", "fr", "hi", "id", "ja", "ko", "pt", "ru", "th",
                     "tr", "vi"];

var mailPaths = ["/api/auth/email/code", "/api/auth/password/reset/code", "/api/account/recovery-email/code"];
var deletionPath = "/api/account/deletion";
var signedOutPaths = ["/api/login", "/api/auth/password/reset/code", "/api/auth/password/reset"];
var planCatalogue = "/api/website/plans";
var websiteOpen = "/api/website/desktop-open";
var desktopHandoff = "/api/website/desktop-handoff";
var clientMarker = "windows/1";

// Source texts; the caller words them in the window's language.
var texts = {
    sendFailed: "网络请求未能发出，请重试。",
    unrecognised: "服务器返回了无法识别的数据。",
    incomplete: "服务器返回的数据不完整。",
    timedOut: "请求超时，请重试。",
    invalidReceiptScope: "Invalid receipt scope",
    signInExpired: "登录已失效，请重新登录。",
    blocked: "当前账号或设备暂不可连接，请在设置中检查套餐与设备。",
    tooMany: "操作太频繁，请稍后再试。",
    routeUnavailable: "这条线路暂不可用，请换一个地区或连接方式。",
    network: "网络请求失败，请检查本机网络后重试。",
    noBackend: "此版本未配置后端服务器，无法登录或使用账号功能。",
    otherStatus: "服务暂时未能完成请求（%1），请稍后再试。",
    deviceLimit: "设备名额已满，请在我的设备中停用旧设备。",
    deviceDisabled: "这台设备已被停用，请联系账号管理员恢复。",
    wrongPassword: "当前密码不正确。"
};

// Three-language texts: Simplified, Traditional, English.
var copies = {
    deletionProcessing: ["账号删除正在处理中。", "帳號刪除正在處理中。", "Account deletion is processing."],
    noActivePlan: ["当前没有有效套餐。请在首页选择订阅套餐。", "目前沒有有效方案。請在首頁選擇訂閱方案。",
                   "No active plan. Select Subscribe to a plan on Home."]
};

// A reply nested deeper than this is refused before it is parsed: the
// parser's recursion must never meet a server's nesting.
var maximumNesting = 256;

// A path segment taken from data, so "/" or "?" inside it stays data.
function segment(value) {
    return encodeURIComponent(value === null || value === undefined ? "" : String(value));
}

function isPositiveNumber(text) {
    return /^[1-9][0-9]*$/.test(text);
}

function queryHas(query, name, value) {
    var parts = query.split("&");
    for (var i = 0; i < parts.length; ++i) {
        var at = parts[i].indexOf("=");
        if (at < 0)
            continue;
        var key = parts[i].substring(0, at);
        var text = parts[i].substring(at + 1);
        try {
            key = decodeURIComponent(key);
            text = decodeURIComponent(text);
        } catch (error) {
            continue;
        }
        if (key === name && text === value)
            return true;
    }
    return false;
}

// The Windows routes of provisioning and candidate reads; every other path
// is sent unchanged.
function routePath(method, path, body, routeProtocol, routeTransport) {
    if (method === "POST" && path === "/api/provision-exact") {
        if (body !== null && typeof body === "object" && body.protocol === "openvpn" && body.transport === "udp"
                && !Object.prototype.hasOwnProperty.call(body, "switch_contract"))
            return "/api/windows/provision-exact";
        return path;
    }
    if (method === "GET" && path.indexOf("/api/provision/") === 0) {
        var job = path.substring("/api/provision/".length);
        if (isPositiveNumber(job) && routeProtocol === "openvpn" && routeTransport === "udp")
            return "/api/windows/provision/" + job;
        return path;
    }
    var candidates = "/api/connect-candidates?";
    if (method === "GET" && path.indexOf(candidates) === 0) {
        var query = path.substring(candidates.length);
        if (queryHas(query, "mode", "udp"))
            return "/api/windows/connect-candidates?" + query;
    }
    return path;
}

function isLowerUuidV4(text) {
    return /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(text);
}

// The two calls that may carry a deletion receipt's token.
function isReceiptEndpoint(method, path) {
    if (method === "POST" && path === deletionPath)
        return true;
    return method === "GET" && path.indexOf(deletionPath + "/") === 0
            && isLowerUuidV4(path.substring(deletionPath.length + 1));
}

// Whether a call may go out while a deletion of the account is pending.
function passesDeletionGate(method, path, requestId, signedIn) {
    if (path === deletionPath)
        return true;
    if (typeof requestId === "string" && requestId.length > 0 && path === deletionPath + "/" + requestId)
        return true;
    return !signedIn && method === "POST" && signedOutPaths.indexOf(path) >= 0;
}

function isMailCall(method, path) {
    return method === "POST" && mailPaths.indexOf(path) >= 0;
}

// The language a code mail is written in: the window's, else English.
function mailLocale(language) {
    return languageCodes.indexOf(language) >= 0 ? language : "en";
}

// Only reads and the sign-in may go out again after a lost response, never
// with a receipt, never inside a connect or switch budget.
function mayRetry(method, path, hasReceipt, inBudget) {
    if (hasReceipt || inBudget)
        return false;
    return method === "GET" || (method === "POST" && path === "/api/login");
}

function isWebsiteCall(method, path) {
    return (method === "GET" && path === planCatalogue)
            || (method === "POST" && (path === websiteOpen || path === desktopHandoff));
}

// The headers of one send, in order, as [name, value] pairs.
function headers(method, path, token, hasBody, locale) {
    var list = [];
    if (typeof token === "string" && token.length > 0 && !(method === "GET" && path === planCatalogue))
        list.push(["Authorization", "Bearer " + token]);
    if (!isWebsiteCall(method, path))
        list.push(["X-KY-Client", clientMarker]);
    if (typeof locale === "string" && locale.length > 0)
        list.push(["Accept-Language", locale]);
    if (hasBody)
        list.push(["Content-Type", "application/json"]);
    if (method === "GET")
        list.push(["Cache-Control", "no-cache"]);
    return list;
}

// The deepest nesting of arrays and objects in a JSON text, outside strings;
// stops counting once past `limit`.
function nestingDepth(text, limit) {
    var depth = 0;
    var deepest = 0;
    var inString = false;
    for (var i = 0; i < text.length; ++i) {
        var c = text.charCodeAt(i);
        if (inString) {
            if (c === 92)
                ++i;
            else if (c === 34)
                inString = false;
        } else if (c === 34) {
            inString = true;
        } else if (c === 91 || c === 123) {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
        } else if (c === 93 || c === 125) {
            --depth;
        }
    }
    return deepest;
}

// A reply body read as the window takes it: { data, problem } where problem
// is "", "unrecognised" or "incomplete". An empty body is "{}"; an array
// counts as an object.
function readReply(text) {
    var body = typeof text === "string" ? text : "";
    if (body.length === 0)
        body = "{}";
    if (nestingDepth(body, maximumNesting) > maximumNesting)
        return { data: {}, problem: "unrecognised" };
    var parsed;
    try {
        parsed = JSON.parse(body);
    } catch (error) {
        return { data: {}, problem: "unrecognised" };
    }
    if (parsed === null || typeof parsed !== "object")
        return { data: {}, problem: "incomplete" };
    return { data: parsed, problem: "" };
}

// Whether an origin is a placeholder of a build that was given no backend:
// names under ".example" are reserved and never resolve, so a call there
// could only fail as if this computer's network were down.
function isPlaceholderOrigin(origin) {
    var match = /^https?:\/\/([^\/:?#]+)/i.exec(typeof origin === "string" ? origin : "");
    if (!match)
        return false;
    var host = match[1].toLowerCase().replace(/\.$/, "");
    return host === "example" || /\.example$/.test(host);
}

// The failure category after a call ended with this status.
function lastErrorCode(previous, status) {
    if (status === 0)
        return "NETWORK_TIMEOUT";
    if (status >= 400 && status <= 599)
        return "HTTP_" + status;
    return previous;
}

// The message for a failed call's status, worded by `tr`.
function errorText(status, tr) {
    switch (status) {
    case 401: return tr(texts.signInExpired);
    case 403: return tr(texts.blocked);
    case 429: return tr(texts.tooMany);
    case 503: return tr(texts.routeUnavailable);
    case 0: return tr(texts.network);
    }
    var parts = texts.otherStatus.split("%1");
    return tr(parts[0]) + String(status) + tr(parts[1]);
}

// The message for a failed call, from the reply's "detail" first.
function apiError(status, data, tr, uiCopy) {
    var detail = data !== null && typeof data === "object" && !Array.isArray(data) ? data.detail : undefined;
    switch (detail) {
    case "active subscription required":
        return uiCopy(copies.noActivePlan[0], copies.noActivePlan[1], copies.noActivePlan[2]);
    case "device limit exceeded": return tr(texts.deviceLimit);
    case "device disabled": return tr(texts.deviceDisabled);
    case "current password incorrect": return tr(texts.wrongPassword);
    }
    return errorText(status, tr);
}
