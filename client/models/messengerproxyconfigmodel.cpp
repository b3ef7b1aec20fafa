/*
 * Presents the settings of a messenger proxy as one row whose roles are text fields, flags and a
 * list of extra secrets. loadContainerJson() keeps the whole container object and reads the part
 * under the kind's key; getConfig() puts the edited part back under that key. Most setters run
 * through setRole() and setData(), where acceptedText() cleans or refuses a text, while generated
 * secrets and the enabled flag are written directly and then announced. Which fields exist depends
 * on the kind, and the role names follow from that. Checks of typed text are left to hostchecks
 * and proxyfieldtext.
 */
#include "client/models/messengerproxyconfigmodel.h"

#include <QRegularExpression>

#include <array>

#include "client/config/qr/qrcodeimage.h"
#include "client/models/hostchecks.h"
#include "client/models/proxyfieldtext.h"
#include "common/model/camouflagehost.h"

namespace corvel {

namespace {

using M = MessengerProxyConfigModel;

const QString kMessengerDefaultPort = QStringLiteral("443");
const QString kMessengerDefaultWorkers = QStringLiteral("2");
const QString kStandardMode = QStringLiteral("standard");
const QString kAutoWorkersMode = QStringLiteral("auto");
const QString kDefaultUserName = QStringLiteral("corvel");

struct RoleName
{
    int role;
    const char *name;
};

const std::array<RoleName, 19> kRoleNames = {{
    { M::PortRole, "port" },
    { M::SecretRole, "secret" },
    { M::TagRole, "tag" },
    { M::TgLinkRole, "tgLink" },
    { M::TmeLinkRole, "tmeLink" },
    { M::IsEnabledRole, "isEnabled" },
    { M::PublicHostRole, "publicHost" },
    { M::TransportModeRole, "transportMode" },
    { M::TlsDomainRole, "tlsDomain" },
    { M::AdditionalSecretsRole, "additionalSecrets" },
    { M::WorkersModeRole, "workersMode" },
    { M::WorkersRole, "workers" },
    { M::NatEnabledRole, "natEnabled" },
    { M::NatInternalIpRole, "natInternalIp" },
    { M::NatExternalIpRole, "natExternalIp" },
    { M::MaskEnabledRole, "maskEnabled" },
    { M::UseMiddleProxyRole, "useMiddleProxy" },
    { M::TlsEmulationRole, "tlsEmulation" },
    { M::UserNameRole, "userName" },
}};

// What an empty text field shows; the stored value stays empty.
QString shownDefault(int role)
{
    // fillDefaults() stores these same values, so a role in its list needs a case here or it would
    // stay empty.
    switch (role) {
    case M::PortRole: return kMessengerDefaultPort;
    case M::TransportModeRole: return kStandardMode;
    case M::WorkersModeRole: return kAutoWorkersMode;
    case M::WorkersRole: return kMessengerDefaultWorkers;
    case M::UserNameRole: return kDefaultUserName;
    default: return {};
    }
}

} // namespace

MessengerProxyConfigModel::MessengerProxyConfigModel(const MessengerProxyKind &kind, QObject *parent)
    : QAbstractListModel(parent), m_kind(kind)
{
}

int MessengerProxyConfigModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return 1;
}

QVariant MessengerProxyConfigModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() != 0)
        return {};
    // A role belongs to one of three groups, tried in turn: text, flag, secret list. The lookups
    // give null for a role outside their group or absent from this kind.
    if (const QString *text = fields().textField(role)) {
        if (!text->isEmpty())
            return *text;
        // The server's own host name stands in for display only; getPublicHost() still returns the
        // empty text.
        if (role == PublicHostRole)
            return m_fullConfig.value(QLatin1String("hostName")).toString();
        return shownDefault(role);
    }
    if (const bool *flag = fields().flagField(role))
        return *flag;
    if (role == AdditionalSecretsRole)
        return fields().additionalSecrets();
    return {};
}

