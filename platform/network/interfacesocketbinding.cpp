#include "platform/network/interfacesocketbinding.h"

#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace corvel::interface_socket_binding {

namespace {

SocketCallResult outcome(int result)
{
    return { result == 0 ? 0 : -1, result == 0 ? 0 : errno };
}

SocketCallResult bindToDevice(qintptr socket, int interfaceIndex)
{
    char name[IF_NAMESIZE] = {};
    if (::if_indextoname(unsigned(interfaceIndex), name) == nullptr)
        return { -1, errno };
    return outcome(::setsockopt(int(socket), SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name))));
}

SocketCallResult boundDevice(qintptr socket, int *interfaceIndex)
{
    char name[IF_NAMESIZE] = {};
    socklen_t length = sizeof name;
    const SocketCallResult call = outcome(::getsockopt(int(socket), SOL_SOCKET, SO_BINDTODEVICE, name, &length));
    *interfaceIndex = call.result == 0 && name[0] != '\0' ? int(::if_nametoindex(name)) : 0;
    return call;
}

} // namespace

SocketCallResult setIpv4Interface(qintptr socket, int interfaceIndex)
{
    return bindToDevice(socket, interfaceIndex);
}

SocketCallResult setIpv6Interface(qintptr socket, int interfaceIndex)
{
    return bindToDevice(socket, interfaceIndex);
}

SocketCallResult family(qintptr socket, int *family)
{
    int domain = 0;
    socklen_t length = sizeof domain;
    const SocketCallResult call = outcome(::getsockopt(int(socket), SOL_SOCKET, SO_DOMAIN, &domain, &length));
    if (call.result != 0)
        *family = 0;
    else if (domain == AF_INET)
        *family = socket_family::kIpv4;
    else if (domain == AF_INET6)
        *family = socket_family::kIpv6;
    else
        *family = domain;
    return call;
}

SocketCallResult ipv4Interface(qintptr socket, int *interfaceIndex)
{
    return boundDevice(socket, interfaceIndex);
}

SocketCallResult ipv6Interface(qintptr socket, int *interfaceIndex)
{
    return boundDevice(socket, interfaceIndex);
}

int lastError()
{
    return errno;
}

void setLastError(int error)
{
    errno = error;
}

} // namespace corvel::interface_socket_binding
