/*
 * Keeps the table of a self-hosted server's VPN clients in step with the file in the server's
 * container, and lists, adds, renames and revokes clients over SSH. Public calls go through run,
 * which copies the shared table into an Operation, lets the work change that copy and publishes it
 * afterwards. Operations exclude one another from the first read to the publishing, while a
 * second, briefly held mutex lets readers fetch the last published table meanwhile. Signals are
 * queued during the work and sent when both locks are released. Inside an operation, access has to
 * succeed before anything uses SSH, because it supplies the credentials.
 */
#include "client/servers/controllers/userscontroller.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMutexLocker>

#include <memory>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/jsonbounds.h"
#include "common/logging/classloggers.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

using namespace clientstable;

namespace {

Logger &usersLog()
{
    return class_loggers::usersController;
}

// Paths inside the container. Listing reads the server configuration and revocation rewrites it,
// so both have to use the same file; the second file holds the id that listing leaves out.
const QString kXrayServerConfig = QStringLiteral("/opt/corvel/xray/server.json");
const QString kXrayOwnIdFile = QStringLiteral("/opt/corvel/xray/xray_uuid.key");

// Local time of this machine as text without a time zone, stored in the table as the creation
// date.
QString now()
{
    return QDateTime::currentDateTime().toString(Qt::TextDate);
}

} // namespace

// The working state of one run call, handed from helper to helper. Helpers change this table and
// not m_clientsTable, so readers see no half-finished change.
struct UsersController::Operation
{
    ServerCredentials credentials;
    std::unique_ptr<SshSession> session;
    QJsonArray table;
    QList<std::function<void()>> pending; // signals, sent once the table is published

    // Creates the session on first use and shares it among the remaining steps of the operation.
    // Work that is refused early, for example for a bad row, creates none.
    SshSession &ssh()
    {
        if (!session)
            session = std::make_unique<SshSession>();
        return *session;
    }
};

UsersController::UsersController(SecureServersRepository *serversRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository)
{
}

UsersController::~UsersController() = default;

// Takes only the table mutex, so a caller does not wait for an operation that is busy with the
// server. The returned copy does not follow later changes.
QJsonArray UsersController::clientsTable() const
{
    QMutexLocker lock(&m_tableMutex);
    return m_clientsTable;
}

// Work passed in here calls helpers that take the Operation and not the public methods: a nested
// run would publish a table of its own, which the outer one would then overwrite. The signals are
// emitted on the calling thread, which may be a pool thread.
ErrorCode UsersController::run(const std::function<ErrorCode(Operation &)> &work)
{
    Operation op;
    ErrorCode result;
    {
        // The row revocation runs on the pool while the installer's calls
        // run on theirs: each operation reads and replaces the whole table.
        QMutexLocker operation(&m_operationMutex);
        op.table = clientsTable();
        result = work(op);
        // The session is destroyed while the operation mutex is still held, so the next operation
        // starts after this one has let go of it.
        op.session.reset();
        QMutexLocker lock(&m_tableMutex);
        // Published whatever the result is. Work that fails must therefore leave op.table as
        // readers should see it, which is why appendClient takes its row back after a failed
        // upload.
        m_clientsTable = op.table;
    }
    // After the lock: a receiver connected directly may start the next
    // operation (a revoked own profile is cleared and revoked again).
    for (const std::function<void()> &emitSignal : std::as_const(op.pending))
        emitSignal();
    return result;
}

// Fills op.credentials only on success. A missing repository, an id without a self-hosted record
// and invalid credentials all give false, which the callers turn into InternalError.
bool UsersController::access(Operation &op, const QString &serverId) const
{
    const std::optional<SelfHostedServerConfig> record =
        m_serversRepository ? m_serversRepository->selfHostedServer(serverId) : std::nullopt;
    if (!record)
        return false;
    const ServerCredentials credentials = record->credentials();
    if (!credentials.isValid())
        return false;
    op.credentials = credentials;
    return true;
}

