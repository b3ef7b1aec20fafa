.pragma library
.import "KyLocationRules.js" as KyLocationRules

// The connect road's decisions that need no state: the budget's limits, the
// request-intent contract and the replies bound to it, provisioning results,
// the prepared profile against the route, the native error texts, the main
// button and the failure record. KyConnect.qml runs the road; a test calls
// these alone.

// Source texts; the caller words them in the window's language.
var texts = {
    checkingPlan: "正在核对最新套餐…",
    preparing: "正在准备连接…",
    searchingBefore: "正在查找",
    searchingAfter: "线路…",
    provisioning: "正在准备线路配置…",
    importing: "正在载入连接配置…",
    connectingBefore: "正在连接",
    connectingAfter: "…",
    resuming: "正在恢复连接…",
    connected: "已连接",
    notConnected: "未连接",
    // The service keeps the kill switch's block after a loss the user did
    // not ask for: nothing reaches the internet until a connect or a
    // disconnect.
    killSwitchHeld: "未连接 — 在你连接或断开连接之前，断网保护会阻断互联网",
    // The same block, set by another user: the service does not tell it
    // while a connection of that user's runs on it; otherwise, unless that
    // user is active at a seat too, this user's connect or disconnect
    // takes it over and lifts it.
    killSwitchHeldForAnotherUser: "未连接 — 在你连接或断开连接之前，另一位用户的断网保护会阻断互联网",
    stoppingAfterFailure: "Disconnecting, please wait.",
    deviceUnavailable: "未能获取本机设备标识，请重启应用。",
    routeUnconfirmed: "线路配置不完整，未进行更新。请重试或反馈诊断信息。",
    profileIncomplete: "线路配置不完整，请在设置中复制诊断信息。",
    timedOut: "连接超时，请重试或切换线路。",
    requestTimedOut: "请求超时，请重试。",
    noRoute: "当前地区没有可用线路，请换一个地区或连接方式。",
    nodeUnsupported: "所选节点不支持当前连接方式，或已离线。请更换节点或连接方式。",
    unsupportedTransport: "UDP is not available in this Windows version. Your connection is unchanged.",
    provisionFailed: "线路配置生成失败，请重试或更换线路。",
    profileUnreadable: "无法载入线路配置，请重试。",
    cleanupPending: "上一条线路尚未清理完成，请稍候再试。",
    profileUnconfirmed: "未能确认新配置，连接已取消，请重试。",
    importFailedBefore: "配置载入失败（",
    importFailedAfter: "），请重试。",
    trafficNotSaved: "无法保存分流设置，请重试。",
    protectionFailed: "无法应用网络保护设置，已停止连接。请在设置中退出应用后重试。",
    tunnelDropped: "连接已断开，点击连接可重试。",
    route805: "当前线路未能访问网络，请选择其他节点。",
    tunnelFailedBefore: "连接失败（",
    tunnelFailedAfter: "），请换一个地区或连接方式。",
    processingTimedOut: "配置处理超时，请在设置中退出应用后重试。",
    removalPending: "A removal request for this device is pending. Check its status before connecting.",
    serviceNotRunning: "KYVPN 后台服务未运行，未建立连接。请重启 KYVPN 或重新安装后再试。",
    signInFirst: "请先登录后再连接。",
    // The main button.
    connect: "一键连接",
    disconnect: "断开连接",
    cancel: "取消连接",
    disconnecting: "正在断开连接…",
    retryStop: "重试断开"
};

var attemptTimeoutMs = 45000;
var registeringPhaseMs = 90000;
var contractRemainingCapMs = 5000;
var failureStopMs = 5000;
// Once the native start is seen the attempt may run this long from it (the
// service's start of a protocol waits up to twice 30 s), and no longer.
var nativeConnectMs = 90000;
var maximumSafeInteger = 9007199254740991;
var enrollmentLimit = 512;
var contractName = "ky.switch-intent.v1";
var contractLookupPath = "/api/switch-requests/{request_id}";
var deviceName = "KYVPN Windows";
// The public anycast resolver the settings store defaults to.
var publicDns = ["1.1.1.1", "1.0.0.1"];

var pollingStatuses = ["pending", "claimed", "processing", "running", "completed"];
var contractFinalStatuses = ["expired", "superseded", "cleanup_pending", "failed"];
var contractStatuses = pollingStatuses.concat(["ready"]);

