/*
 * Reads, edits and writes the JSON list of a container's clients, and extracts client ids and
 * traffic figures from listings, configs and tool output. The functions keep no changing state:
 * bytes become rows through parseTable(), or convertOlderForm() for the earlier layout, and go
 * back through serialise(). In between, appendMissing() can add rows for ids found elsewhere and
 * mergeStatistics() can fill in what parseWgShow() read. A row is an object with a client id and a
 * nested user data object, found by its position or its id.
 */
#include "client/servers/controllers/clientstable.h"

#include <QHash>
#include <QSet>
#include <QJsonDocument>
#include <QRegularExpression>

#include "common/core/containerprops.h"
#include "common/core/jsonbounds.h"

namespace corvel::clientstable {

namespace {

// Refused and malformed text both give a null document, so callers end up with an empty table
// either way.
QJsonDocument parseBounded(const QByteArray &bytes)
{
    // A file any client of the server can write: deep nesting is junk, not
    // a table, and never reaches the parser's recursion.
    if (jsonTextNestsTooDeep(bytes))
        return {};
    return QJsonDocument::fromJson(bytes);
}

QString afterFirstColon(const QString &line)
{
    // Cuts at the first colon only, so "allowed ips: fd00::2/128" keeps its address whole. Without
    // a colon indexOf() gives -1 and the whole line comes back.
    return line.mid(line.indexOf(u':') + 1).trimmed();
}

QString withoutSuffix(QString text, const QString &suffix)
{
    if (text.endsWith(suffix))
        text.chop(suffix.size());
    return text;
}

// "Name = value" with the name and value trimmed; false for other lines.
bool splitSetting(const QString &line, QString &name, QString &value)
{
    // The first "=" is the separator, so a key's own padding stays in the value: "PublicKey =
    // abc=" gives "abc=".
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return false;
    name = line.left(equals).trimmed();
    value = line.mid(equals + 1).trimmed();
    return true;
}

} // namespace

QString tablePath(DockerContainer container)
{
    return QStringLiteral("/opt/corvel/%1/clientsTable").arg(ContainerProps::containerTypeToString(container));
}

// An empty path also means "not of this family": isWireGuardFamily() relies on it, so a new case
// here widens that test too.
QString wireGuardConfigPath(DockerContainer container)
{
    switch (container) {
    case DockerContainer::Cwg: return QStringLiteral("/opt/corvel/cwg/wg0.conf");
    case DockerContainer::Cwg2: return QStringLiteral("/opt/corvel/cwg/cwg0.conf");
    case DockerContainer::WireGuard: return QStringLiteral("/opt/corvel/wireguard/wg0.conf");
    default: return {};
    }
}

bool isWireGuardFamily(DockerContainer container)
{
    return !wireGuardConfigPath(container).isEmpty();
}

// Answers "wg" even for containers outside the family; isWireGuardFamily() is the test for those.
QString wireGuardTool(DockerContainer container)
{
    return container == DockerContainer::Cwg2 ? QStringLiteral("cwg") : QStringLiteral("wg");
}

// Matches the file names in wireGuardConfigPath(), cwg0.conf for Cwg2 and wg0.conf for the others,
// so the two have to change together.
QString wireGuardInterface(DockerContainer container)
{
    return container == DockerContainer::Cwg2 ? QStringLiteral("cwg0") : QStringLiteral("wg0");
}

QJsonArray parseTable(const QByteArray &bytes)
{
    // For an object or a failed parse array() is empty, so the older form yields no rows here and
    // needs convertOlderForm().
    const QJsonDocument document = parseBounded(bytes);
    QJsonArray table;
    // Only objects are rows: a stray number or text would shift every row
    // the window shows against the rows a change acts on.
    for (const QJsonValue &element : document.array())
        if (element.isObject())
            table.append(element);
    return table;
}

// The older form is one object with client ids as its keys. Each key becomes a row that carries
// over only the name, which is empty if it was missing.
QJsonArray convertOlderForm(const QByteArray &bytes)
{
    const QJsonDocument document = parseBounded(bytes);
    QJsonArray table;
    if (!document.isObject())
        return table;
    const QJsonObject older = document.object();
    // QJsonObject keeps its keys sorted.
    for (auto it = older.begin(); it != older.end(); ++it)
        table.append(newEntry(it.key(), it.value().toObject().value(QLatin1String(kClientName)).toString()));
    return table;
}

QByteArray serialise(const QJsonArray &table)
{
    return QJsonDocument(table).toJson(QJsonDocument::Indented);
}

// A missing id, or one that is not text, reads as an empty string, so rowOf() with an empty id
// finds the first such row.
QString clientIdOf(const QJsonValue &element)
{
    return element.toObject().value(QLatin1String(kClientId)).toString();
}

// Gives the first match, or -1 when no row has the id.
int rowOf(const QJsonArray &table, const QString &clientId)
{
    for (qsizetype row = 0; row < table.size(); ++row)
        if (clientIdOf(table.at(row)) == clientId)
            return int(row);
    return -1;
}

QJsonObject newEntry(const QString &clientId, const QString &clientName)
{
    return QJsonObject{{QLatin1String(kClientId), clientId},
                       {QLatin1String(kUserData), QJsonObject{{QLatin1String(kClientName), clientName}}}};
}

// The counter belongs to the caller and moves only when a row is added. With "a" listed, ids a, b,
// b and counter 3, one row "Client 3" is added for b and the counter becomes 4.
void appendMissing(QJsonArray &table, const QStringList &ids, int &counter)
{
    QSet<QString> listed;
    for (const QJsonValue &element : std::as_const(table))
        listed.insert(clientIdOf(element));
    for (const QString &id : ids) {
        if (listed.contains(id))
            continue;
        // Recorded at once, so an id that appears twice in ids gets one row.
        listed.insert(id);
        table.append(newEntry(id, QStringLiteral("Client %1").arg(counter++)));
    }
}

// Expects one file name per line: "abc.crt" gives "abc".
QStringList issuedCertificateNames(const QString &listing)
{
    QStringList names;
    for (QString name : listing.split(u'\n', Qt::SkipEmptyParts)) {
        if (name == QLatin1String("CorvelReq.crt")) // the server's own
            continue;
        name.remove(QStringLiteral(".crt"));
        names.append(name);
    }
    return names;
}

QStringList wireGuardPublicKeys(const QString &config)
{
    QStringList keys;
    for (const QString &line : config.split(u'\n', Qt::SkipEmptyParts)) {
        // Splitting at " = " with its spaces leaves the padding at the end of the key alone.
        const QStringList parts = line.split(QStringLiteral(" = "), Qt::SkipEmptyParts);
        if (!parts.isEmpty() && parts.first() == QLatin1String("PublicKey"))
            keys.append(parts.last());
    }
    return keys;
}

QString abbreviateUnits(QString text)
{
    // The plural forms must come first: replacing " day" before " days" would turn "2 days" into
    // "2ds". As ordered, "1 minute, 5 seconds ago" becomes "1m, 5s ago".
    static const std::pair<const char *, const char *> units[] = {
        {" days", "d"}, {" hours", "h"}, {" minutes", "m"}, {" seconds", "s"},
        {" day", "d"},  {" hour", "h"},  {" minute", "m"},  {" second", "s"},
    };
    for (const auto &[word, letter] : units)
        text.replace(QLatin1String(word), QLatin1String(letter));
    return text;
}

// Each "peer:" line opens a record that the following lines fill; the record is stored when the
// next peer starts or the output ends.
QList<WgShowData> parseWgShow(const QString &output, const QString &tool)
{
    QList<WgShowData> peers;
    bool open = false;
    WgShowData record;
    for (const QString &rawLine : output.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1String("peer:"))) {
            if (open)
                peers.append(record);
            record = WgShowData{};
            record.clientId = afterFirstColon(line);
            open = true;
        } else if (!open) {
            // Lines ahead of the first peer describe the interface and belong to no record.
            continue;
        } else if (line.startsWith(QLatin1String("latest handshake:"))) {
            record.latestHandshake = abbreviateUnits(afterFirstColon(line));
        } else if (line.startsWith(QLatin1String("transfer:"))) {
            const QStringList parts = afterFirstColon(line).split(u',');
            if (parts.size() == 2) {
                // For "transfer: 1.20 MiB received, 3.40 MiB sent" the record gets dataReceived
                // "3.40 MiB" and dataSent "1.20 MiB".
                const QString received = withoutSuffix(parts.first().trimmed(), QStringLiteral(" received"));
                const QString sent = withoutSuffix(parts.last().trimmed(), QStringLiteral(" sent"));
                // The tool speaks for the server; the table for the client.
                record.dataReceived = sent;
                record.dataSent = received;
            } else {
                qWarning("Unexpected %s show transfer format, skipping traffic stats for the peer",
                         qPrintable(tool));
            }
        } else if (line.startsWith(QLatin1String("allowed ips:"))) {
            record.allowedIps = afterFirstColon(line);
        }
    }
    // The last peer has no later "peer:" line to store it.
    if (open)
        peers.append(record);
    return peers;
}