// Variables such as $CONTAINER_NAME in the command are replaced here, so callers write them
// literally. Output is appended to the string, not assigned. With separateChunks, the chunks "a"
// and "b" arrive as two lines instead of "ab". Without an output pointer the callback stays empty
// and the output is dropped.
ErrorCode UsersController::runCommand(Operation &op, DockerContainer container, const QString &command,
                                      QString *output, bool separateChunks)
{
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = genBaseVars(op.credentials, container, QString(), QString(), &error);
    if (error != ErrorCode::NoError)
        return error;
    SshSession::OutputCallback collect;
    if (output)
        collect = [output, separateChunks](const QString &chunk, libssh::Client &) {
            *output += chunk;
            if (separateChunks)
                *output += u'\n';
            return ErrorCode::NoError;
        };
    return op.ssh().runScript(op.credentials, SshSession::replaceVars(command, vars), collect);
}

// Replaces the whole file with op.table, so the table must be complete at this point. The error is
// logged here and returned; callers need not log it again.
ErrorCode UsersController::uploadTable(Operation &op, DockerContainer container)
{
    const ErrorCode error = op.ssh().uploadTextFileToContainer(container, op.credentials,
                                                              QString::fromUtf8(serialise(op.table)),
                                                              tablePath(container), ScpOverwriteMode::Replace);
    if (error != ErrorCode::NoError)
        usersLog().error() << "Failed to upload the clientsTable file to the server";
    return error;
}

// --- listing -------------------------------------------------------------

ErrorCode UsersController::updateClients(const QString &serverId, DockerContainer container)
{
    return run([&](Operation &op) { return listClients(op, serverId, container); });
}

// Also the first step of appendClient and of the revocation by configuration, which need a current
// table. Missing access returns before anything is changed or signalled, whereas a failed read
// empties the table and tells the window.
ErrorCode UsersController::listClients(Operation &op, const QString &serverId, DockerContainer container)
{
    if (!access(op, serverId))
        return ErrorCode::InternalError;

    const auto fail = [&](ErrorCode error) {
        // The window clears its list rather than show rows that may be gone.
        op.table = QJsonArray();
        op.pending.append([this] { emit clientsUpdated(QJsonArray()); });
        return error;
    };

    ErrorCode error = ErrorCode::NoError;
    const QByteArray bytes = op.ssh().getTextFileFromContainer(container, op.credentials, tablePath(container), error);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to get the clientsTable file from the server";
        return fail(error);
    }

    // Remembers a failed upload without stopping: the rebuilt list is still shown, but the caller
    // gets the error. appendClient therefore does not add to a table the server has not stored.
    ErrorCode kept = ErrorCode::NoError;
    op.table = parseTable(bytes);
    // An empty result can mean a missing list, an older format or no clients at all. The older
    // form is tried first, then clients known to the service itself are added. A table that
    // already has rows is taken as it is and not compared with the service.
    if (op.table.isEmpty()) {
        op.table = convertOlderForm(bytes);
        int counter = 0;
        error = rebuild(op, container, counter);
        if (error != ErrorCode::NoError)
            return fail(error);
        // Uploads only when the text would differ, so listing a server whose file is already up to
        // date writes nothing.
        if (serialise(op.table) != bytes)
            kept = uploadTable(op, container);
    }

    if (isWireGuardFamily(container)) {
        QList<WgShowData> peers;
        wgShow(op, container, peers); // the list stands without the figures
        mergeStatistics(op.table, peers);
    }

    // A copy, because appendClient and the revocation go on changing op.table before this signal
    // is sent.
    const QJsonArray listed = op.table;
    op.pending.append([this, listed] { emit clientsUpdated(listed); });
    return kept;
}

