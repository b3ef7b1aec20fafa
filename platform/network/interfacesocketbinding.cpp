/*
 * Ties sockets to a link by name and reads back their family and link through socket options.
 * KeptErrno sits first in each function, so a failure's errno is copied into the result before the
 * destructor restores the caller's.
 */
#include "platform/network/interfacesocketbinding.h"

#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace corvel::interface_socket_binding {

namespace {

// The caller's errno, put back whatever the calls in between left.
class KeptErrno
{
public:
    KeptErrno() : m_value(errno) {}
    ~KeptErrno() { errno = m_value; }
    KeptErrno(const KeptErrno &) = delete;
    KeptErrno &operator=(const KeptErrno &) = delete;

private:
    int m_value;
};

} // namespace

platform::Status bindToInterface(qintptr socket, int interfaceIndex)
{
    const KeptErrno kept;
    char name[IF_NAMESIZE] = {};
    // An index of zero or below is refused before the unsigned cast and reported as ENODEV, since
    // no call has set errno then.
    if (interfaceIndex <= 0 || ::if_indextoname(unsigned(interfaceIndex), name) == nullptr)
        return platform::Failure::system("if_indextoname", interfaceIndex <= 0 ? ENODEV : errno);
    if (::setsockopt(int(socket), SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name))) != 0)
        return platform::Failure::system("setsockopt SO_BINDTODEVICE", errno);
    return {};
}

platform::Result<int> addressFamily(qintptr socket)
{
    const KeptErrno kept;
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(int(socket), SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0)
        return platform::Failure::system("getsockopt SO_DOMAIN", errno);
    return domain;
}

platform::Result<int> boundInterface(qintptr socket)
{
    const KeptErrno kept;
    char name[IF_NAMESIZE] = {};
    socklen_t length = sizeof name;
    if (::getsockopt(int(socket), SOL_SOCKET, SO_BINDTODEVICE, name, &length) != 0)
        return platform::Failure::system("getsockopt SO_BINDTODEVICE", errno);
    // An unbound socket leaves the name empty and gives 0; so does a link whose name no longer
    // resolves.
    return name[0] != '\0' ? int(::if_nametoindex(name)) : 0;
}

} // namespace corvel::interface_socket_binding
