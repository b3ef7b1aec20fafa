#pragma once

#include <QString>

#include "service/privileged/permittedprocess.h"

namespace corvel {

// Where each permitted program lies: OpenVPN, tun2socks and the WireGuard
// service beside the service program. Built from the folder so tests can lay
// out their own.
struct PermittedPrograms
{
    QString applicationFolder;

    // The service's own layout.
    static PermittedPrograms forService();

    // Empty for a number outside the table.
    QString executable(int programId) const;
};

} // namespace corvel
