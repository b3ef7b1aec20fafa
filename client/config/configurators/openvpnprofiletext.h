#pragma once

#include <QString>

#include "client/config/configurators/connectionsettings.h"

namespace corvel {

// Text edits of a stored OpenVPN client profile: its routing and DNS lines
// for this machine or for export.
namespace OpenVpnProfileText {

// Routing lines for a connection from this machine, by split-tunnelling mode.
QString adaptedForLocalRouting(const QString &text, const ConnectionSettings &settings);

// Routing lines for a profile used on another device: everything through the
// tunnel, without the Windows-only DNS block.
QString adaptedForExport(const QString &text, const DnsPair &dns);

// Drops the lines whose trimmed form starts with "#"; ends with a newline.
QString stripCommentLines(const QString &text);

} // namespace OpenVpnProfileText

} // namespace corvel
