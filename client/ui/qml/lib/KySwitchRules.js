.pragma library
.import "KyLocationRules.js" as KyLocationRules

// The decisions of a change made while the tunnel is up: another location,
// protocol mode or traffic mode. A working tunnel is only torn down for a
// target the backend can serve, a failed UDP attempt gets one TCP attempt,
// and a failed location switch may bring the previous location back once.
// These rules take everything they judge as arguments; the window's script
// runs the flows.

// Source texts; the caller words them in the window's language.
var texts = {
    noNodeRoute: "No usable route for this node. Your connection is unchanged.",
    noProtocolRoute: "No usable route for this protocol. Your connection is unchanged.",
    trafficNotSaved: "无法保存分流设置，请重试。",
    modeNotSaved: "无法保存连接方式，请重试。",
    checkingPlan: "正在核对最新套餐…",
    operationUnavailable: "当前操作暂不可用，请等待正在进行的操作完成后重试。",
    noActivePlan: "暂无有效套餐，付款后请刷新套餐。",
    profileUnbound: "线路配置不完整，未进行更新。请重试或反馈诊断信息。",
    profileIncomplete: "线路配置不完整，请在设置中复制诊断信息。",
    previousRestored: "The selected node failed. Your previous connection is restored.",
    // The window changed the transport itself: said, never silent.
    switchedToTcp: "当前网络不支持 UDP，已改用 TCP。",
    cancelConnect: "取消连接",
    timedOut: "请求超时，请重试。"
};

var switchBudgetMs = 45000;
var recoveryMaxAgeMs = 60000;
var protocolModes = ["auto", "udp", "tcp"];
var trafficModes = ["smart", "global"];
// The phases of an attempt in which a failure over UDP may try TCP once.
var fallbackPhases = ["selecting", "provisioning", "importing", "connecting"];

function isText(value) {
    return typeof value === "string" && value.length > 0;
}

// The location list decides the effective mode.
function effectiveMode(mode, trafficMode) {
    return KyLocationRules.effectiveMode(mode, trafficMode);
}

// A candidate's transport; an "xray-reality" one without it runs over TCP.
function transportOf(candidate) {
    if (isText(candidate.transport))
        return candidate.transport;
    return candidate.protocol === "xray-reality" ? "tcp" : "";
}

function wantedTransport(effective) {
    return effective === "udp" ? "udp" : "tcp";
}

function isCandidate(value) {
    return value !== null && typeof value === "object" && isText(value.node);
}

// The candidates that can carry a switch to `node` in `country`.
// `supported` is the connect road's judgement of one candidate.
function usableForNode(candidates, node, country, effective, supported) {
    if (!Array.isArray(candidates))
        return [];
    return candidates.filter(function(candidate) {
        return isCandidate(candidate) && candidate.node === node && candidate.country === country
                && supported(candidate) && transportOf(candidate) === wantedTransport(effective);
    });
}

// The candidates that can carry a protocol change; `country` and `node`
// narrow them when given.
function usableForProtocol(candidates, country, node, effective, supported) {
    if (!Array.isArray(candidates))
        return [];
    return candidates.filter(function(candidate) {
        if (!isCandidate(candidate) || (isText(country) && candidate.country !== country)
                || (isText(node) && candidate.node !== node) || !supported(candidate))
            return false;
        if (effective === "udp")
            return transportOf(candidate) === "udp";
        return candidate.protocol === "xray-reality" && transportOf(candidate) === "tcp";
    });
}

// The candidate a protocol change goes to: the selected node's, else the first.
function protocolTarget(usable, selectedNode) {
    for (var i = 0; i < usable.length; ++i) {
        if (usable[i].node === selectedNode)
            return usable[i];
    }
    return usable.length > 0 ? usable[0] : null;
}

// What choosing a location does.
// input: placeholder, online, busy, endAction, paidPlan, effective, offersUdp,
// connected, node (chosen), connectedNode.
// Result: "ignore", "picker" (the plan rules apply), "tcp" (a protocol change
// to TCP for that node), "select" (already connected there), "preflight"
// (check, then switch), "apply" (not connected).
function nodeChoice(input) {
    if (input.placeholder || !input.online || input.busy || isText(input.endAction))
        return "ignore";
    if (!input.paidPlan)
        return "picker";
    if (input.effective === "udp" && !input.offersUdp)
        return "tcp";
    if (input.connected && input.node === input.connectedNode)
        return "select";
    return input.connected ? "preflight" : "apply";
}

// Over a TCP REALITY route, a mode that still runs over TCP is only a
// preference: "auto" is not a transport.
// input: connected, paidPlan, routeProtocol, routeTransport, otherNodeSelected,
// mode (the new one), trafficMode.
function modeOnlySaved(input) {
    if (!input.connected || !input.paidPlan || input.otherNodeSelected || input.routeProtocol !== "xray-reality")
        return false;
    if ((isText(input.routeTransport) ? input.routeTransport : "tcp") !== "tcp")
        return false;
    var effective = effectiveMode(input.mode, input.trafficMode);
    return effective === "auto" || effective === "tcp";
}

// ---- Reusing the imported configuration for a traffic-mode change ----

