/*
 * Decides which user's calls may touch the protection, and hands each admitted call a counted
 * token. admit() runs decide() under the mutex, reads the machine's sessions with the mutex
 * released if the answer depends on them, then decides again. The token's end runs finish(), which
 * lowers the count and settles. settleHeld() frees the ownership once nothing is held and no call
 * is counted, and brings the stored copy in line. The owner, its stored copy, the block's setter,
 * the client flag and the call count are used under that one mutex.
 */
#include "service/ipc/protectionowner.h"

#include <QDebug>

#include <limits>
#include <utility>

#include "service/base/servicemachinesettings.h"

namespace corvel {

namespace {

const QString kOwnerKey = QStringLiteral("protectionOwner");
// A user id the kernel never hands out stands for "nobody".
constexpr qint64 kNobody = -1;

const QString kAnotherUsers = QStringLiteral("the service's protection belongs to another user");

std::optional<quint32> storedOwner()
{
    bool ok = false;
    // Read as 64 bits, so that -1 and anything above 4294967295 can be told from a user id and
    // count as no owner.
    const qint64 owner = serviceMachineSettings().value(kOwnerKey, kNobody).toLongLong(&ok);
    if (!ok || owner < 0 || owner > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(owner);
}

bool storeOwner(std::optional<quint32> owner)
{
    platform::MachineSettings settings = serviceMachineSettings();
    return settings.setValue(kOwnerKey, owner ? qint64(*owner) : kNobody).ok();
}

void say(QString *refusal, const QString &words)
{
    if (refusal)
        *refusal = words;
}

} // namespace

// The source is left empty, so that one admitted call is finished once; two holders would lower
// callsUnderWay twice.
ProtectionOwner::Admission::Admission(Admission &&other) noexcept : owner(std::exchange(other.owner, nullptr))
{
}

ProtectionOwner::Admission &ProtectionOwner::Admission::operator=(Admission &&other) noexcept
{
    // A self-move without this check would finish the call yet keep the pointer, and the
    // destructor would finish it again.
    if (this != &other) {
        if (owner)
            owner->finish();
        owner = std::exchange(other.owner, nullptr);
    }
    return *this;
}

ProtectionOwner::Admission::~Admission()
{
    if (owner)
        owner->finish();
}

// The members are set in their declared order: the loaded owner comes first, then its copies. A
// loaded owner also counts as the setter of the block that outlived the service.
ProtectionOwner::ProtectionOwner(Rules rules)
    : rules(std::move(rules))
    , current(this->rules.storage.load ? this->rules.storage.load() : std::nullopt)
    , stored(current)
    , blockSetter(stored)
{
}

ProtectionOwner::Storage ProtectionOwner::systemStorage()
{
    return Storage { storedOwner, storeOwner };
}

// With owner 1000 and no call under way, a Change by 1001 asks for the sessions, a Read by 1001 is
// refused, and a Change by root is admitted with 1000 still the owner. OwnersOwn is refused to
// everyone but the owner, root included.
ProtectionOwner::Decision ProtectionOwner::decide(quint32 userId, Use use, QString *refusal) const
{
    if (current == userId)
        return Decision::Admit;
    if (use == Use::OwnersOwn) {
        say(refusal, kAnotherUsers);
        return Decision::Refuse;
    }
    if (!current) {
        if (use == Use::Read)
            return Decision::Admit;
        return userId == kRoot ? Decision::Take : Decision::AskSessions;
    }
    if (userId == kRoot)
        return Decision::Admit;
    // Another user's: taken over only from an owner who has left the
    // machine, and never from under a call of its own.
    if (use == Use::Read || callsUnderWay > 0) {
        say(refusal, kAnotherUsers);
        return Decision::Refuse;
    }
    return Decision::AskSessions;
}

bool ProtectionOwner::mayTake(quint32 userId, const platform::Result<platform::MachineSessions> &sessions,
                              QString *refusal) const
{
    if (!sessions) {
        say(refusal, QStringLiteral("the machine's sessions cannot be read: ")
                             + QString::fromStdString(sessions.failure().text()));
        return false;
    }
    const platform::MachineSessions &now = sessions.value();
    // Without logind a free protection goes to the caller, but one that has an owner is not taken
    // over.
    if (!current && (!now.logindRuns || now.isActiveLocalUser(userId)))
        return true;
    if (!current) {
        say(refusal, QStringLiteral("the caller is not the user of the machine's active local session"));
        return false;
    }
    if (now.logindRuns && now.isActiveLocalUser(userId) && !ownerStays(now)) {
        qInfo() << "The service's protection is taken over from an owner who is not at the machine";
        return true;
    }
    say(refusal, kAnotherUsers);
    return false;
}

// Needs an owner to be set. An owner with only an inactive session stays while its connection
// runs; with no session left it does not stay even then, unless it is root.
bool ProtectionOwner::ownerStays(const platform::MachineSessions &now) const
{
    // A user who left the machine is served by nothing of it any more.
    if (*current != kRoot && !now.hasASession(*current))
        return false;
    // Strict mode, a held block, the IPv6 block or routes with no
    // connection behind them serve no one the active user must yield to.
    return now.isActiveLocalUser(*current) || ownerHoldsWhateverTheSessions();
}

bool ProtectionOwner::ownerHoldsWhateverTheSessions() const
{
    // Root sits at no seat: its client stands for its presence.
    return (rules.held && rules.held().connectionRuns) || (*current == kRoot && ownersClientThere);
}

ProtectionOwner::Admission ProtectionOwner::admit(quint32 userId, Use use, QString *refusal)
{
    // Logind is asked outside the lock: its answer stays good for the
    // moment it takes, and no other caller waits for it.
    std::optional<platform::Result<platform::MachineSessions>> sessions;
    // At most two rounds: once the sessions are there, AskSessions turns into Take or Refuse. The
    // second round starts from decide() again because the owner may have changed while the lock
    // was free.
    for (;;) {
        {
            const QMutexLocker lock(&mutex);
            Decision decision = decide(userId, use, refusal);
            if (decision == Decision::AskSessions && sessions)
                decision = mayTake(userId, *sessions, refusal) ? Decision::Take : Decision::Refuse;
            if (decision == Decision::Refuse)
                return {};
            if (decision != Decision::AskSessions) {
                if (decision == Decision::Take)
                    current = userId;
                if (current == userId && use != Use::OwnersOwn)
                    ownersClientThere = true;
                // Counted under the same lock as the decision, so no settle can free the
                // protection in between.
                ++callsUnderWay;
                return Admission(this);
            }
        }
        sessions = rules.sessions ? rules.sessions()
                                  : platform::Result<platform::MachineSessions>(platform::MachineSessions());
    }
}

void ProtectionOwner::finish()
{
    const QMutexLocker lock(&mutex);
    // Lowered before the settle, so that the last call to end finds zero and can free the
    // protection.
    --callsUnderWay;
    settleHeld();
}

void ProtectionOwner::settle()
{
    const QMutexLocker lock(&mutex);
    settleHeld();
}

void ProtectionOwner::clientsLeft(quint32 userId)
{
    const QMutexLocker lock(&mutex);
    if (current == userId)
        ownersClientThere = false;
}

// The mutex is not recursive and is held while rules.held runs, so that function must not call
// back into this object.
void ProtectionOwner::settleHeld()
{
    const Held held = rules.held ? rules.held() : Held();
    // A call under way settles it when it ends.
    if (!held.anything && callsUnderWay == 0) {
        current.reset();
        ownersClientThere = false;
    }
    // The setter stays through a takeover: if 1000 set the block and 1001 takes over, it remains
    // 1000 until no block outlives the service.
    if (!held.outlivesTheService)
        blockSetter.reset();
    else if (!blockSetter)
        blockSetter = current;
    const std::optional<quint32> keep = held.outlivesTheService ? current : std::nullopt;
    if (keep == stored)
        return;
    if (rules.storage.store && !rules.storage.store(keep)) {
        qWarning().noquote() << "The owner of the service's protection could not be stored";
        // The stored copy keeps its old value, so the next settle sees the difference and tries
        // again.
        return;
    }
    stored = keep;
}

std::optional<quint32> ProtectionOwner::owner() const
{
    const QMutexLocker lock(&mutex);
    return current;
}

bool ProtectionOwner::isBlockAnotherUsers(quint32 userId) const
{
    const QMutexLocker lock(&mutex);
    return blockSetter && *blockSetter != userId;
}

// Root is never kept from it, and a free protection is kept from nobody.
bool ProtectionOwner::isKeptFrom(quint32 userId) const
{
    const QMutexLocker lock(&mutex);
    return current && *current != userId && userId != kRoot && ownerHoldsWhateverTheSessions();
}

} // namespace corvel
