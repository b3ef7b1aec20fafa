#include "client/config/import/openvpnimport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QRegularExpression>

namespace corvel {

namespace {

const QString kOpenVpnContainer = QStringLiteral("corvel-openvpn");

QString firstCapture(const QRegularExpressionMatch &match)
{
    return match.hasMatch() ? match.captured(1) : QString();
}

bool startsWithScriptDirective(const QString &line)
{
    static const QStringList directives{
        "up",   "tls-verify",    "ipchange",      "client-connect", "route-up", "route-pre-down",
        "client-disconnect", "down", "learn-address", "auth-user-pass-verify",
    };
    // OpenVPN separates a directive from its arguments by any white space,
    // tabs included.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = line.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    return !words.isEmpty() && directives.contains(words.first(), Qt::CaseInsensitive);
}

QString openVpnText(const QJsonObject &containerEntry)
{
    const QString lastConfig = containerEntry.value("openvpn").toObject().value("last_config").toString();
    return QJsonDocument::fromJson(lastConfig.toUtf8()).object().value("config").toString();
}

} // namespace

QJsonObject processOpenVpnConfig(const QString &text, const QString &description)
{
    static const QRegularExpression remotePattern(QStringLiteral("remote\\s+([^\\s]+)"));
    static const QRegularExpression dnsPattern(
        QStringLiteral("dhcp-option DNS (\\b\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\b)"));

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
        {"hostName", firstCapture(remotePattern.match(text))},
    };

    QRegularExpressionMatchIterator dns = dnsPattern.globalMatch(text);
    if (dns.hasNext())
        record.insert("dns1", dns.next().captured(1));
    if (dns.hasNext())
        record.insert("dns2", dns.next().captured(1));
    return record;
}

QString checkForMaliciousWarning(const QJsonObject &record)
{
    QString warning;
    for (const QJsonValue &value : record.value("containers").toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value("container").toString() != kOpenVpnContainer)
            continue;

        QStringList dangerousLines;
        const QStringList lines = openVpnText(entry).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (startsWithScriptDirective(line))
                dangerousLines << line;
        }

        warning = QObject::tr("This configuration contains an OpenVPN setup. OpenVPN configurations can include "
                              "malicious scripts, so only add it if you fully trust the provider of this config. ");
        if (!dangerousLines.isEmpty()) {
            warning += QObject::tr("<br>In the imported configuration, potentially dangerous lines were found:");
            // The lines come from the imported file; the warning is rich text.
            for (const QString &line : std::as_const(dangerousLines))
                warning += QStringLiteral("<br><i>%1</i>").arg(line.toHtmlEscaped());
        }
    }
    return warning;
}

} // namespace corvel
