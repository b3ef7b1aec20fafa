#pragma once

#include <QString>

namespace corvel {

// OpenVPN's management channel is a Unix socket the client listens on in
// "<the user's runtime folder>/kestrelyard/", a folder only that user may
// enter; OpenVPN, started by the service, connects to it.
inline QString managementSocketFolderName()
{
    return QStringLiteral("kestrelyard");
}

// The form of a management socket path, as the client builds it and the
// service takes it: absolute and clean (no ".", "..", empty or trailing
// component), without NUL, at most 4095 bytes, with the socket's name
// directly in a folder "kestrelyard" that lies in some other folder. Only the
// form: whose folders and socket they are is the service's check.
bool isManagementSocketPath(const QString &path);

} // namespace corvel
