#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <sys/types.h>

#include <vector>

// Children of the client program (forked, so each runs the installed client
// for the door), each under a user id of its own, each holding connections
// to the service's main socket with one message sent but its last byte: what
// a user who may run the client under many user ids (subordinate ids) holds
// of the service at once. The program must run as root.
class UserIdChildren
{
public:
    UserIdChildren() = default;
    UserIdChildren(const UserIdChildren &) = delete;
    UserIdChildren &operator=(const UserIdChildren &) = delete;
    ~UserIdChildren() { release(); }

    // count children, the first under firstUserId and each next one the id
    // after; answers once each has sent its messages: "open" counts the
    // connections the service greeted and kept a second after the last
    // byte it took, "children" those that came that far.
    QJsonObject hold(const QByteArray &socketPath, quint32 firstUserId, int count, int connections,
                     quint32 messageBytes);
    // Ends the children and waits for them.
    void release();

private:
    std::vector<pid_t> children;
    // Its end, when closed, ends the children.
    int holdWriter = -1;
};
