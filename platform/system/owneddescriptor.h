/*
 * Ties closing a descriptor to a scope; with copying deleted, two owners cannot close the same
 * number.
 */
#pragma once

#include <unistd.h>

namespace corvel::platform {

// A file descriptor closed when its owner goes; -1 owns nothing.
class OwnedDescriptor
{
public:
    explicit OwnedDescriptor(int fd = -1) : m_fd(fd) {}
    ~OwnedDescriptor() { reset(); }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;

    int get() const { return m_fd; }

    // Passing the descriptor already held would close it and then keep its dead number.
    void reset(int next = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = next;
    }

    int release()
    {
        // The caller must close it from here on.
        const int kept = m_fd;
        m_fd = -1;
        return kept;
    }

private:
    int m_fd;
};

} // namespace corvel::platform
