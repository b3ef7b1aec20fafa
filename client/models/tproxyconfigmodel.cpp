/*
 * Holds the settings of one TProxy container and moves them between a protocol config or container
 * JSON, a one-row model and a page's text fields. Most setters go through setData, which cleans
 * and checks the host name and e-mail, checks the carrier mode and clamps the worker count before
 * the value is stored and reported; ports are cleaned in their setters. The getters for ports,
 * carrier mode and workers put a default in place of an empty field. The loaded JSON object is
 * kept so that getConfig can write the settings back among its other members.
 */
#include "client/models/tproxyconfigmodel.h"

#include <QRegularExpression>

#include "client/models/proxyfieldtext.h"

namespace corvel {

namespace {

constexpr const char *kTProxyDefaultPort = "443";
constexpr const char *kDefaultHttpPort = "80";
constexpr const char *kTProxyDefaultWorkers = "1";
constexpr const char *kCarrierModeHttps = "https";
constexpr int kMaxWorkers = 32;

const QRegularExpression &hostnamePattern()
{
    // A letter or digit must stand at both ends, so "a.b" matches and "a.b-" does not. Upper case
    // does not match either: "Example.com" has to be lowered first, as sanitizeHostnameFieldText
    // does.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]([a-z0-9.-]*[a-z0-9])?")));
    return pattern;
}

const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})")));
    return pattern;
}

const QRegularExpression &secretPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    return pattern;
}

QString orDefault(const QString &value, const char *fallback)
{
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isStorableHostname(const QString &host)
{
    // The pattern alone would accept "localhost"; the separate test for a dot is what refuses it.
    return !host.isEmpty() && host.contains(QLatin1Char('.')) && hostnamePattern().match(host).hasMatch();
}

// Drops everything but ASCII digits, then limits the number to 1 through 32: "4 x" gives "4", "64"
// gives "32", and "0" gives "1".
QString clampedWorkers(const QString &input)
{
    QString digits;
    for (const QChar c : input) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    bool ok = false;
    const qlonglong count = digits.toLongLong(&ok);
    // A run of digits too long for a number is far above the limit.
    if (!ok && !digits.isEmpty())
        return QString::number(kMaxWorkers);
    // Text without digits also ends here, because converting an empty string fails.
    if (!ok || count < 1)
        return QString::fromLatin1(kTProxyDefaultWorkers);
    return QString::number(std::min<qlonglong>(count, kMaxWorkers));
}

} // namespace

TProxyConfigModel::TProxyConfigModel(QObject *parent) : SingleRowModel(parent) {}

QVariant TProxyConfigModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    switch (role) {
    // Ports, carrier mode and workers are read through their getters, so an empty stored port is
    // shown as "443" while m_config keeps it empty.
    case PortRole: return getPort();
    case HttpPortRole: return getHttpPort();
    case SecretRole: return m_config.secret;
    case HostnameRole: return m_config.hostname;
    case AcmeEmailRole: return m_config.acmeEmail;
    case CarrierModeRole: return getCarrierMode();
    case WorkersRole: return getWorkers();
    case TgLinkRole: return m_config.tgLink;
    case TmeLinkRole: return m_config.tmeLink;
    case IsEnabledRole: return m_config.isEnabled;
    default: return {};
    }
}

bool TProxyConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    const QString text = value.toString();
    switch (role) {
    // Ports are stored as given here; setPort and setHttpPort clean the text before calling.
    case PortRole: store(m_config.port, text, role); return true;
    case HttpPortRole: store(m_config.httpPort, text, role); return true;
    case SecretRole: store(m_config.secret, text, role); return true;
    case HostnameRole: {
        // Cleaning comes before the check, so " Example.com " is stored as "example.com", while
        // "localhost" is refused and the old name stays.
        const QString host = sanitizeHostnameFieldText(text);
        if (!isStorableHostname(host))
            return false;
        store(m_config.hostname, host, role);
        return true;
    }
    case AcmeEmailRole: {
        const QString email = sanitizeAcmeEmailFieldText(text);
        if (!isValidAcmeEmail(email))
            return false;
        store(m_config.acmeEmail, email, role);
        return true;
    }
    case CarrierModeRole:
        if (!isValidCarrierMode(text))
            return false;
        store(m_config.carrierMode, text, role);
        return true;
    case WorkersRole: store(m_config.workers, clampedWorkers(text), role); return true;
    case IsEnabledRole:
        m_config.isEnabled = value.toBool();
        rowChanged(role);
        return true;
    // The two link roles have no case above, so they can be read through the model but not
    // written.
    default: return false;
    }
}

