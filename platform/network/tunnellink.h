#pragma once

#include <QString>

#include <optional>

#include "platform/faults/result.h"

namespace corvel {

// True for a valid Linux link name: at most 15 characters, no path
// separators, no "%" pattern, not "." or "..".
bool isLinkName(const QString &name);

// One link of the machine: its name and the index the kernel gave it.
// Indexes are not reused while the machine runs, so a link deleted and made
// anew under the same name is another instance.
class LinkInstance
{
public:
    // The link of that name as it is now; none when there is no such link.
    static std::optional<LinkInstance> current(const QString &name);
    LinkInstance(const QString &name, unsigned index) : m_name(name), m_index(index) { }

    QString name() const { return m_name; }
    // True while the machine's link of this name is still this one.
    bool isCurrent() const;

private:
    QString m_name;
    unsigned m_index = 0;
};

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
    QString name() const { return m_instance.name(); }
    // Closes this process's descriptor once a child holds its copy.
    void handOver();
    // The link made here; isCurrent() while the machine's link of this name
    // is still that one.
    LinkInstance instance() const { return m_instance; }
    bool isCurrent() const { return m_instance.isCurrent(); }

private:
    OwnTunLink(int fd, const LinkInstance &instance);

    int m_fd = -1;
    LinkInstance m_instance;
};

} // namespace corvel
