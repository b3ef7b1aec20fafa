#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace corvel {

// Two paths name the same file when their identities are equal.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 index = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// What a program can learn about the process at the other end of a local
// socket, and about that process's image file. Every answer is
// read from the system when asked; nothing is kept.
class PeerIdentity
{
public:
    virtual ~PeerIdentity() = default;

    // The connecting process and its user, as the socket reports them.
    virtual std::optional<qint64> clientProcessId(qintptr socketDescriptor) const = 0;
    virtual std::optional<quint32> clientUserId(qintptr socketDescriptor) const = 0;
    // False when the client connected from another machine.
    virtual bool clientIsLocal(qintptr socketDescriptor) const = 0;
    // How many bytes the client has sent that this side has not read yet.
    virtual std::optional<qint64> clientBytesWaiting(qintptr socketDescriptor) const = 0;

    virtual bool processIsAlive(qint64 processId) const = 0;
    // Whether the process lives in this process's user and PID namespaces.
    // Only there does the number a socket reports name the process that
    // connected, and only there may no one but root put another process's
    // number in the credentials a message carries (a process owning a
    // namespace of its own may name any process in it).
    virtual bool processSharesOurNamespaces(qint64 processId) const = 0;
    // The full path of the process's executable file, empty when unknown:
    // a path in the process's own mount namespace, which may name another
    // file in this one.
    virtual QString processImagePath(qint64 processId) const = 0;
    // The file the process runs, whichever path names it wherever.
    virtual std::optional<FileIdentity> processImageIdentity(qint64 processId) const = 0;

    virtual std::optional<FileIdentity> fileIdentity(const QString &path) const = 0;

    // Whether this process may read the image of another user's process:
    // an ordinary user cannot read a root process's image link.
    virtual bool readsImagesOfOtherUsers() const = 0;

    static const PeerIdentity &system();
};

} // namespace corvel