// Adds rows for clients the service knows but the table lacks. Containers of other types have no
// such source and succeed with the table unchanged.
ErrorCode UsersController::rebuild(Operation &op, DockerContainer container, int &counter)
{
    if (container == DockerContainer::OpenVpn)
        return getOpenVpnClients(op, container, counter);
    if (isWireGuardFamily(container))
        return getWireGuardClients(op, container, counter);
    if (container == DockerContainer::Xray)
        return getXrayClients(op, container, counter);
    return ErrorCode::NoError;
}

ErrorCode UsersController::getOpenVpnClients(Operation &op, DockerContainer container, int &counter)
{
    QString listing;
    // Each issued certificate is a file in this directory, so the listing yields the client names.
    // Chunks are kept on separate lines so that names from two chunks do not run together.
    const ErrorCode error = runCommand(
        op, container, QStringLiteral("sudo docker exec -i $CONTAINER_NAME bash -c 'ls /opt/corvel/openvpn/pki/issued'"),
        &listing, true);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to retrieve the list of issued certificates on the server";
        return error;
    }
    if (!listing.isEmpty())
        appendMissing(op.table, issuedCertificateNames(listing), counter);
    return ErrorCode::NoError;
}

ErrorCode UsersController::getWireGuardClients(Operation &op, DockerContainer container, int &counter)
{
    ErrorCode error = ErrorCode::NoError;
    const QByteArray config =
        op.ssh().getTextFileFromContainer(container, op.credentials, wireGuardConfigPath(container), error);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to get the wg conf file from the server";
        return error;
    }
    appendMissing(op.table, wireGuardPublicKeys(QString::fromUtf8(config)), counter);
    return ErrorCode::NoError;
}

// Walks inbounds, its first entry, settings and clients, and stops with InternalError where a
// level is missing. The ids are collected first and added at the end, so a failure on the way
// leaves the table unchanged.
ErrorCode UsersController::getXrayClients(Operation &op, DockerContainer container, int &counter)
{
    ErrorCode error = ErrorCode::NoError;
    const QByteArray bytes = op.ssh().getTextFileFromContainer(container, op.credentials, kXrayServerConfig, error);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to get the xray server config file from the server";
        return error;
    }
    // Text nested too deeply is not given to the parser; it becomes a null document and takes the
    // same path as invalid JSON.
    const QJsonDocument document =
        jsonTextNestsTooDeep(bytes) ? QJsonDocument() : QJsonDocument::fromJson(bytes);
    if (document.isNull()) {
        usersLog().error() << "Failed to parse xray server config JSON";
        return ErrorCode::InternalError;
    }
    const QJsonArray inbounds = document.object().value(QLatin1String("inbounds")).toArray();
    if (inbounds.isEmpty()) {
        usersLog().error() << "Invalid xray server config structure";
        return ErrorCode::InternalError;
    }
    const QJsonObject inbound = inbounds.first().toObject();
    if (!inbound.contains(QLatin1String("settings"))) {
        usersLog().error() << "Missing settings in xray inbound config";
        return ErrorCode::InternalError;
    }
    const QJsonObject settings = inbound.value(QLatin1String("settings")).toObject();
    if (!settings.contains(QLatin1String("clients"))) {
        usersLog().error() << "Missing clients in xray settings config";
        return ErrorCode::InternalError;
    }

    QStringList ids;
    bool ownIdRead = false;
    QString ownId;
    for (const QJsonValue &client : settings.value(QLatin1String("clients")).toArray()) {
        const QJsonValue id = client.toObject().value(QLatin1String("id"));
        if (id.isUndefined()) {
            usersLog().warning() << "Missing id in xray client config";
            continue;
        }
        // The user's own id, read once for the whole list.
        if (!ownIdRead) {
            // Read only when a client with an id turns up, so an empty client list costs no second
            // transfer. The line feed is removed because the comparison below is exact: "abc"
            // followed by a line break would not equal "abc", and the user's own id would be
            // listed as a client.
            ownId = QString::fromUtf8(op.ssh().getTextFileFromContainer(container, op.credentials, kXrayOwnIdFile, error))
                        .remove(u'\n');
            if (error != ErrorCode::NoError)
                return error;
            ownIdRead = true;
        }
        if (id.toString() != ownId)
            ids.append(id.toString());
    }
    appendMissing(op.table, ids, counter);
    return ErrorCode::NoError;
}