void TProxyConfigModel::store(QString &field, const QString &value, int role)
{
    // The field is written before the signal, so a view that reads the role in response gets the
    // new value. The signal is sent even when the value is unchanged.
    field = value;
    rowChanged(role);
}

QHash<int, QByteArray> TProxyConfigModel::roleNames() const
{
    return {{PortRole, "port"},         {HttpPortRole, "httpPort"},     {SecretRole, "secret"},
            {HostnameRole, "hostname"}, {AcmeEmailRole, "acmeEmail"},   {CarrierModeRole, "carrierMode"},
            {WorkersRole, "workers"},   {TgLinkRole, "tgLink"},         {TmeLinkRole, "tmeLink"},
            {IsEnabledRole, "isEnabled"}};
}

void TProxyConfigModel::updateModel(DockerContainer container, const TProxyProtocolConfig &protocolConfig)
{
    beginResetModel();
    m_container = container;
    m_config = protocolConfig;
    endResetModel();
}

void TProxyConfigModel::updateModel(const QJsonObject &config)
{
    beginResetModel();
    m_containerJson = config;
    // A missing "tproxy" member yields an empty object here, not an error.
    m_config = TProxyProtocolConfig::fromJson(config.value(QLatin1String("tproxy")).toObject());
    // The defaults are written into m_config itself, so getConfig and getProtocolConfig return
    // them too: an empty port comes back as "443".
    m_config.port = getPort();
    m_config.httpPort = getHttpPort();
    m_config.carrierMode = getCarrierMode();
    m_config.workers = getWorkers();
    endResetModel();
}

QJsonObject TProxyConfigModel::getConfig() const
{
    // Works on a copy and replaces its "tproxy" member, which leaves the container's other members
    // as they were loaded.
    QJsonObject config = m_containerJson;
    config.insert(QLatin1String("tproxy"), m_config.toJson());
    return config;
}

void TProxyConfigModel::generateSecret()
{
    // The secret lets clients in: it comes from the system's cryptographic
    // generator, not from a merely securely seeded one.
    m_config.secret = proxyfieldtext::randomSecret();
    rowChanged(SecretRole);
}

void TProxyConfigModel::setSecret(const QString &secret)
{
    // An empty text is ignored, so this call cannot clear a stored secret.
    if (!secret.isEmpty())
        setData(index(0), secret, SecretRole);
}

bool TProxyConfigModel::validateAndSetSecret(const QString &rawSecret)
{
    // The write is reached only after a match, so on false the stored secret is untouched. The
    // text is not trimmed: 32 hex digits with a space in front fail.
    return secretPattern().match(rawSecret).hasMatch() && setData(index(0), rawSecret, SecretRole);
}

void TProxyConfigModel::setPort(const QString &port)
{
    setData(index(0), sanitizePortFieldText(port), PortRole);
}

void TProxyConfigModel::setHttpPort(const QString &port)
{
    setData(index(0), sanitizePortFieldText(port), HttpPortRole);
}

void TProxyConfigModel::setHostname(const QString &hostname)
{
    setData(index(0), hostname, HostnameRole);
}

void TProxyConfigModel::setAcmeEmail(const QString &email)
{
    setData(index(0), email, AcmeEmailRole);
}

void TProxyConfigModel::setCarrierMode(const QString &mode)
{
    setData(index(0), mode, CarrierModeRole);
}

void TProxyConfigModel::setWorkers(const QString &workers)
{
    setData(index(0), workers, WorkersRole);
}

void TProxyConfigModel::setEnabled(bool enabled)
{
    setData(index(0), enabled, IsEnabledRole);
}

QString TProxyConfigModel::getCarrierMode() const
{
    return orDefault(m_config.carrierMode, kCarrierModeHttps);
}

QString TProxyConfigModel::getWorkers() const
{
    return orDefault(m_config.workers, kTProxyDefaultWorkers);
}

QString TProxyConfigModel::getPort() const
{
    return orDefault(m_config.port, kTProxyDefaultPort);
}

QString TProxyConfigModel::getHttpPort() const
{
    return orDefault(m_config.httpPort, kDefaultHttpPort);
}

