#pragma once

#include <QString>

#include "client/remotehost/scriptlib/scriptvariables.h"
#include "common/core/errorcode.h"

namespace corvel {

// The grammar a script variable's value must follow. Values reach shell
// commands on the user's server literally, so every value that can come from
// outside (typed in the window, restored from a backup, read back from a
// server) is held to the strict form of its kind.
enum class ScriptValueKind {
    BuiltIn,      // made by the client itself from fixed texts
    Port,         // 1-65535
    Host,         // a DNS name or an IP address
    IpAddress,    // IPv4 or IPv6
    Ipv4Address,
    Number,
    NumberRange,  // "n" or "n-m"
    Name,         // user, client and container names
    Word,         // cipher and hash names, modes, switches
    Password,
    HexSecret,
    HexSecretList, // comma-separated
    Base64Key,
    Email,
    JunkTags,     // "<b 0x..>", "<r n>", "<rc n>", "<rd n>", "<c>", "<t>"
    Socks5Users,  // "users NAME:CL:PASSWORD"
    ConfigText    // free text for a configuration file: reaches shells only encoded (variablesubstitution.h)
};

// The kind of a registered variable name; false for names this library does
// not know, which are refused: a new server-side variable is registered here
// with its grammar.
bool scriptValueKind(const QString &name, ScriptValueKind *kind);
bool isValidScriptValue(ScriptValueKind kind, const QString &value);
// ServerCheckFailed for the first value that breaks its grammar or whose name
// is not registered; empty values always pass.
ErrorCode checkScriptVariables(const ScriptVariables &vars);
// The name and password grammars as regular-expression fragments, for
// readers that find such values inside a server's files.
QString scriptNamePattern();
QString scriptPasswordPattern();
// An absolute path on the server or in a container that needs no quoting.
bool isSafeRemotePath(const QString &path);

} // namespace corvel