// Leaves peers untouched on failure and for containers outside the WireGuard family. listClients
// relies on this: it ignores the error and merges an empty list.
ErrorCode UsersController::wgShow(Operation &op, DockerContainer container, QList<WgShowData> &peers)
{
    if (!isWireGuardFamily(container))
        return ErrorCode::NoError;
    const QString tool = wireGuardTool(container);
    QString output;
    const ErrorCode error = runCommand(
        op, container, QStringLiteral("sudo docker exec -i $CONTAINER_NAME bash -c '%1 show all'").arg(tool), &output);
    if (error != ErrorCode::NoError) {
        usersLog().error() << QStringLiteral("Failed to execute %1 show command").arg(tool);
        return error;
    }
    peers = parseWgShow(output, tool);
    return ErrorCode::NoError;
}

// --- append and rename ---------------------------------------------------

ErrorCode UsersController::appendClient(const QString &serverId, const QString &clientId, const QString &clientName,
                                        DockerContainer container)
{
    return run([&](Operation &op) {
        if (!access(op, serverId))
            return ErrorCode::InternalError;
        // The id goes into a file every client of the server reads back.
        if (!isValidClientId(container, clientId)) {
            usersLog().error() << "Client id refused";
            return ErrorCode::InternalError;
        }
        // Refreshes the table first, so that the search for the id and the later upload rest on
        // the server's present file and not on a table from an earlier call. The signal queued by
        // the listing goes out before the ones queued below.
        const ErrorCode listed = listClients(op, serverId, container);
        if (listed != ErrorCode::NoError)
            return listed;
        const int row = rowOf(op.table, clientId);
        // An id that is already listed gets the new name and a fresh creation date in its own row,
        // which avoids two rows for one client.
        if (row >= 0)
            return renameRow(op, row, clientName, container, true);

        QJsonObject entry = newEntry(clientId, clientName);
        // QJsonObject hands out copies, so the nested object is changed on its own and then put
        // back into the entry.
        QJsonObject userData = entry.value(QLatin1String(kUserData)).toObject();
        userData.insert(QLatin1String(kCreationDate), now());
        entry.insert(QLatin1String(kUserData), userData);
        op.table.append(entry);
        const ErrorCode uploaded = uploadTable(op, container);
        if (uploaded != ErrorCode::NoError) {
            op.table.removeLast(); // the server does not list it
            return uploaded;
        }
        const QJsonArray table = op.table;
        op.pending.append([this, entry, table] {
            emit clientAdded(entry);
            emit clientsUpdated(table);
        });
        return ErrorCode::NoError;
    });
}

ErrorCode UsersController::renameClient(const QString &serverId, int row, const QString &userName,
                                        DockerContainer container)
{
    return renameClient(serverId, row, userName, container, false);
}

// Works on the last published table without reading the server again. The row must come from that
// table, and the table must belong to the given server and container, since only the range of the
// row is checked here.
ErrorCode UsersController::renameClient(const QString &serverId, int row, const QString &userName,
                                        DockerContainer container, bool addTimeStamp)
{
    return run([&](Operation &op) {
        if (row < 0 || row >= op.table.size())
            return ErrorCode::InternalError;
        if (!access(op, serverId))
            return ErrorCode::InternalError;
        return renameRow(op, row, userName, container, addTimeStamp);
    });
}

