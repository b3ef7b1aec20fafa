#pragma once

#include <QString>

#include "service/privileged/permittedprocess.h"

namespace corvel {

// Where each permitted program lies: OpenVPN, tun2socks and the WireGuard
// service beside the service program, the certificate utility in the
// system's own folder. Built from two folders so tests can lay out their own.
struct PermittedPrograms
{
    QString applicationFolder;
    // The Windows folder (the "windir" environment variable).
    QString windowsFolder;

    // The service's own layout.
    static PermittedPrograms forService();

    // Empty for a number outside the table.
    QString executable(int programId) const;
};

} // namespace corvel
