#pragma once

#include <QByteArray>

#include <functional>

struct nlmsghdr;

namespace corvel {

// A request to the kernel's routing tables over a route netlink socket of
// the calling thread's network namespace, built attribute by attribute.
class RouteNetlinkRequest
{
public:
    // type: RTM_NEWROUTE, RTM_GETADDR...; body: the fixed message after the header.
    RouteNetlinkRequest(quint16 type, quint16 flags, const void *body, int bodySize);

    void addAttribute(quint16 type, const void *data, int size);
    void addAttribute(quint16 type, quint32 value) { addAttribute(type, &value, sizeof(value)); }

    // Sends a change and waits for its acknowledgement: 0, or the target's
    // error code (AlreadyExists, NotFound, else the system's error number).
    quint32 apply() const;
    // Sends a dump request and hands every answer message to `message`;
    // false when the dump fails.
    bool dump(const std::function<void(const nlmsghdr *)> &message) const;
    // Sends a single query and hands its one answer to `message`; false
    // when the kernel answers with an error.
    bool query(const std::function<void(const nlmsghdr *)> &message) const;
    // Has the kernel apply the request's table and attributes as a filter to
    // the dump instead of ignoring them; a kernel that cannot fails the dump.
    void setStrictFilter() { m_strictFilter = true; }

private:
    QByteArray m_message;
    bool m_strictFilter = false;
};

} // namespace corvel