ErrorCode UsersController::renameRow(Operation &op, int row, const QString &userName, DockerContainer container,
                                     bool addTimeStamp)
{
    QJsonObject entry = op.table.at(row).toObject();
    QJsonObject userData = entry.value(QLatin1String(kUserData)).toObject();
    userData.insert(QLatin1String(kClientName), userName);
    if (addTimeStamp)
        userData.insert(QLatin1String(kCreationDate), now());
    entry.insert(QLatin1String(kUserData), userData);
    op.table.replace(row, entry);

    const ErrorCode uploaded = uploadTable(op, container);
    if (uploaded != ErrorCode::NoError)
        return uploaded;
    // With a time stamp more than the name has changed, so the whole table is sent; a plain rename
    // reports only the row and the new name.
    if (addTimeStamp) {
        const QJsonArray table = op.table;
        op.pending.append([this, table] { emit clientsUpdated(table); });
    } else {
        op.pending.append([this, row, userName] { emit clientRenamed(row, userName); });
    }
    return ErrorCode::NoError;
}

// --- revocation ----------------------------------------------------------

ErrorCode UsersController::revokeClient(const QString &serverId, int index, DockerContainer container)
{
    // One revokeFinished is sent per call: revokeRowOf queues it on success and the branch below
    // on failure, so the two cannot both report.
    return run([&](Operation &op) {
        const ErrorCode error = revokeRowOf(op, serverId, index, container);
        // The window waits for the outcome of every revocation it asked for,
        // refused ones included.
        if (error != ErrorCode::NoError) {
            const QJsonArray table = op.table;
            op.pending.append([this, table, error] {
                emit clientsUpdated(table);
                emit revokeFinished(error);
            });
        }
        return error;
    });
}

ErrorCode UsersController::revokeRowOf(Operation &op, const QString &serverId, int index, DockerContainer container)
{
    if (index < 0 || index >= op.table.size())
        return ErrorCode::InternalError;
    if (!access(op, serverId))
        return ErrorCode::InternalError;
    // Read before the revocation, because the row is gone afterwards. With rows a, b, c and index
    // 1, the same index would then name c.
    const QString clientId = clientIdOf(op.table.at(index));
    if (container != DockerContainer::OpenVpn && container != DockerContainer::Xray
        && !isWireGuardFamily(container)) {
        usersLog().error() << "Internal error: received unexpected container type";
        return ErrorCode::InternalError;
    }

    const ErrorCode error = revokeRow(op, index, container);
    if (error != ErrorCode::NoError)
        return error;

    // The repository pointer is known to be set, since access has already succeeded with it.
    const std::optional<SelfHostedServerConfig> record = m_serversRepository->selfHostedServer(serverId);
    if (!record)
        return ErrorCode::InternalError;
    // Only the user's own client: an id that is merely part of it is
    // someone else's.
    const QString ownId = record->containerConfig(container).protocolConfig.clientId();
    // The test for an empty id keeps a row without an id from matching a configuration without
    // one.
    const bool own = !clientId.isEmpty() && ownId == clientId;
    const QJsonArray table = op.table;
    op.pending.append([this, own, serverId, container, index, table] {
        if (own)
            emit adminConfigRevoked(serverId, container);
        emit clientRevoked(index);
        emit clientsUpdated(table);
        emit revokeFinished(ErrorCode::NoError);
    });
    return ErrorCode::NoError;
}

// Finds the client by the id in a configuration instead of by row, which is why the table is
// listed afresh first. A client that is not in the table counts as success, and then only the
// signal from the listing is sent. Unlike the call by row, this one does not emit revokeFinished.
ErrorCode UsersController::revokeClient(const QString &serverId, const ContainerConfig &containerConfig,
                                        DockerContainer container)
{
    return run([&](Operation &op) {
        if (!access(op, serverId))
            return ErrorCode::InternalError;
        const ErrorCode listed = listClients(op, serverId, container);
        if (listed != ErrorCode::NoError)
            return listed;
        if (container != DockerContainer::OpenVpn && container != DockerContainer::Xray
            && !isWireGuardFamily(container)) {
            usersLog().error() << "Internal error: received unexpected container type";
            return ErrorCode::InternalError;
        }
        // A configuration without a client part revokes nothing.
        const QString clientId = containerConfig.protocolConfig.clientId();
        const int row = clientId.isEmpty() ? -1 : rowOf(op.table, clientId);
        if (row < 0)
            return ErrorCode::NoError;

        const ErrorCode error = revokeRow(op, row, container);
        if (error == ErrorCode::NoError) {
            const QJsonArray table = op.table;
            op.pending.append([this, serverId, container, row, table] {
                emit adminConfigRevoked(serverId, container);
                emit clientRevoked(row);
                emit clientsUpdated(table);
            });
        }
        return error;
    });
}

