#pragma once

#include <QMutex>

#include <functional>
#include <optional>

namespace corvel {

// Who owns the machine-wide protection the service keeps for a connection:
// the kill switch and strict mode, the proxy core, the saved routes and the
// IPv6 block. The first local user whose call sets any of it owns all of it
// until none of it is left; meanwhile another user's call that would lift,
// replace or stop it is refused. Root may always. While a block outlives the
// service (strict mode, a connection's held block) the owner is kept on disk,
// so that a restart of the service keeps it too. Any thread.
class ProtectionOwner
{
public:
    // Where the owner is kept; empty functions keep it in memory only.
    struct Storage
    {
        // The owner kept, none when nothing is kept.
        std::function<std::optional<quint32>()> load;
        // Keeps the owner (none: forgets it); false when it could not be stored.
        std::function<bool(std::optional<quint32>)> store;
    };

    static constexpr quint32 kRoot = 0;

    explicit ProtectionOwner(Storage storage);
    // The service's machine settings.
    static Storage systemStorage();

    // Whether the user may act on the protection; a free protection is
    // taken by the first user who acts on it.
    bool admit(quint32 userId);
    // After a call: with nothing left the protection is free again; while
    // something must outlive the service the owner is kept on disk.
    void settle(bool anythingHeld, bool outlivesTheService);
    std::optional<quint32> owner() const;

private:
    mutable QMutex mutex;
    std::function<bool(std::optional<quint32>)> store;
    std::optional<quint32> current;
    std::optional<quint32> stored;
};

} // namespace corvel