bool MessengerProxyConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() != 0)
        return false;
    if (QString *text = textField(role)) {
        // A refused text leaves the field as it was and sends no signal, so the caller learns of
        // it only from the false.
        const std::optional<QString> accepted = acceptedText(role, value.toString());
        if (!accepted)
            return false;
        *text = *accepted;
    } else if (bool *flag = flagField(role)) {
        *flag = value.toBool();
    } else if (role == AdditionalSecretsRole) {
        additionalSecrets() = value.toStringList();
    } else {
        return false;
    }
    emit dataChanged(index, index, { role });
    return true;
}

QHash<int, QByteArray> MessengerProxyConfigModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (const RoleName &entry : kRoleNames) {
        if (fields().textField(entry.role) || fields().flagField(entry.role) || entry.role == AdditionalSecretsRole)
            names.insert(entry.role, entry.name);
    }
    return names;
}

// The result is what gets stored, and it may differ from the input: " proxy.example " loses its
// spaces. No value means refusal, while the default branch keeps ports, modes, workers and secrets
// exactly as given.
std::optional<QString> MessengerProxyConfigModel::acceptedText(int role, const QString &text) const
{
    switch (role) {
    case TagRole: {
        const QString tag = proxyfieldtext::cleanTag(text);
        return proxyfieldtext::isValidTag(tag) ? std::optional(tag) : std::nullopt;
    }
    case TgLinkRole:
    case TmeLinkRole:
        return std::nullopt; // filled in by the server's installation
    case PublicHostRole: {
        const QString host = text.trimmed();
        return hostchecks::isValidPublicHost(host) ? std::optional(host) : std::nullopt;
    }
    case TlsDomainRole: {
        const QString domain = text.trimmed();
        return hostchecks::isValidFakeTlsDomain(domain) ? std::optional(domain) : std::nullopt;
    }
    case NatInternalIpRole:
    case NatExternalIpRole: {
        const QString address = text.trimmed();
        return proxyfieldtext::isValidOptionalIpv4(address) ? std::optional(address) : std::nullopt;
    }
    default:
        return text;
    }
}

// For writes that went past setData(); the field has to be changed before the call, as views read
// it on the signal.
void MessengerProxyConfigModel::announce(int role)
{
    emit dataChanged(row(), row(), { role });
}

bool MessengerProxyConfigModel::setRole(int role, const QVariant &value)
{
    return setData(row(), value, role);
}

// The order matters: the settings are read first, then empty fields get defaults, and the tag is
// cleaned last. All of it lies inside the reset, so no field needs its own signal. A container
// without the key gives an empty object to read.
void MessengerProxyConfigModel::loadContainerJson(const QJsonObject &config)
{
    beginResetModel();
    m_fullConfig = config;
    readSettings(config.value(QLatin1String(m_kind.objectKey)).toObject());
    fillDefaults();
    if (m_kind.cleansTagOnLoad) {
        // Dereferenced untested, so a kind with cleansTagOnLoad must have a tag field.
        QString &tag = *textField(TagRole);
        tag = proxyfieldtext::cleanTag(tag);
        // A tag still invalid after cleaning is dropped, as setData() would not take it either.
        if (!proxyfieldtext::isValidTag(tag))
            tag.clear();
    }
    endResetModel();
}

// Writes the defaults into the fields, where data() only shows them: an empty port holds "443"
// after loading, but one the user clears later is stored empty and merely displayed as "443".
void MessengerProxyConfigModel::fillDefaults()
{
    for (int role : { PortRole, TransportModeRole, WorkersModeRole, WorkersRole, UserNameRole }) {
        QString *text = textField(role);
        if (text && text->isEmpty())
            *text = shownDefault(role);
    }
}

// Replaces only the object under the kind's key in the kept container, so hostName and other
// entries come back as loaded. The kept copy is changed too, hence no const.
QJsonObject MessengerProxyConfigModel::getConfig()
{
    m_fullConfig.insert(QLatin1String(m_kind.objectKey), settingsJson());
    return m_fullConfig;
}

