#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/servercredentials.h"
#include "common/model/telemtprotocolconfig.h"
#include "common/model/mtproxyprotocolconfig.h"
#include "common/model/tproxyprotocolconfig.h"

namespace corvel {

class SshSession;

// The settings of the messenger proxies' containers, taken from what their
// scripts and the client's own snapshot left in the container.
namespace messengerreadback {

// Reads container files through one session and keeps the first error: a
// read that fails by SSH ends the read-back, since a proxy stored without
// its secret or password would get a new one with the next update.
class ContainerFiles
{
public:
    ContainerFiles(SshSession *session, const ServerCredentials &credentials, DockerContainer container)
        : m_session(session), m_credentials(credentials), m_container(container)
    {
    }

    // Empty bytes for a missing file, and after a failure.
    QByteArray read(const QString &path);
    ErrorCode error() const { return m_error; }

private:
    SshSession *m_session;
    const ServerCredentials &m_credentials;
    DockerContainer m_container;
    ErrorCode m_error = ErrorCode::NoError;
};

bool isValidSecret(const QString &text);

// Every key of a snapshot object replaces the configuration's, as long as
// the configuration can hold its value as written: a value of another JSON
// type would clear the field. False when the bytes hold no object.
bool overlaySnapshot(const QByteArray &snapshot, MtProxyProtocolConfig &config);
bool overlaySnapshot(const QByteArray &snapshot, TelemtProtocolConfig &config);
bool overlaySnapshot(const QByteArray &snapshot, TProxyProtocolConfig &config);

// /data/secret: taken only when it holds exactly one valid secret.
void applySecretFile(const QByteArray &text, QString &secret);

// key=value lines of a meta file, in order; lines without "=" are skipped.
QList<QPair<QString, QString>> metaLines(const QByteArray &text);

// The MTProxy meta file; true when it named a mode, which makes it the whole
// source and the start script is not read.
bool applyMtProxyMeta(const QByteArray &text, MtProxyProtocolConfig &config);
// The literal settings of the MTProxy start script.
void applyMtProxyStartScript(const QString &text, MtProxyProtocolConfig &config);
void applyTelemtToml(const QByteArray &text, TelemtProtocolConfig &config);
void applyTProxyMeta(const QByteArray &text, TProxyProtocolConfig &config);
// The share links, each only when empty, once host name and secret are known.
void fillTProxyLinks(TProxyProtocolConfig &config);

// One line of the server's container list: the published ports of HTTPS
// and HTTP.
void discoverTProxyPorts(const QString &containerLine, TProxyProtocolConfig &config);

// Uploads the compact JSON of a configuration to the container's snapshot
// file; failures only reach the log, with `who` naming the installer.
void uploadSnapshot(SshSession *session, const ServerCredentials &credentials, DockerContainer container,
                    const QJsonObject &json, const QString &path, const char *who);

} // namespace messengerreadback

} // namespace corvel
