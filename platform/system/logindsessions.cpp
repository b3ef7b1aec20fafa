#include "platform/system/logindsessions.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <systemd/sd-login.h>
#include <unistd.h>

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel::platform {

namespace {

// logind keeps this folder while it runs; a machine without it has no logind.
constexpr char kSeatsFolder[] = "/run/systemd/seats/";

// What sd-login hands over is the caller's to free.
struct FreeSdLogin
{
    void operator()(void *memory) const { std::free(memory); }
};
using SdText = std::unique_ptr<char, FreeSdLogin>;

// A list of names sd-login made, freed with its names.
class SdNames
{
public:
    SdNames() = default;
    ~SdNames()
    {
        for (int i = 0; i < count; ++i)
            std::free(names[i]);
        std::free(names);
    }
    SdNames(const SdNames &) = delete;
    SdNames &operator=(const SdNames &) = delete;

    char **names = nullptr;
    int count = 0;
};

// The record went while it was read: left out, as if read a moment later.
bool recordWent(int answer)
{
    return answer == -ENXIO;
}

Failure unreadable(const char *call, int answer)
{
    return Failure::system(call, -answer);
}

// A text field of a session's record; empty where the record does not
// give one. nullopt when the session went; the failure when it cannot be read.
Result<std::optional<QString>> sessionText(int (*get)(const char *, char **), const char *call, const char *session)
{
    char *raw = nullptr;
    const int answer = get(session, &raw);
    const SdText text(raw);
    if (recordWent(answer))
        return std::optional<QString>();
    if (answer == -ENODATA)
        return std::optional<QString>(QString());
    if (answer < 0)
        return unreadable(call, answer);
    return std::optional<QString>(QString::fromUtf8(text.get()));
}

// The session in front of that seat, when it is an active local session
// of its user; nullopt when it is not, or went while it was read.
Result<std::optional<ActiveLocalSession>> activeLocalSessionOf(const char *session, uid_t seatUser,
                                                                const QString &seat)
{
    using Found = std::optional<ActiveLocalSession>;
    const int active = sd_session_is_active(session);
    if (recordWent(active) || active == 0)
        return Found();
    if (active < 0)
        return unreadable("sd_session_is_active", active);
    const int remote = sd_session_is_remote(session);
    if (recordWent(remote) || remote > 0)
        return Found();
    if (remote < 0)
        return unreadable("sd_session_is_remote", remote);
    uid_t sessionUser = 0;
    const int owned = sd_session_get_uid(session, &sessionUser);
    // A seat whose session changed hands between the two records is read again next time.
    if (recordWent(owned) || (owned >= 0 && sessionUser != seatUser))
        return Found();
    if (owned < 0)
        return unreadable("sd_session_get_uid", owned);
    const Result<std::optional<QString>> kind = sessionText(sd_session_get_class, "sd_session_get_class", session);
    if (!kind)
        return kind.failure();
    if (!*kind || **kind != QLatin1String("user"))
        return Found();
    const Result<std::optional<QString>> state = sessionText(sd_session_get_state, "sd_session_get_state", session);
    if (!state)
        return state.failure();
    if (!*state || **state == QLatin1String("closing"))
        return Found();
    const Result<std::optional<QString>> type = sessionText(sd_session_get_type, "sd_session_get_type", session);
    if (!type)
        return type.failure();
    if (!*type)
        return Found();
    return Found(ActiveLocalSession { QString::fromUtf8(session), quint32(sessionUser), seat, **type });
}

// The states of a user that has a session not closing.
bool hasASessionIn(const char *state)
{
    const QLatin1String words(state);
    return words == QLatin1String("opening") || words == QLatin1String("online") || words == QLatin1String("active");
}

} // namespace

Result<bool> LogindSessions::logindRuns() const
{
#if KY_TEST_HOOKS
    // The test build's service is told that its machine has no logind.
    if (!testHookSetting("KY_NO_LOGIND").isEmpty())
        return false;
#endif
    if (::access(kSeatsFolder, F_OK) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    return Failure::system("access /run/systemd/seats", errno);
}

Result<QList<ActiveLocalSession>> LogindSessions::activeLocalSessions() const
{
    SdNames seats;
    seats.count = sd_get_seats(&seats.names);
    if (seats.count < 0)
        return unreadable("sd_get_seats", seats.count);
    if (seats.count > kMaxSeats)
        return Failure::system("sd_get_seats", E2BIG);
    QList<ActiveLocalSession> found;
    for (int i = 0; i < seats.count; ++i) {
        char *rawSession = nullptr;
        uid_t seatUser = 0;
        const int answer = sd_seat_get_active(seats.names[i], &rawSession, &seatUser);
        const SdText session(rawSession);
        // No session in front of it, or the seat went.
        if (recordWent(answer) || answer == -ENODATA)
            continue;
        if (answer < 0)
            return unreadable("sd_seat_get_active", answer);
        const Result<std::optional<ActiveLocalSession>> active =
                activeLocalSessionOf(session.get(), seatUser, QString::fromUtf8(seats.names[i]));
        if (!active)
            return active.failure();
        if (*active)
            found.append(**active);
    }
    return found;
}

Result<QList<quint32>> LogindSessions::usersWithASession() const
{
    uid_t *rawUsers = nullptr;
    const int count = sd_get_uids(&rawUsers);
    const std::unique_ptr<uid_t, FreeSdLogin> users(rawUsers);
    if (count < 0)
        return unreadable("sd_get_uids", count);
    if (count > kMaxUsers)
        return Failure::system("sd_get_uids", E2BIG);
    QList<quint32> found;
    for (int i = 0; i < count; ++i) {
        char *rawState = nullptr;
        // A user whose record went reads as "offline".
        const int answer = sd_uid_get_state(users.get()[i], &rawState);
        const SdText state(rawState);
        if (answer < 0)
            return unreadable("sd_uid_get_state", answer);
        if (hasASessionIn(state.get()) && !found.contains(quint32(users.get()[i])))
            found.append(quint32(users.get()[i]));
    }
    return found;
}

Result<MachineSessions> LogindSessions::read() const
{
    MachineSessions sessions;
    const Result<bool> runs = logindRuns();
    if (!runs)
        return runs.failure();
    if (!*runs)
        return sessions;
    sessions.logindRuns = true;
    Result<QList<ActiveLocalSession>> active = activeLocalSessions();
    if (!active)
        return active.failure();
    const Result<QList<quint32>> withASession = usersWithASession();
    if (!withASession)
        return withASession.failure();
    sessions.activeLocalSessions = std::move(*active);
    for (const ActiveLocalSession &session : std::as_const(sessions.activeLocalSessions))
        if (!sessions.activeLocalUsers.contains(session.userId))
            sessions.activeLocalUsers.append(session.userId);
    sessions.usersWithASession = *withASession;
    return sessions;
}

} // namespace corvel::platform