// The common gate of both revocation calls. The functions it hands over to put the id into
// commands and file edits without testing it again, so they must be reached only through here.
ErrorCode UsersController::revokeRow(Operation &op, int row, DockerContainer container)
{
    if (row < 0 || row >= op.table.size())
        return ErrorCode::InternalError;
    const QString clientId = clientIdOf(op.table.at(row));
    // The table is a file any client of the server can write: an id that is
    // not what the service names its clients never reaches a command or a
    // file edit.
    if (!isValidClientId(container, clientId)) {
        usersLog().error() << "Client id refused";
        return ErrorCode::InternalError;
    }
    if (container == DockerContainer::OpenVpn)
        return revokeOpenVpn(op, row, clientId, container);
    if (container == DockerContainer::Xray)
        return revokeXray(op, row, clientId, container);
    if (isWireGuardFamily(container))
        return revokeWireGuard(op, row, clientId, container);
    usersLog().error() << "Internal error: received unexpected container type";
    return ErrorCode::InternalError;
}

ErrorCode UsersController::revokeOpenVpn(Operation &op, int row, const QString &clientId, DockerContainer container)
{
    // The list is read by the unprivileged server on every connection:
    // world-readable, writable by root only.
    const QString command =
        QStringLiteral("sudo docker exec -i $CONTAINER_NAME bash -c 'cd /opt/corvel/openvpn ;\\export EASYRSA_BATCH=1 "
                       ";\\easyrsa revoke \"%1\" ;\\easyrsa gen-crl ;\\install -m 0644 -o root -g root pki/crl.pem "
                       "crl.pem'")
            .arg(clientId);
    const ErrorCode error = runCommand(op, container, command);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to revoke the certificate";
        return error;
    }
    // The row goes only after the command has succeeded, so a failed revocation keeps the client
    // in the list.
    op.table.removeAt(row);
    return uploadTable(op, container);
}

ErrorCode UsersController::revokeWireGuard(Operation &op, int row, const QString &clientId,
                                           DockerContainer container)
{
    const QString path = wireGuardConfigPath(container);
    ErrorCode error = ErrorCode::NoError;
    const QString config = QString::fromUtf8(op.ssh().getTextFileFromContainer(container, op.credentials, path, error));
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to get the wg conf file from the server";
        return error;
    }
    bool found = false;
    const QString changed = removePeerSection(config, clientId, &found);
    // A peer that is already missing from the configuration needs no upload, but its row is still
    // dropped below, so a stale entry can be cleared.
    if (found) {
        error = op.ssh().uploadTextFileToContainer(container, op.credentials, changed, path, ScpOverwriteMode::Replace);
        if (error != ErrorCode::NoError) {
            usersLog().error() << "Failed to upload the wg conf file to the server";
            return error;
        }
    }

    op.table.removeAt(row);
    error = uploadTable(op, container);
    if (error != ErrorCode::NoError)
        return error;

    const QString tool = wireGuardTool(container);
    const QString interface = wireGuardInterface(container);
    // Makes the running interface take over the edited file without being restarted. The strip
    // step removes the settings only the quick tool understands, which syncconf would reject, and
    // the process substitution around it needs bash. The three arguments are filled in one step,
    // %1 in both places.
    error = runCommand(op, container,
                       QStringLiteral("sudo docker exec -i $CONTAINER_NAME bash -c '%1 syncconf %2 <(%1-quick strip %3)'")
                           .arg(tool, interface, path));
    if (error != ErrorCode::NoError)
        usersLog().error() << QStringLiteral("Failed to execute command '%1 syncconf %2' on the server").arg(tool, interface);
    return error;
}

