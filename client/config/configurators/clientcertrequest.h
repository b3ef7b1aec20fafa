#pragma once

#include <QString>

namespace corvel {

// A new RSA-2048 key and a certificate request for it, made on this machine
// so that the private key never leaves it; the server's CA signs the request.
struct ClientCertRequest
{
    QString request;    // PEM certificate request
    QString privateKey; // unencrypted PKCS#8 PEM

    // Subject C=ORG, O=(empty), CN=commonName, signed with SHA-256. Both
    // texts are empty when any step fails.
    static ClientCertRequest create(const QString &commonName);
};

} // namespace corvel