// The fallback is still needed after fillDefaults(), since setTransportMode("") stores an empty
// text. The kind must have this field, as the pointer is not tested.
QString MessengerProxyConfigModel::getTransportMode() const
{
    const QString &mode = *fields().textField(TransportModeRole);
    return mode.isEmpty() ? kStandardMode : mode;
}

// Unlike data(), which shows an empty domain as empty, this names the default site.
QString MessengerProxyConfigModel::getTlsDomain() const
{
    const QString &domain = *fields().textField(TlsDomainRole);
    return domain.isEmpty() ? defaultTlsDomain() : domain;
}

QString MessengerProxyConfigModel::getPublicHost() const
{
    return *fields().textField(PublicHostRole);
}

// Skips empty entries, so positions here can differ from those removeAdditionalSecret() takes: for
// stored "", "a" the list gives "a" at 0, while its index there is 1.
QVariantList MessengerProxyConfigModel::additionalSecretsList() const
{
    QVariantList secrets;
    for (const QString &secret : fields().additionalSecrets()) {
        if (!secret.isEmpty())
            secrets.append(secret);
    }
    return secrets;
}

// An empty text is ignored, so this cannot erase a secret. The format is not tested;
// validateAndSetSecret() does that.
void MessengerProxyConfigModel::setSecret(const QString &secret)
{
    if (!secret.isEmpty())
        setRole(SecretRole, secret);
}

// Takes exactly 32 hex digits; 31, 33 or a trailing space fail, and && then keeps the old secret
// in place.
bool MessengerProxyConfigModel::validateAndSetSecret(const QString &rawSecret)
{
    static const QRegularExpression secretPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    return secretPattern.match(rawSecret).hasMatch() && setRole(SecretRole, rawSecret);
}

void MessengerProxyConfigModel::setPort(const QString &port) { setRole(PortRole, port); }
void MessengerProxyConfigModel::setTag(const QString &tag) { setRole(TagRole, tag); }
void MessengerProxyConfigModel::setPublicHost(const QString &host) { setRole(PublicHostRole, host); }
void MessengerProxyConfigModel::setTransportMode(const QString &mode) { setRole(TransportModeRole, mode); }
void MessengerProxyConfigModel::setTlsDomain(const QString &domain) { setRole(TlsDomainRole, domain); }
void MessengerProxyConfigModel::setWorkersMode(const QString &mode) { setRole(WorkersModeRole, mode); }
void MessengerProxyConfigModel::setWorkers(const QString &workers) { setRole(WorkersRole, workers); }
void MessengerProxyConfigModel::setNatEnabled(bool enabled) { setRole(NatEnabledRole, enabled); }
void MessengerProxyConfigModel::setNatInternalIp(const QString &ip) { setRole(NatInternalIpRole, ip); }
void MessengerProxyConfigModel::setNatExternalIp(const QString &ip) { setRole(NatExternalIpRole, ip); }

// Writes the flag directly, so the change must be announced by hand; the kind must have this flag.
void MessengerProxyConfigModel::setEnabled(bool enabled)
{
    *flagField(IsEnabledRole) = enabled;
    announce(IsEnabledRole);
}

void MessengerProxyConfigModel::generateSecret()
{
    *textField(SecretRole) = proxyfieldtext::randomSecret();
    announce(SecretRole);
}

void MessengerProxyConfigModel::addAdditionalSecret()
{
    additionalSecrets().append(proxyfieldtext::randomSecret());
    announce(AdditionalSecretsRole);
}

void MessengerProxyConfigModel::removeAdditionalSecret(int idx)
{
    QStringList &secrets = additionalSecrets();
    // An index outside the list is ignored without a signal; removeAt() requires a valid one.
    if (idx < 0 || idx >= secrets.size())
        return;
    secrets.removeAt(idx);
    announce(AdditionalSecretsRole);
}

