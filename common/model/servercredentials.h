#pragma once

#include <QMetaType>
#include <QString>

namespace corvel {

// SSH access to a user's own server.
struct ServerCredentials
{
    QString hostName;
    QString userName;
    QString secretData; // an SSH password or a private key
    int port = 22;

    bool isValid() const { return !hostName.isEmpty() && !userName.isEmpty() && !secretData.isEmpty() && port > 0; }
    friend bool operator==(const ServerCredentials &, const ServerCredentials &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ServerCredentials)
