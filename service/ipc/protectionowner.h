#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

#include "platform/faults/result.h"
#include "platform/system/logindsessions.h"

namespace corvel {

// Who owns the machine-wide protection the service keeps for a connection:
// the kill switch and strict mode, the proxy core, the saved routes, the
// IPv6 block, the network check, the service's log, OpenVPN children, IKEv2
// connections and the owned adapter with its lease. It is one user's until
// none of it is left; meanwhile another user's call on any of it is refused.
// Root may always.
//
// A free protection is taken by the user of the machine's active local
// session (logind: the active session of a seat, local, a user's own); a
// user without one takes nothing. Where logind does not run (a container),
// the first caller takes it. An owner who is not at the machine (no active
// local session) keeps it only for a connection of its own that still runs
// (its proxy core, an OpenVPN child, an IKEv2 connection), and only while it
// has a session at all: otherwise the active local user may take it over,
// with what is held (strict mode, a held block, the IPv6 block). Root sits
// at no seat: it keeps what it set while a client of root's is there or a
// connection of root's runs.
//
// Admission, the call and the settle of what it left are one: while an
// admitted call is under way the protection is neither freed nor taken over,
// and what is held is read under the owner's lock. While a block outlives
// the service (strict mode, a connection's held block) the owner is kept on
// disk, so that a restart of the service keeps it too. Any thread.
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

    // What of the protection is in place now.
    struct Held
    {
        bool anything = false;
        // A block the service leaves in place when it stops.
        bool outlivesTheService = false;
        // A connection still runs on it: a proxy core, an OpenVPN child,
        // an IKEv2 connection.
        bool connectionRuns = false;
    };

    // Who is at the machine now; empty: logind does not run here.
    using Sessions = std::function<platform::Result<platform::MachineSessions>()>;

    struct Rules
    {
        Storage storage;
        Sessions sessions;
        // Read under the owner's lock, after each call and at each settle.
        std::function<Held()> held;
    };

    // What a call means to do.
    enum class Use {
        // Changes the protection: it may take a free one.
        Change,
        // Only reads what is held: it takes nothing.
        Read,
        // Gives back what the owner left behind: admitted only for the owner.
        OwnersOwn,
    };

    // An admitted call: until it goes, the protection is not freed, and
    // when it goes what the call left is settled. Empty when refused.
    class Admission
    {
    public:
        Admission() = default;
        Admission(Admission &&other) noexcept;
        Admission &operator=(Admission &&other) noexcept;
        ~Admission();
        explicit operator bool() const { return owner != nullptr; }

    private:
        friend class ProtectionOwner;
        explicit Admission(ProtectionOwner *owner) : owner(owner) {}
        ProtectionOwner *owner = nullptr;
    };

    static constexpr quint32 kRoot = 0;

    explicit ProtectionOwner(Rules rules);
    // The service's machine settings.
    static Storage systemStorage();

    // The call of that user, admitted or not; a refusal says why in words.
    Admission admit(quint32 userId, Use use, QString *refusal = nullptr);
    // What is held changed outside a call (a child ended, a client went):
    // with nothing left and no call under way the protection is free again.
    void settle();
    // That user's last client connection went: an owner who sits at no
    // seat (root) holds on to what is left only for a connection that runs.
    void clientsLeft(quint32 userId);
    std::optional<quint32> owner() const;
    // Whether the block that outlives the service (strict mode, a held
    // block) was set by a user other than that one: it stays that user's
    // block when the protection is taken over with it.
    bool isBlockAnotherUsers(quint32 userId) const;
    // Whether it is another user's, who keeps it from that user whoever is
    // at the machine (a connection of that owner's runs, or the owner is
    // root and a client of root's is there): that user's connect or
    // disconnect would not lift what is held.
    bool isKeptFrom(quint32 userId) const;

private:
    enum class Decision { Admit, Take, Refuse, AskSessions };

    Decision decide(quint32 userId, Use use, QString *refusal) const;
    // Under the lock, with logind's answer: whether the user takes it, free
    // or from an owner who has left.
    bool mayTake(quint32 userId, const platform::Result<platform::MachineSessions> &sessions,
                 QString *refusal) const;
    // Under the lock, with an owner: whether it holds on to the protection
    // against the machine's active local user.
    bool ownerStays(const platform::MachineSessions &now) const;
    // Under the lock, with an owner: whether it holds on to it whoever is
    // at the machine (a connection of its runs, or root's client is there).
    bool ownerHoldsWhateverTheSessions() const;
    void finish();
    // Under the lock.
    void settleHeld();

    mutable QMutex mutex;
    Rules rules;
    std::optional<quint32> current;
    std::optional<quint32> stored;
    // Who set the block that outlives the service, while there is one.
    std::optional<quint32> blockSetter;
    // Whether a client of the owner's has called since its last client
    // went; none is there after a restart.
    bool ownersClientThere = false;
    int callsUnderWay = 0;
};

} // namespace corvel