QString MessengerProxyConfigModel::generateQrCode(const QString &text) const
{
    if (text.isEmpty())
        return {};
    return encodeQrImage(text.toUtf8());
}

QString MessengerProxyConfigModel::defaultPort() const { return kMessengerDefaultPort; }
QString MessengerProxyConfigModel::defaultWorkers() const { return kMessengerDefaultWorkers; }
int MessengerProxyConfigModel::maxWorkers() const { return m_kind.maxWorkers; }
QString MessengerProxyConfigModel::defaultTlsDomain() const { return QString::fromLatin1(kDefaultFakeTlsDomain); }
QString MessengerProxyConfigModel::transportModeStandard() const { return kStandardMode; }
QString MessengerProxyConfigModel::transportModeFakeTLS() const { return QStringLiteral("faketls"); }
QString MessengerProxyConfigModel::workersModeAuto() const { return kAutoWorkersMode; }
QString MessengerProxyConfigModel::workersModeManual() const { return QStringLiteral("manual"); }
int MessengerProxyConfigModel::mtProxyBotTagHexLength() const { return proxyfieldtext::kTagHexLength; }

// Trims as acceptedText() does, so this agrees with what setPublicHost() would store.
bool MessengerProxyConfigModel::isValidPublicHost(const QString &host) const
{
    return hostchecks::isValidPublicHost(host.trimmed());
}

bool MessengerProxyConfigModel::isPublicHostInputAllowed(const QString &text) const
{
    return hostchecks::isPublicHostTypingAllowed(text);
}

bool MessengerProxyConfigModel::isPublicHostTypingIncomplete(const QString &text) const
{
    return proxyfieldtext::isPublicHostTypingIncomplete(text);
}

// Judges the tag as given, while setTag() cleans it first; clean it with
// sanitizeMtProxyTagFieldText() for the same answer.
bool MessengerProxyConfigModel::isValidMtProxyTag(const QString &tag) const
{
    return proxyfieldtext::isValidTag(tag);
}

bool MessengerProxyConfigModel::isMtProxyTagTypingIncomplete(const QString &text) const
{
    return proxyfieldtext::isTagTypingIncomplete(text);
}

bool MessengerProxyConfigModel::isValidFakeTlsDomain(const QString &domain) const
{
    return hostchecks::isValidFakeTlsDomain(domain.trimmed());
}

bool MessengerProxyConfigModel::isFakeTlsDomainTypingIncomplete(const QString &text) const
{
    return proxyfieldtext::isFakeTlsDomainTypingIncomplete(text);
}

bool MessengerProxyConfigModel::isFakeTlsDomainInputAllowed(const QString &text) const
{
    return proxyfieldtext::isFakeTlsDomainInputAllowed(text);
}

QString MessengerProxyConfigModel::sanitizeFakeTlsDomainFieldText(const QString &input) const
{
    return proxyfieldtext::sanitizeFakeTlsDomainFieldText(input);
}

QString MessengerProxyConfigModel::sanitizePublicHostFieldText(const QString &input) const
{
    return proxyfieldtext::sanitizePublicHostFieldText(input);
}

QString MessengerProxyConfigModel::sanitizePortFieldText(const QString &input) const
{
    return proxyfieldtext::sanitizePortFieldText(input);
}

// The same cleaning that setTag() applies, so the field can show what would be stored.
QString MessengerProxyConfigModel::sanitizeMtProxyTagFieldText(const QString &input) const
{
    return proxyfieldtext::cleanTag(input);
}

QString MessengerProxyConfigModel::sanitizeOptionalIpv4FieldText(const QString &input) const
{
    return proxyfieldtext::sanitizeOptionalIpv4FieldText(input);
}

// The text is not trimmed here, though setNatInternalIp() and setNatExternalIp() trim before the
// same check.
bool MessengerProxyConfigModel::isValidOptionalIpv4(const QString &ip) const
{
    return proxyfieldtext::isValidOptionalIpv4(ip);
}

} // namespace corvel