// Peers without a row are passed over, and of several rows with one id only the first is updated,
// the same one rowOf() finds.
void mergeStatistics(QJsonArray &table, const QList<WgShowData> &peers)
{
    // One pass over the table: a thousand peers stay a thousand look-ups.
    QHash<QString, qsizetype> firstRow;
    firstRow.reserve(table.size());
    // From the end, so the first row of an id is the one kept.
    for (qsizetype row = table.size() - 1; row >= 0; --row)
        firstRow.insert(clientIdOf(table.at(row)), row);

    for (const WgShowData &peer : peers) {
        const auto found = firstRow.constFind(peer.clientId);
        if (found == firstRow.constEnd())
            continue;
        // Qt hands out JSON objects as copies, so the changed user data must go back into the
        // entry and the entry back into the table.
        QJsonObject entry = table.at(*found).toObject();
        QJsonObject userData = entry.value(QLatin1String(kUserData)).toObject();
        const std::pair<const char *, const QString *> figures[] = {{kLatestHandshake, &peer.latestHandshake},
                                                                    {kDataReceived, &peer.dataReceived},
                                                                    {kDataSent, &peer.dataSent},
                                                                    {kAllowedIps, &peer.allowedIps}};
        // A figure the tool did not report is empty and leaves the table's earlier value in place.
        for (const auto &[key, value] : figures)
            if (!value->isEmpty())
                userData.insert(QLatin1String(key), *value);
        entry.insert(QLatin1String(kUserData), userData);
        table.replace(*found, entry);
    }
}

