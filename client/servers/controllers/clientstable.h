#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/core/containers.h"

namespace corvel {

// The clients table of a container ("/opt/corvel/<type>/clientsTable") and
// the server texts it is rebuilt and refreshed from, read without a server.
namespace clientstable {

// The table's keys.
inline constexpr char kClientId[] = "clientId";
inline constexpr char kUserData[] = "userData";
inline constexpr char kClientName[] = "clientName";
inline constexpr char kCreationDate[] = "creationDate";
inline constexpr char kLatestHandshake[] = "latestHandshake";
inline constexpr char kDataReceived[] = "dataReceived";
inline constexpr char kDataSent[] = "dataSent";
inline constexpr char kAllowedIps[] = "allowed_ips";

// One peer of "wg show all".
struct WgShowData
{
    QString clientId;
    QString latestHandshake;
    QString dataReceived; // what the server sent, the client received
    QString dataSent;
    QString allowedIps;
};

QString tablePath(DockerContainer container);
// The interface file of the WireGuard family; empty for other kinds.
QString wireGuardConfigPath(DockerContainer container);
bool isWireGuardFamily(DockerContainer container);
// "cwg" for the current CorvelWG kind, "wg" for the others.
QString wireGuardTool(DockerContainer container);
QString wireGuardInterface(DockerContainer container);

// The file as the table: a JSON array (its elements as they are), anything
// else empty. An older form (an object of ids) is not a table.
QJsonArray parseTable(const QByteArray &bytes);
// The older form's entries, in sorted key order; none unless the bytes are a
// JSON object.
QJsonArray convertOlderForm(const QByteArray &bytes);
QByteArray serialise(const QJsonArray &table);

// The clientId text of each element (empty for non-objects or other types).
QString clientIdOf(const QJsonValue &element);
int rowOf(const QJsonArray &table, const QString &clientId);
QJsonObject newEntry(const QString &clientId, const QString &clientName);

// Adds every id not yet listed as "Client <counter>", counting on.
void appendMissing(QJsonArray &table, const QStringList &ids, int &counter);

// The certificate names of "ls pki/issued": without the server's own and
// without ".crt".
QStringList issuedCertificateNames(const QString &listing);
// The PublicKey values of an interface file, in order.
QStringList wireGuardPublicKeys(const QString &config);

QString abbreviateUnits(QString text);
QList<WgShowData> parseWgShow(const QString &output, const QString &tool);
// Each peer's figures into the first row of its id; empty figures leave the
// row's own.
void mergeStatistics(QJsonArray &table, const QList<WgShowData> &peers);

// Whether an id is one the kind's service can name: an OpenVPN certificate
// name, a WireGuard key, an Xray UUID. Other kinds have none.
bool isValidClientId(DockerContainer container, const QString &clientId);

// The interface file without the [Peer] section whose PublicKey line names
// exactly this key; every other byte stays. found tells whether one went.
QString removePeerSection(const QString &config, const QString &publicKey, bool *found = nullptr);

} // namespace clientstable
} // namespace corvel
