#include "client/config/import/openvpnimport.h"

#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/openvpnservers.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QHostAddress>

namespace corvel {

namespace {

const QString kOpenVpnContainer = QStringLiteral("corvel-openvpn");

bool isIpv4Text(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol
           && address.toString() == text;
}

// The warning lists this many lines; beyond them the lines are only
// counted, and counting stops at the second cap, so a profile of millions of
// script lines is judged in one quick pass and shown in a few lines.
constexpr int kListedLines = 10;
constexpr int kCountedLines = 1000;

// The directive as OpenVPN reads it ("up", "\"up\"" and "--up" alike).
bool startsWithScriptDirective(QStringView line)
{
    static const QStringList directives{
        "up",   "tls-verify",    "ipchange",      "client-connect", "route-up", "route-pre-down",
        "client-disconnect", "down", "learn-address", "auth-user-pass-verify",
    };
    const QStringList words = readOpenVpnLineWords(line).words;
    if (words.isEmpty())
        return false;
    const QStringView word = QStringView(words.first()).sliced(words.first().startsWith(QLatin1String("--")) ? 2 : 0);
    if (word.isEmpty())
        return false;
    for (const QString &directive : directives) {
        if (word.compare(directive, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct ScriptLines
{
    QStringList listed;   // the first lines found, as they stand in the text
    int further = 0;      // lines found after the listed ones
    bool stopped = false; // the count reached its cap; more may follow
};

ScriptLines findScriptLines(QStringView text)
{
    ScriptLines found;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (!startsWithScriptDirective(line))
            continue;
        if (found.listed.size() < kListedLines) {
            found.listed << line.toString();
        } else if (++found.further >= kCountedLines) {
            found.stopped = true;
            break;
        }
    }
    return found;
}

const char *conflictWords(OpenVpnServerList::Conflict conflict)
{
    switch (conflict) {
    case OpenVpnServerList::Conflict::IgnoredBesideConnectionBlocks:
        return "is ignored by OpenVPN beside connection blocks";
    case OpenVpnServerList::Conflict::NumberFormHost:
        return "names its server as a number form of an address";
    case OpenVpnServerList::Conflict::Unreadable:
        return "holds a quote never closed or a backslash OpenVPN does not read";
    case OpenVpnServerList::Conflict::UnusableServer:
        return "names no host name or address, or more than a host, a port and a transport";
    case OpenVpnServerList::Conflict::ExclusiveKeys:
        return "is a key of the control channel OpenVPN refuses beside another (tls-auth, tls-crypt, tls-crypt-v2)";
    case OpenVpnServerList::Conflict::None:
        break;
    }
    return "";
}

QString openVpnText(const QJsonObject &containerEntry)
{
    const QString lastConfig = containerEntry.value("openvpn").toObject().value("last_config").toString();
    return QJsonDocument::fromJson(lastConfig.toUtf8()).object().value("config").toString();
}

} // namespace

QJsonObject processOpenVpnConfig(const QString &text, const QString &description)
{
    // The host is the first server OpenVPN tries, read as OpenVPN reads the
    // profile (the connection blocks' servers when it has blocks; never a
    // comment or an inline block; quotes and backslashes as OpenVPN takes
    // them). A profile OpenVPN would read other than written, cannot read,
    // or with a server written as a number form of an address or as no host
    // at all, is refused here as the connection's check refuses it.
    const OpenVpnServerList servers = readOpenVpnServers(text);
    if (!servers.isClear()) {
        qWarning().noquote() << "OpenVPN profile refused: line" << servers.conflictLine << "(" << servers.conflictName
                             << ")" << conflictWords(servers.conflict);
        return {};
    }
    if (servers.servers.isEmpty())
        return {};
    const QString host = servers.servers.first().host;

    QStringList dnsServers;
    for (const OpenVpnProfileLine &directive : openVpnProfileDirectives(text)) {
        if (directive.name == QLatin1String("dhcp-option") && directive.block.isEmpty()
            && directive.arguments.size() == 2 && directive.arguments.first() == QLatin1String("DNS")
            && isIpv4Text(directive.arguments.last()))
            dnsServers.append(directive.arguments.last());
    }

    const QJsonObject clientPart{{"config", text}};
    const QJsonObject protocol{
        {"last_config", QString::fromUtf8(QJsonDocument(clientPart).toJson(QJsonDocument::Indented))},
        {"isThirdPartyConfig", true},
    };
    const QJsonObject container{{"container", kOpenVpnContainer}, {"openvpn", protocol}};

    QJsonObject record{
        {"containers", QJsonArray{container}},
        {"defaultContainer", kOpenVpnContainer},
        {"description", description},
        {"hostName", host},
    };
    if (dnsServers.size() > 0)
        record.insert("dns1", dnsServers.at(0));
    if (dnsServers.size() > 1)
        record.insert("dns2", dnsServers.at(1));
    return record;
}

bool holdsAmbiguousOpenVpnServers(const QJsonObject &record)
{
    for (const QJsonValue &value : record.value("containers").toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value("container").toString() == kOpenVpnContainer
            && !readOpenVpnServers(openVpnText(entry)).isClear())
            return true;
    }
    return false;
}

QString checkForMaliciousWarning(const QJsonObject &record)
{
    QString warning;
    for (const QJsonValue &value : record.value("containers").toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value("container").toString() != kOpenVpnContainer)
            continue;

        const ScriptLines dangerous = findScriptLines(openVpnText(entry));

        warning = QObject::tr("This configuration contains an OpenVPN setup. OpenVPN configurations can include "
                              "malicious scripts, so only add it if you fully trust the provider of this config. ");
        if (!dangerous.listed.isEmpty()) {
            warning += QObject::tr("<br>In the imported configuration, potentially dangerous lines were found:");
            // The lines come from the imported file; the warning is rich text.
            for (const QString &line : dangerous.listed)
                warning += QStringLiteral("<br><i>%1</i>").arg(line.toHtmlEscaped());
            if (dangerous.stopped)
                warning += QObject::tr("<br>Further lines of this kind: at least %1").arg(dangerous.further);
            else if (dangerous.further > 0)
                warning += QObject::tr("<br>Further lines of this kind: %1").arg(dangerous.further);
        }
    }
    return warning;
}

} // namespace corvel