function own(object, key) {
    return object !== null && typeof object === "object" && Object.prototype.hasOwnProperty.call(object, key);
}

function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
}

function isText(value) {
    return typeof value === "string" && value.length > 0;
}

function isWholeNumber(value, lowest, highest) {
    return typeof value === "number" && isFinite(value) && Math.floor(value) === value && value >= lowest
            && value <= highest;
}

// ---- The budget ----

// What is left of the switch budget, or the whole attempt budget without one.
function attemptBudgetMs(now, switchDeadline) {
    return switchDeadline > 0 ? Math.max(0, switchDeadline - now) : attemptTimeoutMs;
}

// now + the phase budget, cut to the switch deadline when set, else to the
// attempt deadline when set.
function attemptLimit(now, phaseBudget, switchDeadline, attemptDeadline) {
    var limit = now + phaseBudget;
    if (switchDeadline > 0)
        return Math.min(limit, switchDeadline);
    if (attemptDeadline > 0)
        return Math.min(limit, attemptDeadline);
    return limit;
}

// The wait before the next provisioning read, after `polls` reads.
function pollDelayMs(polls) {
    return Math.min(1500, 300 + 200 * polls);
}

// ---- Candidates ----

function effectiveMode(mode, trafficMode) {
    return KyLocationRules.effectiveMode(mode, trafficMode);
}

function supportedCandidate(candidate, mode, trafficMode) {
    return KyLocationRules.supportedCandidate(candidate, mode, trafficMode);
}

function candidatesPath(device, country, effective) {
    return "/api/connect-candidates?device_id=" + encodeURIComponent(device)
            + (isText(country) ? "&country=" + encodeURIComponent(country) : "")
            + "&mode=" + encodeURIComponent(effective);
}

// The candidate list of a reply, or null when it has no usable first entry.
function candidateList(data) {
    if (!isObject(data) || !Array.isArray(data.candidates) || data.candidates.length === 0)
        return null;
    var first = data.candidates[0];
    if (!isObject(first) || !isText(first.node) || !isText(first.protocol))
        return null;
    return data.candidates;
}

// The candidates this window can use, narrowed to the selected node.
function usableCandidates(list, node, mode, trafficMode) {
    return list.filter(function(candidate) {
        return supportedCandidate(candidate, mode, trafficMode) && (!isText(node) || candidate.node === node);
    });
}

// The route a candidate becomes.
function routeOf(candidate) {
    function text(name) { return isText(candidate[name]) ? candidate[name] : ""; }
    return { node: text("node"), country: text("country"), city: text("city"), protocol: text("protocol"),
             transport: text("transport"), endpoint: typeof candidate.endpoint === "string" ? candidate.endpoint : "",
             port: candidate.port };
}

// ---- The request-intent contract ----

// The enrollment preference read: an object of at most 512 members named by
// 64 lower-case hex digits whose values are true, or null when unusable.
function readEnrollment(text) {
    if (text === undefined || text === null || text === "")
        return {};
    var parsed;
    try {
        parsed = JSON.parse(String(text));
    } catch (error) {
        return null;
    }
    if (!isObject(parsed))
        return null;
    var names = Object.keys(parsed);
    if (names.length > enrollmentLimit)
        return null;
    for (var i = 0; i < names.length; ++i) {
        if (!/^[0-9a-f]{64}$/.test(names[i]) || parsed[names[i]] !== true)
            return null;
    }
    return parsed;
}

function isScope(text) {
    return typeof text === "string" && /^[0-9a-f]{64}$/.test(text);
}

// Why a candidate reply's contract cannot be used; "" when it can.
function contractProblem(contract, route, scope) {
    if (!isObject(contract) || contract.name !== contractName || contract.enabled !== true
            || !isWholeNumber(contract.expected_seq, 0, maximumSafeInteger - 1)
            || contract.lookup_path !== contractLookupPath
            || !isWholeNumber(contract.max_remaining_ms, 1, contractRemainingCapMs))
        return "SWITCH_CONTRACT_INVALID";
    if (!/^[A-Za-z0-9_-]{1,40}$/.test(route.node) || route.protocol !== "xray-reality"
            || (route.transport || "tcp") !== "tcp" || !isScope(scope))
        return "SWITCH_CONTRACT_INVALID";
    return "";
}

// Whether a reply carries no contract to follow.
function contractAbsent(contract) {
    return contract === undefined || contract === null || (isObject(contract) && contract.enabled === false);
}