// The profile a "ready" provisioning reply leaves, or null. The reply names
// no route: the profile is the route the configuration was provisioned for,
// as the request named it ("tcp" when the candidate gave no transport), with
// the endpoint and port an OpenVPN profile's remote line must carry (the
// import refuses a key whose remote line differs).
// input: paidPlan, job, route (node, protocol, transport, endpoint, port),
// supported (the connect road's judgement of a route), reply, now
// (server-corrected milliseconds), session, device, hash (of the
// configuration), intent.
function capturedProfile(input) {
    var reply = input.reply;
    var route = input.route;
    if (!input.paidPlan || !isText(input.job) || route === null || typeof route !== "object" || !isText(route.node)
            || reply === null || typeof reply !== "object" || !isText(reply.expires_at))
        return null;
    var expires = Date.parse(reply.expires_at);
    if (!isFinite(expires) || expires <= input.now)
        return null;
    var profile = { session: input.session, device: input.device, job: input.job, node: route.node,
                    protocol: String(route.protocol), transport: isText(route.transport) ? route.transport : "tcp",
                    endpoint: typeof route.endpoint === "string" ? route.endpoint : "", port: route.port,
                    expires: expires, hash: input.hash, serverId: "",
                    intent: input.intent === null || input.intent === undefined
                            ? null : JSON.parse(JSON.stringify(input.intent)) };
    return input.supported(profile) ? profile : null;
}

// Why the profile cannot serve a change to `input.mode`; "" when it can.
// input: mode, currentMode, paidPlan, profile, supported, session, device,
// now, defaultServer, owned (server ids), route (node, protocol, transport).
function reuseProblem(input) {
    var profile = input.profile;
    if (trafficModes.indexOf(input.mode) < 0 || input.mode === input.currentMode)
        return "mode";
    if (!input.paidPlan)
        return "plan";
    if (profile === null || typeof profile !== "object" || !input.supported)
        return "profile";
    if (profile.session !== input.session || profile.device !== input.device)
        return "owner";
    if (input.mode === "smart" && !((profile.protocol === "xray-reality" && profile.transport === "tcp")
                                    || (profile.protocol === "openvpn" && profile.transport === "udp")))
        return "smart";
    if (!isText(profile.job))
        return "job";
    if (!(profile.expires > input.now))
        return "expired";
    if (!isText(profile.serverId) || profile.serverId !== input.defaultServer
            || input.owned.indexOf(profile.serverId) < 0)
        return "server";
    var route = input.route;
    if (profile.node !== route.node || profile.protocol !== route.protocol || profile.transport !== route.transport)
        return "route";
    return "";
}

// The failure of the configuration read of a reuse, or "" when the reply
// confirms the captured profile.
function reuseReplyProblem(reply, hash, now, sha256) {
    if (reply === null || typeof reply !== "object" || reply.status !== "ready" || !isText(reply.config))
        return "PROFILE_REUSE_UNCONFIRMED";
    var expires = isText(reply.expires_at) ? Date.parse(reply.expires_at) : NaN;
    if (!isFinite(expires) || expires <= now || sha256(reply.config) !== hash)
        return "PROFILE_REUSE_UNCONFIRMED";
    return "";
}

// ---- One TCP attempt after a UDP failure ----

// Whether a failure tries the TCP fallback first.
function fallsBackOn(mode, phase, code) {
    return mode === "udp" && fallbackPhases.indexOf(phase) >= 0 && code !== "HTTP_401";
}

// Where the fallback's time is counted from: the running attempt's start,
// else the switch budget's, else now.
function fallbackOrigin(attemptStart, budgetStart, now) {
    if (attemptStart > 0)
        return attemptStart;
    return budgetStart > 0 ? budgetStart : now;
}

// ---- Bringing the previous location back after a failed switch ----

var nodePattern = /^[A-Z]{2}[0-9]{2}$/;
var countryPattern = /^[A-Z]{2}$/;

// The record kept before a location switch, or null. It holds metadata
// only: nothing of the old connection is reused.
// input: connected, signedIn, paidPlan, deletionPending, removalPending,
// contractKnown, node, country (the current), target, session, token,
// device, mode, trafficMode, now.
function recoveryRecord(input) {
    if (!input.connected || !input.signedIn || !input.paidPlan || input.deletionPending || input.removalPending
            || !input.contractKnown || input.target === input.node || !nodePattern.test(String(input.node))
            || !countryPattern.test(String(input.country)))
        return null;
    return { state: "armed", session: input.session, token: input.token, device: input.device,
             node: input.node, country: input.country, target: input.target, mode: input.mode,
             trafficMode: input.trafficMode, createdAt: input.now };
}

// Whether the record still stands for `state` in the current context
// (the same fields as above, without target).
function recoveryCurrent(record, state, input) {
    return record !== null && typeof record === "object" && record.state === state
            && record.session === input.session && record.token === input.token && record.device === input.device
            && input.signedIn && input.paidPlan && !input.deletionPending && !input.removalPending
            && input.contractKnown && record.mode === input.mode && record.trafficMode === input.trafficMode
            && input.now - record.createdAt <= recoveryMaxAgeMs && input.now >= record.createdAt;
}

// Whether a failure of the switch's attempt queues the recovery.
function recoveryArms(phase, nativeStarted, routeNode, target, code) {
    return phase === "connecting" && nativeStarted && routeNode === target
            && (String(code).indexOf("TUNNEL_") === 0 || code === "CONNECTION_TIMEOUT");
}
