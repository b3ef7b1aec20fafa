#pragma once

#include <QString>

namespace corvel {

// What an imported text was recognised as. The numbers are written into the
// import diagnostics.
enum class ConfigFormat {
    Corvel = 0,      // the system's own server record JSON
    OpenVpn = 1,
    WireGuard = 2,
    Reserved = 3,    // never produced; handled like WireGuard
    Xray = 4,
    ShadowSocks = 5,
    Backup = 6,      // a settings backup
    Invalid = 7,
};

// Case-sensitive substring rules; the first that holds decides.
ConfigFormat checkConfigFormat(const QString &text);

} // namespace corvel