function isLowerUuidV4(text) {
    return typeof text === "string"
            && /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(text);
}

var instantPattern = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?(?:Z|[+-]\d\d:\d\d)$/;

function parsesAsInstant(text) {
    return typeof text === "string" && instantPattern.test(text) && isFinite(Date.parse(text));
}

// Whether a contract reply is bound to the intent.
function boundReply(intent, reply) {
    if (!isObject(reply) || reply.contract !== contractName || reply.request_id !== intent.key
            || reply.seq !== intent.expectedSeq + 1 || !isWholeNumber(reply.job_id, 1, maximumSafeInteger)
            || (intent.job > 0 && reply.job_id !== intent.job) || !parsesAsInstant(reply.deadline)
            || (isText(intent.deadline) && reply.deadline !== intent.deadline))
        return false;
    var route = reply.route;
    if (!isObject(route))
        return false;
    if (own(route, "name") && route.name !== intent.node)
        return false;
    if (own(route, "node") && route.node !== intent.node)
        return false;
    return route.protocol === intent.protocol && route.transport === intent.transport;
}

// The failure code of a bound contract reply's status, or "" when the reply
// goes on to the provisioning result. `now` is the server-corrected time.
function contractStatusProblem(reply, now) {
    var status = reply.status;
    if (contractFinalStatuses.indexOf(status) >= 0)
        return "SWITCH_" + status.toUpperCase();
    if (contractStatuses.indexOf(status) < 0)
        return "SWITCH_STATUS_UNCONFIRMED";
    if (status === "ready") {
        var expires = typeof reply.expires_at === "string" ? Date.parse(reply.expires_at) : NaN;
        if (!isText(reply.config) || !isFinite(expires) || expires <= now)
            return "SWITCH_READY_UNCONFIRMED";
    }
    return "";
}

// Whether a contract reply leaves the outcome unknown, to be read again.
function contractOutcomeUnknown(status, lookup) {
    return status === 0 || status >= 500 || (lookup && status === 404);
}

function lookupPath(intent) {
    return "/api/switch-requests/" + encodeURIComponent(intent.key) + "?device_id=" + encodeURIComponent(intent.device);
}

// ---- Provisioning results ----

// The job a result names: { ok, job } where job is 0 when none is named.
function resultJob(reply, knownJob) {
    var value = isObject(reply) ? reply.job_id : undefined;
    if (value === undefined || value === null || value === "")
        return { ok: true, job: knownJob };
    if (!isWholeNumber(value, 1, maximumSafeInteger) || (knownJob > 0 && value !== knownJob))
        return { ok: false, job: knownJob };
    return { ok: true, job: value };
}

// What a provisioning result asks for: "import", "failed", "poll" or "incomplete".
function resultStep(reply, job) {
    var status = isObject(reply) ? reply.status : undefined;
    if (status === "ready" && isText(reply.config))
        return "import";
    if (status === "failed")
        return "failed";
    if (job > 0 && pollingStatuses.indexOf(status) >= 0)
        return "poll";
    return "incomplete";
}

// ---- Import ----

// Why an OpenVPN route's configuration cannot be used before the import;
// `matches` judges the key against the endpoint and port.
function openVpnProfileValid(route, key, matches) {
    if (route.protocol !== "openvpn")
        return true;
    return route.transport === "udp" && typeof route.endpoint === "string"
            && isWholeNumber(route.port, -Infinity, Infinity) && matches(key, route.endpoint, route.port) === true;
}

var families = { "corvel-cwg": "corvelwg", "corvel-cwg2": "corvelwg", "corvel-xray": "xray-reality",
                 "corvel-wireguard": "wireguard", "corvel-openvpn": "openvpn" };

// The protocol family of a prepared configuration (JSON text), "" when
// unknown, null when it cannot be read.
function profileFamily(configText) {
    var parsed;
    try {
        parsed = JSON.parse(String(configText));
    } catch (error) {
        return null;
    }
    if (!isObject(parsed))
        return null;
    var container = parsed.defaultContainer;
    return typeof container === "string" && own(families, container) ? families[container] : "";
}

function profileConflictsWithRoute(route, configText) {
    var family = profileFamily(configText);
    if (route.protocol === "openvpn")
        return family !== "openvpn";
    if (route.protocol === "xray-reality")
        return isText(family) && family !== "xray-reality";
    return false;
}

