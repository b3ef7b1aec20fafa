#include "client/config/sharelinks/vmessobjects.h"

#include <QJsonArray>

#include "client/config/sharelinks/jsonwriter_p.h"

namespace corvel {

QJsonObject VMessUserObject::toJson() const
{
    const VMessUserObject d;
    return ChangedMembersWriter()
        .add("id", id, d.id)
        .add("alterId", alterId, d.alterId)
        .add("security", security, d.security)
        .add("level", level, d.level)
        .object();
}

QJsonObject VMessServerObject::toJson() const
{
    QJsonArray userList;
    for (const VMessUserObject &user : users)
        userList.append(user.toJson());
    const VMessServerObject d;
    return ChangedMembersWriter()
        .add("address", address, d.address)
        .add("port", port, d.port)
        .add("users", users, d.users, userList)
        .object();
}

} // namespace corvel
