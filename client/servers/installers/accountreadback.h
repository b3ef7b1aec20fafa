#pragma once

#include <QString>

#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

namespace corvel {

// The account a new SFTP or SOCKS5 container gets: the user and a fresh
// 16-character password from the system's generator on every call.
void setGeneratedAccount(ProxyAccountSettings *account, const QString &user);

// What the Tor, SFTP and SOCKS5 containers show of their settings, taken
// into the container's configuration.

// The onion service's host name as cat printed it: only a version 3 onion
// name is a site. ServerContainerMissingError otherwise, site unchanged.
ErrorCode applyTorHostname(const QString &output, TorProtocolConfig &tor);

// The container's command as docker inspect prints it, "[user:password:::upload]".
// ServerContainerMissingError, account unchanged, when it holds no account.
ErrorCode applySftpCommand(const QString &output, SftpProtocolConfig &sftp);

// 3proxy's configuration: the account of its first "users" line, read with
// the client's own name and password grammars. False, account unchanged,
// when there is none.
bool applySocks5Config(const QString &text, Socks5ProxyProtocolConfig &socks);

} // namespace corvel
