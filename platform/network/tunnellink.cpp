/*
 * Creates a new TUN link and tells whether the machine still has that same link. The factory
 * checks the name, opens the tun device, asks the kernel for the link and pairs the descriptor
 * with the interface index, which tells the link from a later one of the same name. A move-only
 * object owns the descriptor and closes it when destroyed or handed over.
 */
#include "platform/network/tunnellink.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace corvel {

bool isLinkName(const QString &name)
{
    // Anchored at both ends: "tun0" passes, while ".tun" fails on its first character and a
    // 16-character name on its length.
    static const QRegularExpression linkName(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9_.-]{0,14}")));
    return linkName.match(name).hasMatch();
}

std::optional<LinkInstance> LinkInstance::current(const QString &name)
{
    const unsigned index = isLinkName(name) ? ::if_nametoindex(name.toLatin1().constData()) : 0;
    if (index == 0)
        return std::nullopt;
    return LinkInstance(name, index);
}

bool LinkInstance::isCurrent() const
{
    return m_index != 0 && ::if_nametoindex(m_name.toLatin1().constData()) == m_index;
}

platform::Result<OwnTunLink> OwnTunLink::make(const QString &name)
{
    if (!isLinkName(name))
        return platform::Failure::system("TUNSETIFF", EINVAL);
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return platform::Failure::system("open /dev/net/tun", errno);
    ifreq request {};
    const QByteArray bytes = name.toLatin1();
    // The check above limits the name to 15 bytes, so the zeroed field keeps its terminating NUL.
    std::memcpy(request.ifr_name, bytes.constData(), size_t(bytes.size()));
    // Exclusive: a link of this name that exists (a persistent TUN link, any
    // other device) fails the call instead of being attached to.
    request.ifr_flags = static_cast<short>(IFF_TUN | IFF_NO_PI | IFF_TUN_EXCL);
    if (::ioctl(fd, TUNSETIFF, &request) < 0) {
        // errno is saved before close(), which may overwrite it.
        const platform::Failure failure = platform::Failure::system("TUNSETIFF", errno);
        ::close(fd);
        return failure;
    }
    const unsigned index = ::if_nametoindex(bytes.constData());
    if (index == 0) {
        const platform::Failure failure = platform::Failure::system("if_nametoindex", errno);
        ::close(fd);
        return failure;
    }
    return OwnTunLink(fd, LinkInstance(name, index));
}

OwnTunLink::OwnTunLink(int fd, const LinkInstance &instance) : m_fd(fd), m_instance(instance) {}

// The source is left with -1 and index 0, so its destructor closes nothing and its isCurrent() is
// false.
OwnTunLink::OwnTunLink(OwnTunLink &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_instance(std::exchange(other.m_instance, LinkInstance(QString(), 0)))
{
}

OwnTunLink &OwnTunLink::operator=(OwnTunLink &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_instance = std::exchange(other.m_instance, LinkInstance(QString(), 0));
    }
    return *this;
}

OwnTunLink::~OwnTunLink()
{
    handOver();
}

void OwnTunLink::handOver()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 set, a second call or the destructor does nothing; m_instance stays usable.
    m_fd = -1;
}

} // namespace corvel
