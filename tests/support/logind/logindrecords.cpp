/*
 * Writes text records in logind's layout, so that sd-login reports the sessions a test describes.
 * The process first calls ownLogindRecordsFolder(); without it, writes and removals would reach
 * the machine's real /run/systemd. lay() then clears the old records, writes one file for each
 * session, and derives the seat and user records from the same list, so that all three agree.
 * Failures come back as text, and empty means success.
 */
#include "tests/support/logind/logindrecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/sandbox/privatefolders.h"

namespace {

// Reads errno, so call it right after the call that failed.
std::string refusedBecause(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// logind's own order: a session's record, its seat's and its user's.
QByteArray sessionRecord(const LogindRecords::Session &session)
{
    QByteArray text = "# This is private data. Do not parse.\n";
    text += "UID=" + QByteArray::number(session.userId) + "\n";
    text += "USER=user" + QByteArray::number(session.userId) + "\n";
    text += QByteArray("ACTIVE=") + (session.active ? "1" : "0") + "\n";
    text += "IS_DISPLAY=0\n";
    // Closing outranks active: a session with both set reads STATE=closing, though ACTIVE=1 stays
    // above.
    text += QByteArray("STATE=") + (session.closing ? "closing" : session.active ? "active" : "online") + "\n";
    text += QByteArray("REMOTE=") + (session.remote ? "1" : "0") + "\n";
    text += "TYPE=" + session.type.toUtf8() + "\n";
    text += "CLASS=" + session.kind.toUtf8() + "\n";
    text += "SCOPE=session-" + session.id.toUtf8() + ".scope\n";
    // A session on no seat has no SEAT line at all, rather than an empty value.
    if (!session.seat.isEmpty())
        text += "SEAT=" + session.seat.toUtf8() + "\n";
    if (session.remote)
        text += "REMOTE_HOST=192.0.2.10\n";
    text += "LEADER=1\n";
    return text;
}

} // namespace

std::string ownLogindRecordsFolder(const std::vector<std::string> &furtherFolders)
{
    if (::geteuid() != 0)
        return "a /run/systemd of the test's own needs root";
    std::vector<std::string> folders { "/run/systemd" };
    folders.insert(folders.end(), furtherFolders.begin(), furtherFolders.end());
    // A mount needs an existing folder to cover. mkdir makes one level only, so the parent of each
    // further folder must be there; a folder that already exists is fine.
    for (const std::string &folder : folders)
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return refusedBecause("cannot make " + folder);
    if (::unshare(CLONE_NEWNS) != 0)
        return refusedBecause("cannot make a mount namespace");
    // The new namespace starts as a copy that may still share mount events with the old one.
    // Unless this comes before the tmpfs mounts, they could spread to the rest of the system;
    // MS_REC covers the mounts below "/" too.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return refusedBecause("cannot make the mounts private");
    return layPrivateFolders(folders, testRunFolders(), MS_NOSUID | MS_NODEV);
}

LogindRecords::Session LogindRecords::Session::of(const QString &id, quint32 userId, const QString &seat)
{
    // The other fields keep their defaults: a local, active wayland session of class "user".
    Session session;
    session.id = id;
    session.userId = userId;
    session.seat = seat;
    return session;
}

QString LogindRecords::write(const QString &path, const QByteArray &text)
{
    const QString file = kFolder + u'/' + path;
    if (!QDir().mkpath(QFileInfo(file).path()))
        return QStringLiteral("cannot make the folder of ") + file;
    // As logind does: a whole new file in place of the old, written under a
    // hidden name (".#<name>...") that no reader of the folder lists.
    const QFileInfo target(file);
    // In the target's own folder, so that the rename below stays within one file system and swaps
    // the file in one step: a reader sees the old record or the new one, never half of it.
    QTemporaryFile record(target.path() + QStringLiteral("/.#") + target.fileName() + QStringLiteral("XXXXXX"));
    // Readable by every user, as logind's are.
    if (!record.open() || record.write(text) != text.size() || !record.flush()
        || !record.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther))
        return QStringLiteral("cannot write %1: %2").arg(file, record.errorString());
    if (::rename(QFile::encodeName(record.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        return QStringLiteral("cannot put %1 in place: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name is gone after the rename, so there is nothing left to remove. On the
    // failures above auto-removal is still on and clears the hidden file away.
    record.setAutoRemove(false);
    return {};
}

QString LogindRecords::remove(const QString &path)
{
    const QString file = kFolder + u'/' + path;
    // A path that does not exist counts as removed, so removeAll() also succeeds on a fresh, empty
    // tmpfs.
    if (QFileInfo(file).isDir() ? !QDir(file).removeRecursively() : (QFile::exists(file) && !QFile::remove(file)))
        return QStringLiteral("cannot remove ") + file;
    return {};
}

QString LogindRecords::removeAll()
{
    for (const char *folder : { "sessions", "seats", "users" })
        if (const QString error = remove(QLatin1String(folder)); !error.isEmpty())
            return error;
    return {};
}

QString LogindRecords::lay(const QList<Session> &sessions, const QStringList &seats)
{
    // Otherwise the files of sessions missing from the new list would linger.
    if (const QString error = removeAll(); !error.isEmpty())
        return error;
    // Made even when there is nothing to put in them: logind without sessions has empty folders,
    // while removeAll() stands for no logind at all.
    for (const char *folder : { "sessions", "seats", "users" })
        if (!QDir().mkpath(kFolder + u'/' + QLatin1String(folder)))
            return QStringLiteral("cannot make ") + kFolder + u'/' + QLatin1String(folder);

    QMap<QString, QList<Session>> bySeat;
    // operator[] inserts an empty list, which gives a named seat its record even if no session is
    // on it.
    for (const QString &seat : seats)
        bySeat[seat];
    QMap<quint32, QList<Session>> byUser;
    for (const Session &session : sessions) {
        if (const QString error = write(QStringLiteral("sessions/") + session.id, sessionRecord(session));
            !error.isEmpty())
            return error;
        // A seat that only a session names gets a record here too. A session on no seat is listed
        // under its user alone.
        if (!session.seat.isEmpty())
            bySeat[session.seat].append(session);
        byUser[session.userId].append(session);
    }
    for (auto seat = bySeat.cbegin(); seat != bySeat.cend(); ++seat) {
        QByteArray text = "# This is private data. Do not parse.\n";
        text += QByteArray("IS_SEAT0=") + (seat.key() == QLatin1String("seat0") ? "1" : "0") + "\n";
        text += "CAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\n";
        QByteArrayList ids;
        QByteArrayList users;
        for (const Session &session : seat.value()) {
            // Each active session adds its own pair of lines, so mark at most one per seat as
            // active; the default is active.
            if (session.active && !session.closing) {
                text += "ACTIVE=" + session.id.toUtf8() + "\n";
                text += "ACTIVE_UID=" + QByteArray::number(session.userId) + "\n";
            }
            // The two lists run in parallel, one user id for each session: sessions 1 and 2 of
            // user 1000 give "SESSIONS=1 2" and "UIDS=1000 1000".
            ids.append(session.id.toUtf8());
            users.append(QByteArray::number(session.userId));
        }
        if (!ids.isEmpty())
            text += "SESSIONS=" + ids.join(' ') + "\nUIDS=" + users.join(' ') + "\n";
        if (const QString error = write(QStringLiteral("seats/") + seat.key(), text); !error.isEmpty())
            return error;
    }
    for (auto user = byUser.cbegin(); user != byUser.cend(); ++user) {
        QByteArrayList all;
        QByteArrayList active;
        QByteArrayList online;
        // With session 1 active, 2 inactive and 3 closing, SESSIONS is "1 2 3", ONLINE_SESSIONS "1
        // 2" and ACTIVE_SESSIONS "1".
        for (const Session &session : user.value()) {
            all.append(session.id.toUtf8());
            if (session.closing)
                continue;
            online.append(session.id.toUtf8());
            if (session.active)
                active.append(session.id.toUtf8());
        }
        // The strongest state of any session wins; "closing" remains only when every session of
        // the user is closing.
        const QByteArray state = !active.isEmpty() ? "active" : !online.isEmpty() ? "online" : "closing";
        QByteArray text = "# This is private data. Do not parse.\n";
        text += "NAME=user" + QByteArray::number(user.key()) + "\n";
        text += "STATE=" + state + "\n";
        text += "STOPPING=no\n";
        text += "RUNTIME=/run/user/" + QByteArray::number(user.key()) + "\n";
        text += "SESSIONS=" + all.join(' ') + "\n";
        text += "ACTIVE_SESSIONS=" + active.join(' ') + "\n";
        text += "ONLINE_SESSIONS=" + online.join(' ') + "\n";
        if (const QString error = write(QStringLiteral("users/") + QString::number(user.key()), text); !error.isEmpty())
            return error;
    }
    return {};
}
