/*
 * Steers chosen IPv4 traffic through one interface by pairs of kernel objects: a routing table
 * holding a default route, and a rule that sends packets to that table by source address or by
 * socket mark. Each add first removes the earlier pair, then sets the route and last the rule, so
 * the rule comes into force with its route in place. Removal takes the rules first, then the
 * route. The table number doubles as the rule's priority, which is how a later run finds these
 * rules again.
 */
#include "platform/network/policyroutes.h"

#include <linux/fib_rules.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/netlink/netlinkrequest.h"
#include "platform/netlink/routenetlink.h"
#include "platform/network/ownsocketmark.h"
#include "platform/network/routetable.h"

namespace corvel::policy_routes {

using platform::Failure;
using platform::NetlinkRequest;
using platform::RouteNetlink;
using platform::Status;

namespace {

quint32 markTable(quint16 routingMark)
{
    return kMarkTableBase + routingMark;
}

// The table goes in FRA_TABLE because the header field holds only 8 bits. For a delete, the unset
// action and missing selectors match any rule of this table and priority.
NetlinkRequest ruleRequest(quint16 type, quint32 table, quint32 priority)
{
    fib_rule_hdr header {};
    header.family = AF_INET;
    header.table = RT_TABLE_UNSPEC;
    header.action = type == RTM_NEWRULE ? FR_ACT_TO_TBL : FR_ACT_UNSPEC;
    NetlinkRequest request(type, type == RTM_NEWRULE ? NLM_F_CREATE | NLM_F_EXCL : 0, header);
    request.add(FRA_TABLE, table);
    request.add(FRA_PRIORITY, priority);
    return request;
}

NetlinkRequest defaultRouteRequest(quint16 type, quint32 table, quint32 interfaceIndex, quint32 gateway)
{
    rtmsg body {};
    body.rtm_family = AF_INET;
    body.rtm_table = RT_TABLE_UNSPEC;
    const bool adding = type == RTM_NEWROUTE;
    body.rtm_protocol = adding ? RTPROT_STATIC : RTPROT_UNSPEC;
    // On a delete RT_SCOPE_NOWHERE matches any scope. On an add, a route without a gateway reaches
    // its destinations directly on the link.
    body.rtm_scope = !adding ? RT_SCOPE_NOWHERE : (gateway == 0 ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
    body.rtm_type = adding ? RTN_UNICAST : RTN_UNSPEC;
    // The gateway sits on the interface's own link, as in the main table.
    body.rtm_flags = gateway != 0 ? RTNH_F_ONLINK : 0;
    NetlinkRequest request(type, adding ? NLM_F_CREATE | NLM_F_REPLACE : 0, body);
    request.add(RTA_TABLE, table);
    if (interfaceIndex != 0)
        request.add(RTA_OIF, interfaceIndex);
    if (gateway != 0)
        request.add(RTA_GATEWAY, gateway);
    return request;
}

// Deletes every rule of the priority (a crashed run may have left one).
Status removeRules(quint32 table, quint32 priority)
{
    // One request deletes one rule, so the loop goes on until the kernel reports none left; 16
    // bounds it.
    for (int i = 0; i < 16; ++i) {
        const Status removed = RouteNetlink::applyOnce(ruleRequest(RTM_DELRULE, table, priority));
        if (wasGoneAlready(removed))
            return {};
        if (!removed)
            return removed;
    }
    return {};
}

Status removeDefaultRoute(quint32 table)
{
    // Index 0 and gateway 0 leave out both attributes, so the default route is deleted whatever
    // link it uses.
    const Status removed = RouteNetlink::applyOnce(defaultRouteRequest(RTM_DELROUTE, table, 0, 0));
    return wasGoneAlready(removed) ? Status() : removed;
}

// The rules' failure first: a rule left in place still steers traffic.
Status bothRemoved(const Status &rules, const Status &route)
{
    return rules ? route : rules;
}

} // namespace

Status addTunnelSource(quint32 sourceAddress, quint32 interfaceIndex)
{
    if (Status removed = removeTunnelSource(); !removed)
        return removed;
    if (Status added = RouteNetlink::applyOnce(defaultRouteRequest(RTM_NEWROUTE, kTunnelSourceTable, interfaceIndex, 0));
        !added)
        return added;
    fib_rule_hdr header {};
    header.family = AF_INET;
    header.src_len = 32;
    header.table = RT_TABLE_UNSPEC;
    header.action = FR_ACT_TO_TBL;
    NetlinkRequest sourced(RTM_NEWRULE, NLM_F_CREATE | NLM_F_EXCL, header);
    sourced.add(FRA_TABLE, kTunnelSourceTable);
    sourced.add(FRA_PRIORITY, kTunnelSourceTable);
    sourced.add(FRA_SRC, sourceAddress);
    return RouteNetlink::applyOnce(sourced);
}

Status removeTunnelSource()
{
    const Status rules = removeRules(kTunnelSourceTable, kTunnelSourceTable);
    // The route's removal is tried even when that of the rules failed.
    return bothRemoved(rules, removeDefaultRoute(kTunnelSourceTable));
}

Status addMarkRoute(quint16 routingMark, quint32 interfaceIndex, quint32 gateway)
{
    // Mark 0 stands for the main table and so has no table of its own here.
    if (routingMark == 0 || routingMark > kMaxRoutingMarks || interfaceIndex == 0)
        return Failure::system("addMarkRoute", EINVAL);
    if (Status removed = removeMarkRoute(routingMark); !removed)
        return removed;
    const quint32 table = markTable(routingMark);
    if (Status added = RouteNetlink::applyOnce(defaultRouteRequest(RTM_NEWROUTE, table, interfaceIndex, gateway)); !added)
        return added;
    NetlinkRequest rule = ruleRequest(RTM_NEWRULE, table, table);
    // Mark 3, for example, gives 0x4b590003; the full mask demands that exact value, so own
    // sockets with routing mark 0 do not match.
    rule.add(FRA_FWMARK, ownSocketMark(routingMark));
    rule.add(FRA_FWMASK, 0xffffffffu);
    return RouteNetlink::applyOnce(rule);
}

Status removeMarkRoute(quint16 routingMark)
{
    if (routingMark == 0 || routingMark > kMaxRoutingMarks)
        return Failure::system("removeMarkRoute", EINVAL);
    const quint32 table = markTable(routingMark);
    const Status rules = removeRules(table, table);
    return bothRemoved(rules, removeDefaultRoute(table));
}

} // namespace corvel::policy_routes