bool isValidClientId(DockerContainer container, const QString &clientId)
{
    // match() alone would accept a fitting piece inside a longer text; anchoring makes the whole
    // id count.
    static const QRegularExpression certificateName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,64}")));
    // A key of 32 bytes takes 43 Base64 characters and one "="; the decoded size is checked again
    // below.
    static const QRegularExpression base64Key(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9+/]{43}=")));
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    switch (container) {
    // The id names files of the server's certificate authority: "." and
    // ".." would name its folders.
    case DockerContainer::OpenVpn:
        return certificateName.match(clientId).hasMatch() && clientId != QLatin1String(".")
               && clientId != QLatin1String("..");
    case DockerContainer::Cwg:
    case DockerContainer::Cwg2:
    case DockerContainer::WireGuard: {
        if (!base64Key.match(clientId).hasMatch())
            return false;
        const auto decoded =
            QByteArray::fromBase64Encoding(clientId.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded && decoded.decoded.size() == 32;
    }
    case DockerContainer::Xray: return uuid.match(clientId).hasMatch();
    // A container without a case of its own refuses every id.
    default: return false;
    }
}

// Cuts out the first [Peer] section whose PublicKey equals the given key. For "[Interface]", "A =
// 1", "[Peer]", "PublicKey = k", one per line, the sections start at 0 and 18, and removing k
// leaves the first 18 characters.
QString removePeerSection(const QString &config, const QString &publicKey, bool *found)
{
    if (found)
        *found = false;
    // Sections start at lines that open with "["; positions are kept so the
    // rest of the file goes back as it was, byte for byte.
    QList<qsizetype> starts;
    qsizetype lineStart = 0;
    while (lineStart < config.size()) {
        if (config.at(lineStart) == u'[')
            starts.append(lineStart);
        const qsizetype end = config.indexOf(u'\n', lineStart);
        if (end < 0)
            break;
        lineStart = end + 1;
    }
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype begin = starts.at(i);
        // A section runs up to the next "[" line or the end of the text, so blank lines and
        // comments that follow a peer go with it.
        const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) : config.size();
        const QStringList lines = config.mid(begin, end - begin).split(u'\n');
        if (lines.first().trimmed() != QLatin1String("[Peer]"))
            continue;
        for (const QString &line : lines) {
            QString name;
            QString value;
            // Name and value are compared trimmed, so spacing around "=" and a trailing carriage
            // return do not matter.
            if (splitSetting(line, name, value) && name == QLatin1String("PublicKey") && value == publicKey) {
                if (found)
                    *found = true;
                return config.left(begin) + config.mid(end);
            }
        }
    }
    // No peer had the key: the text goes back unchanged and found stays false.
    return config;
}

} // namespace corvel::clientstable
