/*
 * Takes the settings of MTProxy, Telemt and TProxy containers out of text that came from the
 * server and puts them into the client's configuration records. The sources are a JSON snapshot,
 * key=value files, a start script, a TOML file and a line of container ports, each with a function
 * that changes the record passed to it. The key=value, script and TOML readers overwrite some
 * fields and fill others only when empty, so the order of the calls decides which source wins.
 * uploadSnapshot goes the other way and stores a JSON object in the container.
 */
#include "client/servers/installers/messengerreadback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QRegularExpression>

#include "client/remotehost/scriptlib/messengerhosts.h"
#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/telemttoml.h"
#include "common/core/jsonbounds.h"

Q_LOGGING_CATEGORY(lcMessengerInstallers, "ky.servers.installers")

namespace corvel::messengerreadback {

namespace {

// A snapshot value and what the configuration made of it agree: texts are
// written only when not empty, so an absent key is an empty text.
bool sameValue(const QJsonValue &written, const QJsonValue &given)
{
    if (written == given)
        return true;
    return written.isUndefined() && given.isString() && given.toString().isEmpty();
}

// Lays the snapshot's keys over the configuration one at a time. A key is kept only when its value
// survives a trip through fromJson and toJson, so an unknown or badly typed key is dropped without
// losing the others: an unknown key holding 5 is missing after the trip, differs from 5 and stays
// out of merged. True means the snapshot was a JSON object, even if no key was taken; on false the
// configuration is untouched.
template<typename Config>
bool overlay(const QByteArray &snapshot, Config &config)
{
    const QByteArray trimmed = snapshot.trimmed();
    // The nesting is checked on the raw text, before the parser builds anything from it.
    if (trimmed.isEmpty() || jsonTextNestsTooDeep(trimmed))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject given = document.object();
    QJsonObject merged = config.toJson();
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        // Each trial starts from the keys accepted so far, so fromJson sees a full record and not
        // a lone key.
        QJsonObject candidate = merged;
        candidate.insert(it.key(), it.value());
        if (sameValue(Config::fromJson(candidate).toJson().value(it.key()), it.value()))
            merged = candidate;
    }
    config = Config::fromJson(merged);
    return true;
}

// Parts that are not whole secrets are skipped singly, and one already in the list is not added
// again, so several sources can be applied one after another.
void appendSecrets(const QString &list, QStringList &secrets)
{
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const QString secret = part.trimmed();
        if (isValidSecret(secret) && !secrets.contains(secret))
            secrets.append(secret);
    }
}

} // namespace

QByteArray ContainerFiles::read(const QString &path)
{
    // The first failure sticks: later reads return empty text without contacting the server, so a
    // series of reads can be judged by one error at its end.
    if (m_error != ErrorCode::NoError)
        return {};
    ErrorCode error = ErrorCode::NoError;
    const QByteArray text = m_session->getTextFileFromContainer(m_container, m_credentials, path, error);
    if (error != ErrorCode::NoError) {
        m_error = error;
        return {};
    }
    return text;
}