// Edits the service's own JSON file, then the table, then restarts the container. The
// configuration goes first: if it cannot be read, parsed or uploaded, the function returns with
// the client's row still in place.
ErrorCode UsersController::revokeXray(Operation &op, int row, const QString &clientId, DockerContainer container)
{
    ErrorCode error = ErrorCode::NoError;
    const QByteArray bytes = op.ssh().getTextFileFromContainer(container, op.credentials, kXrayServerConfig, error);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to get the xray server config file";
        return error;
    }
    const QJsonDocument document = jsonTextNestsTooDeep(bytes) ? QJsonDocument() : QJsonDocument::fromJson(bytes);
    if (document.isNull()) {
        usersLog().error() << "Failed to parse xray server config JSON";
        return ErrorCode::InternalError;
    }
    QJsonObject root = document.object();
    if (!root.contains(QLatin1String("inbounds"))) {
        usersLog().error() << "Missing inbounds in xray config";
        return ErrorCode::InternalError;
    }
    QJsonArray inbounds = root.value(QLatin1String("inbounds")).toArray();
    if (inbounds.isEmpty()) {
        usersLog().error() << "Empty inbounds array in xray config";
        return ErrorCode::InternalError;
    }
    QJsonObject inbound = inbounds.first().toObject();
    if (!inbound.contains(QLatin1String("settings"))) {
        usersLog().error() << "Missing settings in xray inbound config";
        return ErrorCode::InternalError;
    }
    QJsonObject settings = inbound.value(QLatin1String("settings")).toObject();
    if (!settings.contains(QLatin1String("clients"))) {
        usersLog().error() << "Missing clients in xray settings";
        return ErrorCode::InternalError;
    }
    const QJsonArray clients = settings.value(QLatin1String("clients")).toArray();
    if (clients.isEmpty()) {
        usersLog().error() << "Empty clients array in xray config";
        return ErrorCode::InternalError;
    }

    QJsonArray kept;
    // Drops every entry with this id. Entries without an id read as empty text and are kept,
    // unlike in the listing, because they belong to the server's configuration.
    for (const QJsonValue &client : clients)
        if (client.toObject().value(QLatin1String("id")).toString() != clientId)
            kept.append(client);
    settings.insert(QLatin1String("clients"), kept);
    // The objects taken out above are copies, so the change is put back from the inside out:
    // clients into settings, settings into the first inbound, that into the array and the array
    // into the root. Leaving out a step would upload the old content. Other inbounds stay as they
    // were.
    inbound.insert(QLatin1String("settings"), settings);
    inbounds.replace(0, inbound);
    root.insert(QLatin1String("inbounds"), inbounds);
    error = op.ssh().uploadTextFileToContainer(container, op.credentials,
                                              QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)),
                                              kXrayServerConfig, ScpOverwriteMode::Replace);
    if (error != ErrorCode::NoError) {
        usersLog().error() << "Failed to upload updated xray config";
        return error;
    }

    op.table.removeAt(row);
    // By now the client is gone from the configuration, so a failed table upload is only logged
    // and the restart below still takes place.
    if (op.ssh().uploadTextFileToContainer(container, op.credentials, QString::fromUtf8(serialise(op.table)),
                                           tablePath(container), ScpOverwriteMode::Replace)
        != ErrorCode::NoError)
        usersLog().error() << "Failed to upload the clientsTable file";

    // The running service still works with the configuration it loaded at its start; the restart
    // makes it read the new one. This also interrupts the connections of the remaining clients.
    error = runCommand(op, container, QStringLiteral("sudo docker restart $CONTAINER_NAME"));
    if (error != ErrorCode::NoError)
        usersLog().error() << "Failed to restart xray container";
    return error;
}

} // namespace corvel