// The ids that were not there before, in list order.
function newIds(before, after) {
    return after.filter(function(id) { return isText(id) && before.indexOf(id) < 0; });
}

// ---- The profile a kept block waits for ----

// What the window keeps across its own restarts of the connection that went
// down under the kill switch's block: the id of the profile imported for it
// (the profile itself stays in the encrypted server list) and a digest of
// whose it was. "" when either is missing.
function heldProfileReference(serverId, accountTag) {
    if (!isText(serverId) || !isText(accountTag))
        return "";
    return JSON.stringify({ server: serverId, account: accountTag });
}

// The stored reference as { server, account }, or null when unreadable.
function heldProfileRecord(stored) {
    var parsed;
    try {
        parsed = JSON.parse(String(stored));
    } catch (error) {
        return null;
    }
    if (!isObject(parsed) || !isText(parsed.server) || !isText(parsed.account))
        return null;
    return { server: parsed.server, account: parsed.account };
}

// The profiles a window's start-up clean-up removes: every one it imported
// but the one a kept block waits for, whoever signs in next.
function profilesToClean(owned, stored) {
    var record = heldProfileRecord(stored);
    var list = Array.isArray(owned) ? owned : [];
    return list.filter(function(id) { return record === null || id !== record.server; });
}

// The kept profile may be opened again without the backend: it is this
// account's, still the default server, and still one the window imported.
function heldProfileReopens(stored, accountTag, defaultServerId, owned) {
    var record = heldProfileRecord(stored);
    return record !== null && isText(accountTag) && record.account === accountTag
        && record.server === String(defaultServerId) && Array.isArray(owned) && owned.indexOf(record.server) >= 0;
}

// ---- Native errors ----

function nativeErrorFailure(code) {
    // The connection's own check found no service: no node can help.
    if (code === 103)
        return { message: texts.serviceNotRunning, code: "SERVICE_NOT_RUNNING" };
    if (code === 805)
        return { message: texts.route805, code: "TUNNEL_805" };
    return { message: texts.tunnelFailedBefore + code + texts.tunnelFailedAfter, code: "TUNNEL_" + code };
}

// ---- Restoring a connection under a kept block ----

// How long the window waits before its next try to restore the connection
// while the kill switch's block is kept: longer after each failed try, at
// most half a minute.
var restoreDelaysMs = [2000, 5000, 10000, 20000, 30000];
// The first try after a connection went down without the user's asking (its
// tunnel ended, a loss was judged, the service was lost or came back) comes
// at once, before those waits: the attempt that ended is over.
var firstRestoreDelayMs = 250;

function restoreDelayMs(tries, delays) {
    var list = delays && delays.length > 0 ? delays : restoreDelaysMs;
    var index = Math.max(0, Math.min(Number(tries) || 0, list.length - 1));
    return Number(list[index]);
}

// ---- The main button ----

// state: fallbackQueued, endAction, retryReady, connected, busy, held (the
// kill switch's block kept without a tunnel, which the disconnect lifts).
function mainButtonLabel(state) {
    if (state.fallbackQueued)
        return texts.cancel;
    if (isText(state.endAction))
        return state.retryReady ? texts.retryStop : texts.disconnecting;
    if (state.connected || (state.held === true && !state.busy))
        return texts.disconnect;
    return state.busy ? texts.cancel : texts.connect;
}

// What pressing it does: "cancel-fallback", "repeat-stop", "stop" or "connect".
function mainButtonAction(state) {
    if (state.fallbackQueued)
        return "cancel-fallback";
    if (isText(state.endAction))
        return "repeat-stop";
    return state.connected || state.busy || state.held === true ? "stop" : "connect";
}

// ---- Timing ----

// The per-phase milliseconds with the running phase added up to now and
// the total: what a failure record stores.
function timingRecord(timing, now, connected) {
    var durations = {};
    var phases = timing && timing.phases ? timing.phases : {};
    for (var name in phases)
        durations[name] = phases[name];
    if (timing && timing.active && isText(timing.phase))
        durations[timing.phase] = (durations[timing.phase] || 0) + Math.max(0, now - timing.phaseStart);
    durations.totalMs = timing && timing.start > 0 ? Math.max(0, now - timing.start) : 0;
    // The native record refuses anything longer than a day.
    for (var key in durations)
        durations[key] = Math.min(durations[key], 86400000);
    durations.connected = connected === true;
    return durations;
}
