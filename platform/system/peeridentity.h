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
    // The session the socket reports for its client.
    virtual std::optional<qint64> clientSessionId(qintptr socketDescriptor) const = 0;
    // False when the client connected from another machine.
    virtual bool clientIsLocal(qintptr socketDescriptor) const = 0;
    // How many bytes the client has sent that this side has not read yet.
    virtual std::optional<qint64> clientBytesWaiting(qintptr socketDescriptor) const = 0;

    virtual std::optional<qint64> processSessionId(qint64 processId) const = 0;
    virtual bool processIsAlive(qint64 processId) const = 0;
    // The full path of the process's executable file, empty when unknown.
    virtual QString processImagePath(qint64 processId) const = 0;

    virtual std::optional<FileIdentity> fileIdentity(const QString &path) const = 0;

    // Whether this process may read the image of another user's process:
    // an ordinary user cannot read a root process's image link.
    virtual bool readsImagesOfOtherUsers() const = 0;

    static const PeerIdentity &system();
};

} // namespace corvel
