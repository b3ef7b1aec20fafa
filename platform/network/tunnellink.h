#pragma once

#include <QString>

#include "platform/faults/result.h"

namespace corvel {

// True for a valid Linux link name: at most 15 characters, no path
// separators, no "%" pattern, not "." or "..".
bool isLinkName(const QString &name);

// A TUN link this process made anew: it lives while a descriptor of it is
// open, this one or the copy a child was handed (once handed over, the link
// goes with the child). A link of that name that exists already, whoever
// made it and whatever it is, is never taken over.
class OwnTunLink
{
public:
    // The link made (IPv4 packets without a header in front).
    static platform::Result<OwnTunLink> make(const QString &name);

    OwnTunLink(OwnTunLink &&other) noexcept;
    OwnTunLink &operator=(OwnTunLink &&other) noexcept;
    OwnTunLink(const OwnTunLink &) = delete;
    OwnTunLink &operator=(const OwnTunLink &) = delete;
    ~OwnTunLink();

    // Closed on exec: a child gets it only when it is handed down; -1 once
    // handed over.
    int descriptor() const { return m_fd; }
    QString name() const { return m_name; }
    // Closes this process's descriptor once a child holds its copy.
    void handOver();
    // True while the machine's link of this name is still the one made here.
    bool isCurrent() const;

private:
    OwnTunLink(int fd, const QString &name, unsigned index);

    int m_fd = -1;
    QString m_name;
    unsigned m_index = 0;
};

} // namespace corvel
