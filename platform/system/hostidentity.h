#pragma once

#include <QString>

namespace corvel {

// What a program learns about itself: its own file and the user it acts as.
// Every answer is read from the system when asked.
class HostIdentity
{
public:
    virtual ~HostIdentity() = default;

    // The full path of the running program; empty when it cannot be read.
    virtual QString ownExecutablePath() const = 0;
    // The effective user id.
    virtual quint32 ownUserId() const = 0;
};

// /proc/self/exe and geteuid.
class LinuxHostIdentity : public HostIdentity
{
public:
    QString ownExecutablePath() const override;
    quint32 ownUserId() const override;
};

} // namespace corvel
