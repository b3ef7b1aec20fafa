#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "platform/firewall/filterengine.h"

namespace corvel::nftables {

// The table of the service's rules; nothing else of the machine's ruleset
// is touched.
inline constexpr char kTableFamily[] = "inet";
inline constexpr char kTableName[] = "kestrelyard";

// One nft transaction (JSON input) that replaces the whole table by the
// filters, taken first-match in the order given: the table is added, deleted
// and added again, so the batch succeeds whether or not it existed, and the
// kernel swaps the old rules for the new ones at once. No filters: the batch
// only removes the table.
//
// How filters become rules:
// - connect layers go to an output chain (remote = destination), accept
//   layers to an input chain (remote = source); the family's layers match
//   only that family. Frame layers have no counterpart and give no rule.
// - An accepted inbound connection is a flow: its replies are not asked
//   again, so the input chain first accepts established and related packets
//   (outbound packets are always asked, so no flow outlives a block).
// - Conditions on one field are alternatives, fields must all match; a port
//   condition without a protocol one holds for TCP and UDP only.
// - An application id matches the service's own socket mark: the kernel
//   cannot tell executables apart, so the service's programs mark their
//   sockets instead.
// - Filters in a row of one chain that differ only in their remote address
//   (a peer's site list, its DNS servers) become one rule over the set of
//   their addresses: first match asks the same, and the kernel looks the
//   set up at once instead of walking a rule per site.
QJsonObject replaceTable(const QList<InstalledFilter> &orderedFilters, const QString &tableName = kTableName);
// The batch that only removes the table.
QJsonObject removeTable(const QString &tableName = kTableName);
// The batch that lists the table, which fails while it does not exist.
QJsonObject listTable(const QString &tableName = kTableName);

} // namespace corvel::nftables