bool isValidSecret(const QString &text)
{
    // The pattern is anchored at both ends, so a longer text that merely contains 32 hex digits,
    // such as one of 34, is refused.
    static const QRegularExpression secret(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    return secret.match(text).hasMatch();
}

// The overlay template is local to this source file, so each record type that callers may pass
// needs its own overload here.
bool overlaySnapshot(const QByteArray &snapshot, MtProxyProtocolConfig &config)
{
    return overlay(snapshot, config);
}

bool overlaySnapshot(const QByteArray &snapshot, TelemtProtocolConfig &config)
{
    return overlay(snapshot, config);
}

bool overlaySnapshot(const QByteArray &snapshot, TProxyProtocolConfig &config)
{
    return overlay(snapshot, config);
}

// A valid file replaces a secret that is already set; anything else leaves it alone.
void applySecretFile(const QByteArray &text, QString &secret)
{
    const QString trimmed = QString::fromUtf8(text).trimmed();
    if (trimmed.size() == 32 && isValidSecret(trimmed))
        secret = trimmed;
}

// Splits at the first equals sign, so "a=b=c" yields the key "a" and the value "b=c". Lines
// without one are skipped. Repeated keys are all returned in file order, and the callers decide
// which of them counts.
QList<QPair<QString, QString>> metaLines(const QByteArray &text)
{
    QList<QPair<QString, QString>> lines;
    if (text.trimmed().isEmpty())
        return lines;
    for (const QByteArray &raw : text.trimmed().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        lines.append({line.left(equals), line.mid(equals + 1).trimmed()});
    }
    return lines;
}

// Returns whether the file named a mode. Tag, additional secrets and public host go into the
// configuration during the loop, so they are kept even when the result is false; the other fields
// change only with a mode. A repeated mode takes its last value, a repeated tag its first
// non-empty one.
bool applyMtProxyMeta(const QByteArray &text, MtProxyProtocolConfig &config)
{
    // Held back until the whole file is read, because workers counts only with workers_mode=manual
    // and the NAT addresses only with nat_enabled=1, and the lines may come in any order.
    QString mode;
    QString domain;
    QString workersMode;
    QString workers;
    QString natInternal;
    QString natExternal;
    bool natOn = false;
    for (const auto &[key, value] : metaLines(text)) {
        if (key == QLatin1String("mode"))
            mode = value;
        else if (key == QLatin1String("domain"))
            domain = value;
        else if (key == QLatin1String("workers_mode"))
            workersMode = value;
        else if (key == QLatin1String("workers"))
            workers = value;
        else if (key == QLatin1String("nat_internal"))
            natInternal = value;
        else if (key == QLatin1String("nat_external"))
            natExternal = value;
        else if (key == QLatin1String("tag") && config.tag.isEmpty())
            config.tag = value;
        else if (key == QLatin1String("additional"))
            appendSecrets(value, config.additionalSecrets);
        else if (key == QLatin1String("nat_enabled"))
            natOn = value == QLatin1String("1");
        else if (key == QLatin1String("public_host") && config.publicHost.isEmpty())
            config.publicHost = value;
    }
    if (mode.isEmpty())
        return false;
    config.transportMode = mode;
    if (!domain.isEmpty())
        config.tlsDomain = domain;
    if (!workersMode.isEmpty())
        config.workersMode = workersMode;
    if (workersMode == QLatin1String("manual") && !workers.isEmpty())
        config.workers = workers;
    // NAT is only ever switched on here: nat_enabled=0 or a missing line leaves the earlier
    // setting as it was.
    if (natOn) {
        config.natEnabled = true;
        config.natInternalIp = natInternal;
        config.natExternalIp = natExternal;
    }
    return true;
}

void applyMtProxyStartScript(const QString &text, MtProxyProtocolConfig &config)
{
    if (text.trimmed().isEmpty())
        return;
    // The script holds the mode as literal text in a comparison: [ "standard" = "faketls" ] yields
    // standard, and [ "faketls" = "faketls" ] yields faketls.
    static const QRegularExpression mode(QStringLiteral("\\[ \"(standard|faketls)\" = \"faketls\" \\]"));
    static const QRegularExpression domain(QStringLiteral("--domain ([A-Za-z0-9.\\-]+)"));
    static const QRegularExpression tag(QStringLiteral("-P ([0-9a-fA-F]{32})"));
    static const QRegularExpression additional(QStringLiteral("echo \"([0-9a-fA-F,]+)\" \\| tr ',' ' '"));
    static const QRegularExpression nat(QStringLiteral("NAT_VALUE=\"([0-9.]+):([0-9.]+)\""));
    if (const auto m = mode.match(text); m.hasMatch()) {
        config.transportMode = m.captured(1);
        // A --domain option counts only in faketls mode; otherwise tlsDomain keeps its value.
        if (m.captured(1) == QLatin1String("faketls"))
            if (const auto d = domain.match(text); d.hasMatch())
                config.tlsDomain = d.captured(1);
    }
    if (const auto m = tag.match(text); m.hasMatch() && config.tag.isEmpty())
        config.tag = m.captured(1);
    // The pattern takes any run of hex digits and commas; appendSecrets then picks out the parts
    // that are whole secrets.
    if (const auto m = additional.match(text); m.hasMatch())
        appendSecrets(m.captured(1), config.additionalSecrets);
    if (const auto m = nat.match(text); m.hasMatch()) {
        config.natEnabled = true;
        config.natInternalIp = m.captured(1);
        config.natExternalIp = m.captured(2);
    }
}

// Walks the entries once and picks them by section, brackets included, and key. Secret, tag,
// public host and port are filled only when empty, whereas the mode, TLS domain, masking,
// emulation and middle proxy settings are overwritten by the file.
void applyTelemtToml(const QByteArray &text, TelemtProtocolConfig &config)
{
    if (text.trimmed().isEmpty())
        return;
    bool userSeen = false;
    for (const TomlEntry &entry : readTomlEntries(text)) {
        const QString &section = entry.section;
        const QString &key = entry.key;
        const QString &value = entry.value;
        if (section == QLatin1String("[access.users]")) {
            // Keys that start with "extra" hold additional secrets. The first other key names the
            // main user, and userSeen makes the loop ignore those after it.
            if (key.startsWith(QLatin1String("extra"))) {
                if (isValidSecret(value) && !config.additionalSecrets.contains(value))
                    config.additionalSecrets.append(value);
            } else if (!userSeen) {
                userSeen = true;
                config.userName = key;
                if (config.secret.isEmpty() && isValidSecret(value))
                    config.secret = value;
            }
        } else if (section == QLatin1String("[general.modes]") && key == QLatin1String("tls")) {
            config.transportMode = value == QLatin1String("true") ? QStringLiteral("faketls") : QStringLiteral("standard");
        } else if (section == QLatin1String("[censorship]")) {
            if (key == QLatin1String("tls_domain"))
                config.tlsDomain = value;
            else if (key == QLatin1String("mask"))
                config.maskEnabled = value == QLatin1String("true");
            else if (key == QLatin1String("tls_emulation"))
                config.tlsEmulation = value == QLatin1String("true");
        } else if (section == QLatin1String("[general]")) {
            if (key == QLatin1String("use_middle_proxy")) {
                // The setting follows the file both ways, unlike NAT below: a non-empty address
                // switches NAT on, but an empty or missing one does not switch it off.
                config.useMiddleProxy = value == QLatin1String("true");
            } else if (key == QLatin1String("middle_proxy_nat_ip") && !value.isEmpty()) {
                config.natExternalIp = value;
                config.natEnabled = true;
            } else if (key == QLatin1String("ad_tag") && config.tag.isEmpty()) {
                config.tag = value;
            }
        } else if (section == QLatin1String("[general.links]") && key == QLatin1String("public_host")) {
            if (config.publicHost.isEmpty())
                config.publicHost = value;
        } else if (section == QLatin1String("[server]") && key == QLatin1String("port")) {
            if (config.port.isEmpty())
                config.port = value;
        }
    }
}

// Host name and e-mail keep a value that is already set. The file's https_port lands in port, the
// field that createDefaultConfig fills from its argument.
void applyTProxyMeta(const QByteArray &text, TProxyProtocolConfig &config)
{
    for (const auto &[key, value] : metaLines(text)) {
        if (key == QLatin1String("hostname") && config.hostname.isEmpty())
            config.hostname = value;
        else if (key == QLatin1String("email") && config.acmeEmail.isEmpty())
            config.acmeEmail = value;
        // The defaults already hold a carrier and a worker count, so the
        // server's own values count whenever they are there.
        else if (key == QLatin1String("carrier") && !value.isEmpty())
            config.carrierMode = value;
        else if (key == QLatin1String("workers") && !value.isEmpty())
            config.workers = value;
        else if (key == QLatin1String("http_port") && !value.isEmpty())
            config.httpPort = value;
        else if (key == QLatin1String("https_port") && !value.isEmpty())
            config.port = value;
    }
}

// Does nothing until both host name and secret are known, so it belongs after the steps that fill
// them. A link already present is kept and not rebuilt from the current values.
void fillTProxyLinks(TProxyProtocolConfig &config)
{
    if (config.hostname.isEmpty() || config.secret.isEmpty())
        return;
    if (config.tgLink.isEmpty())
        config.tgLink = QStringLiteral("tg://webproxy?server=%1&secret=%2").arg(config.hostname, config.secret);
    if (config.tmeLink.isEmpty())
        config.tmeLink = QStringLiteral("https://%1/webproxy?server=%2&secret=%3")
                             .arg(QLatin1String(MessengerHosts::kWebLinkHost), config.hostname, config.secret);
}

// Reads published ports in Docker's notation: ":8443->443/tcp, :8080->80/tcp" gives port 8443 and
// httpPort 8080, replacing earlier values. The slash after the inner port keeps 4433 from passing
// for 443, and a port without a published mapping has no arrow, so its field stays unchanged.
void discoverTProxyPorts(const QString &containerLine, TProxyProtocolConfig &config)
{
    static const QRegularExpression https(QStringLiteral(":(\\d+)->443/(tcp|udp)"));
    static const QRegularExpression http(QStringLiteral(":(\\d+)->80/(tcp|udp)"));
    if (const auto m = https.match(containerLine); m.hasMatch())
        config.port = m.captured(1);
    if (const auto m = http.match(containerLine); m.hasMatch())
        config.httpPort = m.captured(1);
}

// A failed upload is logged under the name in who and not returned, so the caller carries on
// without knowing that the snapshot is missing or old.
void uploadSnapshot(SshSession *session, const ServerCredentials &credentials, DockerContainer container,
                    const QJsonObject &json, const QString &path, const char *who)
{
    if (!session)
        return;
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    const ErrorCode error = session->uploadTextFileToContainer(container, credentials, text, path, ScpOverwriteMode::Replace);
    if (error != ErrorCode::NoError)
        qCWarning(lcMessengerInstallers).noquote()
            << QStringLiteral("%1::uploadClientSettingsSnapshot failed").arg(QLatin1String(who))
            << QMetaEnum::fromType<ErrorCode>().valueToKey(error);
}

} // namespace corvel::messengerreadback
