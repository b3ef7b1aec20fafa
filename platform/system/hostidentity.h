#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What a program learns about itself and about another process of the
// machine: its own file, its session, and another process's session and
// elevation. Every answer is read from the system when asked.
class HostIdentity
{
public:
    virtual ~HostIdentity() = default;

    // The full path of the running program; empty when it cannot be read.
    virtual QString ownExecutablePath() const = 0;
    virtual std::optional<qint64> ownSessionId() const = 0;
    virtual std::optional<qint64> processSessionId(qint64 processId) const = 0;
    // None when the process cannot be found or queried.
    virtual std::optional<bool> processIsElevated(qint64 processId) const = 0;
};

// /proc/self/exe, the session ids of getsid and the effective user ids in /proc.
class LinuxHostIdentity : public HostIdentity
{
public:
    QString ownExecutablePath() const override;
    std::optional<qint64> ownSessionId() const override;
    std::optional<qint64> processSessionId(qint64 processId) const override;
    std::optional<bool> processIsElevated(qint64 processId) const override;
};

} // namespace corvel
