#include "platform/network/policyroutes.h"

#include <linux/fib_rules.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "platform/faults/systemerrors.h"
#include "platform/network/ownsocketmark.h"
#include "platform/network/routenetlink.h"

namespace corvel::policy_routes {

namespace {

quint32 markTable(quint16 routingMark)
{
    return kMarkTableBase + routingMark;
}

RouteNetlinkRequest ruleRequest(quint16 type, quint32 table, quint32 priority)
{
    fib_rule_hdr header {};
    header.family = AF_INET;
    header.table = RT_TABLE_UNSPEC;
    header.action = type == RTM_NEWRULE ? FR_ACT_TO_TBL : FR_ACT_UNSPEC;
    RouteNetlinkRequest request(type, type == RTM_NEWRULE ? NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK : NLM_F_ACK, &header,
                                sizeof(header));
    request.addAttribute(FRA_TABLE, table);
    request.addAttribute(FRA_PRIORITY, priority);
    return request;
}

RouteNetlinkRequest defaultRouteRequest(quint16 type, quint32 table, quint32 interfaceIndex, quint32 gateway)
{
    rtmsg body {};
    body.rtm_family = AF_INET;
    body.rtm_table = RT_TABLE_UNSPEC;
    const bool adding = type == RTM_NEWROUTE;
    body.rtm_protocol = adding ? RTPROT_STATIC : RTPROT_UNSPEC;
    body.rtm_scope = !adding ? RT_SCOPE_NOWHERE : (gateway == 0 ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
    body.rtm_type = adding ? RTN_UNICAST : RTN_UNSPEC;
    // The gateway sits on the interface's own link, as in the main table.
    body.rtm_flags = gateway != 0 ? RTNH_F_ONLINK : 0;
    RouteNetlinkRequest request(type, adding ? NLM_F_CREATE | NLM_F_REPLACE | NLM_F_ACK : NLM_F_ACK, &body, sizeof(body));
    request.addAttribute(RTA_TABLE, table);
    if (interfaceIndex != 0)
        request.addAttribute(RTA_OIF, interfaceIndex);
    if (gateway != 0)
        request.addAttribute(RTA_GATEWAY, gateway);
    return request;
}

// Deletes every rule of the priority (a crashed run may have left one).
quint32 removeRules(quint32 table, quint32 priority)
{
    for (int i = 0; i < 16; ++i) {
        const quint32 error = ruleRequest(RTM_DELRULE, table, priority).apply();
        if (error == platform::system_error::NotFound)
            return 0;
        if (error != 0)
            return error;
    }
    return 0;
}

quint32 removeDefaultRoute(quint32 table)
{
    const quint32 error = defaultRouteRequest(RTM_DELROUTE, table, 0, 0).apply();
    return error == platform::system_error::NotFound ? 0 : error;
}

} // namespace

quint32 addTunnelSource(quint32 sourceAddress, quint32 interfaceIndex)
{
    if (const quint32 error = removeTunnelSource(); error)
        return error;
    if (const quint32 error = defaultRouteRequest(RTM_NEWROUTE, kTunnelSourceTable, interfaceIndex, 0).apply(); error)
        return error;
    fib_rule_hdr header {};
    header.family = AF_INET;
    header.src_len = 32;
    header.table = RT_TABLE_UNSPEC;
    header.action = FR_ACT_TO_TBL;
    RouteNetlinkRequest sourced(RTM_NEWRULE, NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK, &header, sizeof(header));
    sourced.addAttribute(FRA_TABLE, kTunnelSourceTable);
    sourced.addAttribute(FRA_PRIORITY, kTunnelSourceTable);
    sourced.addAttribute(FRA_SRC, sourceAddress);
    return sourced.apply();
}

quint32 removeTunnelSource()
{
    const quint32 rules = removeRules(kTunnelSourceTable, kTunnelSourceTable);
    const quint32 route = removeDefaultRoute(kTunnelSourceTable);
    return rules != 0 ? rules : route;
}

quint32 addMarkRoute(quint16 routingMark, quint32 interfaceIndex, quint32 gateway)
{
    if (routingMark == 0 || routingMark > kMaxRoutingMarks || interfaceIndex == 0)
        return platform::system_error::InvalidParameter;
    if (const quint32 error = removeMarkRoute(routingMark); error)
        return error;
    const quint32 table = markTable(routingMark);
    if (const quint32 error = defaultRouteRequest(RTM_NEWROUTE, table, interfaceIndex, gateway).apply(); error)
        return error;
    RouteNetlinkRequest rule = ruleRequest(RTM_NEWRULE, table, table);
    rule.addAttribute(FRA_FWMARK, ownSocketMark(routingMark));
    rule.addAttribute(FRA_FWMASK, 0xffffffffu);
    return rule.apply();
}

quint32 removeMarkRoute(quint16 routingMark)
{
    if (routingMark == 0 || routingMark > kMaxRoutingMarks)
        return platform::system_error::InvalidParameter;
    const quint32 table = markTable(routingMark);
    const quint32 rules = removeRules(table, table);
    const quint32 route = removeDefaultRoute(table);
    return rules != 0 ? rules : route;
}

} // namespace corvel::policy_routes
