/*
 * Serializes certificates and the TLS and XTLS settings, leaving out what equals the defaults. The
 * two settings types begin with the same shared members from commonTlsMembers and then append what
 * is their own.
 */
#include "client/config/sharelinks/tlsobjects.h"

#include "client/config/sharelinks/jsonconverters.h"
#include "client/config/sharelinks/jsonwriter_p.h"

namespace corvel {

namespace {

// Members that TLS and XTLS settings share.
template<typename T>
ChangedMembersWriter commonTlsMembers(const T &tls)
{
    // The defaults come from T itself, so TLS and XTLS may differ in them. T must be
    // default-constructible and have the five members named below.
    const T d;
    ChangedMembersWriter writer;
    writer.add("serverName", tls.serverName, d.serverName)
        .add("allowInsecure", tls.allowInsecure, d.allowInsecure)
        .add("enableSessionResumption", tls.enableSessionResumption, d.enableSessionResumption)
        .add("disableSystemRoot", tls.disableSystemRoot, d.disableSystemRoot)
        .add("alpn", tls.alpn, d.alpn, stringListToJson(tls.alpn));
    // Handed back unfinished, so the caller can add further members before calling object().
    return writer;
}

} // namespace

QJsonObject CertificateObject::toJson() const
{
    const CertificateObject d;
    return ChangedMembersWriter()
        .add("usage", usage, d.usage)
        .add("certificateFile", certificateFile, d.certificateFile)
        .add("keyFile", keyFile, d.keyFile)
        .add("certificate", certificate, d.certificate, stringListToJson(certificate))
        .add("key", key, d.key, stringListToJson(key))
        .object();
}

// Keeps the order of the list and gives an entry to every certificate, even one left at its
// defaults.
QJsonArray certificatesToJson(const QList<CertificateObject> &certificates)
{
    QJsonArray list;
    for (const CertificateObject &certificate : certificates)
        list.append(certificate.toJson());
    return list;
}

QJsonObject TlsObject::toJson() const
{
    const TlsObject d;
    return commonTlsMembers(*this)
        .add("pinnedPeerCertificateChainSha256", pinnedPeerCertificateChainSha256,
             d.pinnedPeerCertificateChainSha256, stringListToJson(pinnedPeerCertificateChainSha256))
        .add("certificates", certificates, d.certificates, certificatesToJson(certificates))
        .object();
}

QJsonObject XtlsObject::toJson() const
{
    const XtlsObject d;
    // XTLS settings have no pinned certificate chain, so the certificates follow the shared
    // members directly.
    return commonTlsMembers(*this)
        .add("certificates", certificates, d.certificates, certificatesToJson(certificates))
        .object();
}

} // namespace corvel