QString TProxyConfigModel::defaultPort() const
{
    return QString::fromLatin1(kTProxyDefaultPort);
}

QString TProxyConfigModel::defaultHttpPort() const
{
    return QString::fromLatin1(kDefaultHttpPort);
}

QString TProxyConfigModel::defaultWorkers() const
{
    return QString::fromLatin1(kTProxyDefaultWorkers);
}

int TProxyConfigModel::maxWorkers() const
{
    return kMaxWorkers;
}

QString TProxyConfigModel::carrierModeHttps() const
{
    return QString::fromLatin1(kCarrierModeHttps);
}

bool TProxyConfigModel::isValidHostname(const QString &host) const
{
    return isStorableHostname(host);
}

bool TProxyConfigModel::isHostnameTypingIncomplete(const QString &text) const
{
    const QString host = text.trimmed().toLower();
    // A dot or hyphen at either end counts as unfinished, as does a name without a dot: "example"
    // and "example." are incomplete, "example.com" is not.
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || host.startsWith(QLatin1Char('.'))
        || host.endsWith(QLatin1Char('.')) || host.endsWith(QLatin1Char('-')))
        return true;
    return !host.contains(QLatin1Char('.'));
}

QString TProxyConfigModel::sanitizeHostnameFieldText(const QString &input) const
{
    const QString lowered = input.trimmed().toLower();
    QString host;
    host.reserve(lowered.size());
    for (const QChar c : lowered) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            host += c;
    }
    // Leading dots and hyphens are cut, but trailing ones stay, since the next keystroke may
    // continue the name: "-.my-" becomes "my-".
    qsizetype start = 0;
    while (start < host.size() && (host.at(start) == u'-' || host.at(start) == u'.'))
        ++start;
    return host.mid(start);
}

bool TProxyConfigModel::isValidAcmeEmail(const QString &email) const
{
    return emailPattern().match(email.trimmed()).hasMatch();
}

bool TProxyConfigModel::isAcmeEmailTypingIncomplete(const QString &text) const
{
    const QString email = text.trimmed();
    if (email.isEmpty())
        return true;
    const QChar last = email.back();
    if (last == u'.' || last == u'@' || last == u'-' || last == u'+' || last == u'_')
        return true;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at < 0 || !email.mid(at + 1).contains(QLatin1Char('.'));
}

QString TProxyConfigModel::sanitizeAcmeEmailFieldText(const QString &input) const
{
    const QString trimmed = input.trimmed();
    QString email;
    email.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (isAsciiLetterOrDigit(c) || c == u'.' || c == u'+' || c == u'-' || c == u'@' || c == u'_')
            email += c;
    }
    // A second "@" is taken out and the text around it joined: "a@b@c" becomes "a@bc".
    const qsizetype first = email.indexOf(QLatin1Char('@'));
    const qsizetype second = first < 0 ? -1 : email.indexOf(QLatin1Char('@'), first + 1);
    if (second >= 0)
        email.remove(second, 1);
    return email;
}

bool TProxyConfigModel::isValidCarrierMode(const QString &mode) const
{
    static const QStringList modes{QStringLiteral("https"), QStringLiteral("https-lanes"),
                                   QStringLiteral("websocket"), QStringLiteral("websocket-lanes")};
    // The comparison is exact and case-sensitive: "HTTPS" and an empty mode are both refused.
    return modes.contains(mode);
}

QString TProxyConfigModel::carrierModeLabel(const QString &mode) const
{
    if (mode == QLatin1String("https-lanes"))
        return QStringLiteral("HTTPS lanes");
    if (mode == QLatin1String("websocket"))
        return QStringLiteral("WebSocket");
    if (mode == QLatin1String("websocket-lanes"))
        return QStringLiteral("WebSocket lanes");
    // Reached by "https" and also by an empty or unknown mode; for the empty one this agrees with
    // the default from getCarrierMode.
    return QStringLiteral("HTTPS");
}

QString TProxyConfigModel::sanitizeWorkersFieldText(const QString &input) const
{
    // Applies the same limits as storing does, so the field shows what setWorkers would keep; an
    // emptied field turns into "1".
    return clampedWorkers(input);
}

QString TProxyConfigModel::sanitizePortFieldText(const QString &input) const
{
    return proxyfieldtext::sanitizePortFieldText(input);
}

} // namespace corvel
