/*
 * Backs a settings page with a single row whose roles stand for fields of the edited
 * configuration. Most roles are resolved to a pointer to a string, by switchField() for on/off
 * values and by textField() for the rest; data() and setData() share these lookups, so a value is
 * read from the place it was written to. Long runs of fields are found by offset in two tables,
 * which ties the order of the tables to that of the role enumeration. updateModel() loads the
 * settings to edit and getProtocolConfig() takes the result.
 */
#include "client/models/cwgconfigmodel.h"

namespace corvel {

namespace {

using Field = QString CwgObfuscationValues::*;

// The obfuscation fields in role order, from the junk packet count on; the
// client side has no roles for S1-S4 and H1-H4.
constexpr Field kClientFields[] = {
    &CwgObfuscationValues::jc, &CwgObfuscationValues::jmin, &CwgObfuscationValues::jmax,
    &CwgObfuscationValues::i1, &CwgObfuscationValues::i2, &CwgObfuscationValues::i3,
    &CwgObfuscationValues::i4, &CwgObfuscationValues::i5, &CwgObfuscationValues::contentPaddingAddition,
    &CwgObfuscationValues::rekeyAfterTime, &CwgObfuscationValues::rekeyTimeout,
    &CwgObfuscationValues::rejectAfterTime, &CwgObfuscationValues::keepaliveTimeout,
    &CwgObfuscationValues::maxHandshakeAttempts,
};
// Entry n belongs to the role ServerJunkPacketCountRole + n, so s1, at position 3, answers that
// role plus 3. A role added or moved in the enumeration needs the same change here: the entries
// share one type, so the compiler would not notice that later roles had shifted to the wrong
// field.
constexpr Field kServerFields[] = {
    &CwgObfuscationValues::jc, &CwgObfuscationValues::jmin, &CwgObfuscationValues::jmax,
    &CwgObfuscationValues::s1, &CwgObfuscationValues::s2, &CwgObfuscationValues::s3,
    &CwgObfuscationValues::s4, &CwgObfuscationValues::h1, &CwgObfuscationValues::h2,
    &CwgObfuscationValues::h3, &CwgObfuscationValues::h4, &CwgObfuscationValues::i1,
    &CwgObfuscationValues::i2, &CwgObfuscationValues::i3, &CwgObfuscationValues::i4,
    &CwgObfuscationValues::i5, &CwgObfuscationValues::contentPaddingAddition,
    &CwgObfuscationValues::rekeyAfterTime, &CwgObfuscationValues::rekeyTimeout,
    &CwgObfuscationValues::rejectAfterTime, &CwgObfuscationValues::keepaliveTimeout,
    &CwgObfuscationValues::maxHandshakeAttempts,
};
// Taken from the tables, 14 client and 22 server entries, so the range checks in textField()
// follow when a table grows.
constexpr int kClientFieldCount = int(std::size(kClientFields));
constexpr int kServerFieldCount = int(std::size(kServerFields));

// A switch of this page is on only when it reads "on", in any letter case.
bool switchOn(const QString &value)
{
    // Empty text, "off" or anything else reads as off.
    return value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

QString switchText(bool on)
{
    // Off is written as empty text, so a field that held "off" becomes empty once the switch is
    // set to off; switchOn() reads both alike.
    return on ? QStringLiteral("on") : QString();
}

// The text field a role reads and edits, or null for a role without one;
// const for a const configuration.
template<typename Config>
auto textField(Config &config, int role) -> decltype(&config.serverConfig.port)
{
    using R = CwgConfigModel::Roles;
    if (role == R::SubnetAddressRole)
        return &config.serverConfig.subnetAddress;
    if (role == R::PortRole)
        return &config.serverConfig.port;
    // The upper bound is exclusive: with 22 entries, offsets 0 to 21 are accepted, which keeps the
    // table access in range.
    if (role >= R::ServerJunkPacketCountRole && role < R::ServerJunkPacketCountRole + kServerFieldCount)
        return &(config.serverConfig.*kServerFields[role - R::ServerJunkPacketCountRole]);
    // Server roles are settled above, so a missing client part blocks just the client ones. The
    // test has to stand before the dereferences below.
    if (!config.clientConfig)
        return nullptr;
    if (role == R::ClientMtuRole)
        return &config.clientConfig->mtu;
    // The same offset means different fields on the two sides: 3 is i1 here but s1 in the server
    // table.
    if (role >= R::ClientJunkPacketCountRole && role < R::ClientJunkPacketCountRole + kClientFieldCount)
        return &((*config.clientConfig).*kClientFields[role - R::ClientJunkPacketCountRole]);
    return nullptr;
}

// The switch field a role reads and edits, or null.
template<typename Config>
auto switchField(Config &config, int role) -> decltype(&config.serverConfig.port)
{
    using R = CwgConfigModel::Roles;
    // A client switch gives null when there is no client part, just like a role that is no switch;
    // data() tells the two apart afterwards.
    switch (role) {
    case R::ServerRandomTrailersRole: return &config.serverConfig.randomTrailers;
    case R::ServerDisableCookiesRole: return &config.serverConfig.disableCookies;
    case R::ClientRandomTrailersRole: return config.clientConfig ? &config.clientConfig->randomTrailers : nullptr;
    case R::ClientDisableCookiesRole: return config.clientConfig ? &config.clientConfig->disableCookies : nullptr;
    default: return nullptr;
    }
}

bool isClientRole(int role)
{
    using R = CwgConfigModel::Roles;
    // Relies on the client roles forming one unbroken run in the enumeration, so a new client role
    // has to go between these two.
    return role >= R::ClientMtuRole && role <= R::ClientDisableCookiesRole;
}

} // namespace

CwgConfigModel::CwgConfigModel(QObject *parent) : SingleRowModel(parent) {}

QVariant CwgConfigModel::data(const QModelIndex &index, int role) const
{
    // Roles outside the enumeration's first and last, such as Qt::DisplayRole, answer nothing.
    if (!isRow(index) || role < SubnetAddressRole || role > IsCwg3Role)
        return {};
    const QString &version = m_settings.edited.serverConfig.protocolVersion;
    switch (role) {
    case ClientHeaderProtectionEnabledRole:
        // Tells whether a key is set without handing out the key itself; without a client part the
        // answer is false.
        return m_settings.edited.clientConfig && !m_settings.edited.clientConfig->headerProtectionKey.isEmpty();
    case ServerHeaderProtectionEnabledRole: return !m_settings.edited.serverConfig.headerProtectionKey.isEmpty();
    // Version "3.1" satisfies both this role and the next, "2" only this one, and any other text
    // neither.
    case IsCwg2Role: return version == QLatin1String("2") || version == QLatin1String("3.1");
    case IsCwg3Role: return version == QLatin1String("3.1");
    default: break;
    }
    // A switch leaves as a bool and a text field as a string, although both are stored as text.
    if (const QString *field = switchField(m_settings.edited, role))
        return switchOn(*field);
    if (const QString *field = textField(m_settings.edited, role))
        return *field;
    // A client field without a client part.
    if (role == ClientRandomTrailersRole || role == ClientDisableCookiesRole)
        return false;
    // Client text fields read as empty text when there is no client part, so a page bound to them
    // still gets a string; a role that is not a client one gives an invalid value.
    return isClientRole(role) ? QVariant(QString()) : QVariant();
}

bool CwgConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    // No range check on the role is needed here, since both lookups return null for a role they do
    // not know.
    if (QString *field = switchField(m_settings.edited, role)) {
        *field = switchText(value.toBool());
    } else if (QString *field = textField(m_settings.edited, role)) {
        *field = value.toString();
    } else {
        // Also reached for a client field when there is no client part: the edit is refused and no
        // client part is created.
        return false;
    }
    // Called after the field is written, even when the new value equals the old one.
    rowChanged(role);
    return true;
}

QHash<int, QByteArray> CwgConfigModel::roleNames() const
{
    return {{SubnetAddressRole, "subnetAddress"},
            {PortRole, "port"},
            {ClientMtuRole, "clientMtu"},
            {ClientJunkPacketCountRole, "clientJunkPacketCount"},
            {ClientJunkPacketMinSizeRole, "clientJunkPacketMinSize"},
            {ClientJunkPacketMaxSizeRole, "clientJunkPacketMaxSize"},
            {ClientSpecialJunk1Role, "clientSpecialJunk1"},
            {ClientSpecialJunk2Role, "clientSpecialJunk2"},
            {ClientSpecialJunk3Role, "clientSpecialJunk3"},
            {ClientSpecialJunk4Role, "clientSpecialJunk4"},
            {ClientSpecialJunk5Role, "clientSpecialJunk5"},
            {ClientContentPaddingAdditionRole, "clientContentPaddingAddition"},
            {ClientRekeyAfterTimeRole, "clientRekeyAfterTime"},
            {ClientRekeyTimeoutRole, "clientRekeyTimeout"},
            {ClientRejectAfterTimeRole, "clientRejectAfterTime"},
            {ClientKeepaliveTimeoutRole, "clientKeepaliveTimeout"},
            {ClientMaxHandshakeAttemptsRole, "clientMaxHandshakeAttempts"},
            {ClientHeaderProtectionEnabledRole, "clientHeaderProtectionEnabled"},
            {ClientRandomTrailersRole, "clientRandomTrailers"},
            {ClientDisableCookiesRole, "clientDisableCookies"},
            {ServerJunkPacketCountRole, "serverJunkPacketCount"},
            {ServerJunkPacketMinSizeRole, "serverJunkPacketMinSize"},
            {ServerJunkPacketMaxSizeRole, "serverJunkPacketMaxSize"},
            {ServerInitPacketJunkSizeRole, "serverInitPacketJunkSize"},
            {ServerResponsePacketJunkSizeRole, "serverResponsePacketJunkSize"},
            {ServerCookieReplyPacketJunkSizeRole, "serverCookieReplyPacketJunkSize"},
            {ServerTransportPacketJunkSizeRole, "serverTransportPacketJunkSize"},
            {ServerInitPacketMagicHeaderRole, "serverInitPacketMagicHeader"},
            {ServerResponsePacketMagicHeaderRole, "serverResponsePacketMagicHeader"},
            {ServerUnderloadPacketMagicHeaderRole, "serverUnderloadPacketMagicHeader"},
            {ServerTransportPacketMagicHeaderRole, "serverTransportPacketMagicHeader"},
            {ServerSpecialJunk1Role, "serverSpecialJunk1"},
            {ServerSpecialJunk2Role, "serverSpecialJunk2"},
            {ServerSpecialJunk3Role, "serverSpecialJunk3"},
            {ServerSpecialJunk4Role, "serverSpecialJunk4"},
            {ServerSpecialJunk5Role, "serverSpecialJunk5"},
            {ServerContentPaddingAdditionRole, "serverContentPaddingAddition"},
            {ServerRekeyAfterTimeRole, "serverRekeyAfterTime"},
            {ServerRekeyTimeoutRole, "serverRekeyTimeout"},
            {ServerRejectAfterTimeRole, "serverRejectAfterTime"},
            {ServerKeepaliveTimeoutRole, "serverKeepaliveTimeout"},
            {ServerMaxHandshakeAttemptsRole, "serverMaxHandshakeAttempts"},
            {ServerHeaderProtectionEnabledRole, "serverHeaderProtectionEnabled"},
            {ServerRandomTrailersRole, "serverRandomTrailers"},
            {ServerDisableCookiesRole, "serverDisableCookies"},
            {IsCwg2Role, "isCwg2"},
            {IsCwg3Role, "isCwg3"}};
}

void CwgConfigModel::updateModel(DockerContainer container, const CwgProtocolConfig &protocolConfig)
{
    // The settings are replaced inside a reset, so views read each role afresh without a separate
    // signal for each field.
    beginResetModel();
    m_container = container;
    m_settings.load(protocolConfig, vpnsettings::fillWireGuardFamilyDefaults<CwgProtocolConfig>);
    endResetModel();
}

CwgProtocolConfig CwgConfigModel::getProtocolConfig()
{
    return m_settings.take();
}

bool CwgConfigModel::isServerSettingsEqual() const
{
    return m_settings.isServerSettingsEqual();
}

bool CwgConfigModel::isHeadersEqual(const QString &h1, const QString &h2, const QString &h3, const QString &h4) const
{
    // Compares the values passed in, not those of the edited row.
    return CwgProtocolConfig::isHeadersEqual(h1, h2, h3, h4);
}

bool CwgConfigModel::isPacketSizeEqual(int s1, int s2, int s3, int s4) const
{
    // Also independent of the edited row. The sizes arrive as numbers while the row holds them as
    // text, so the caller has to convert them first.
    return CwgProtocolConfig::isPacketSizeEqual(s1, s2, s3, s4);
}

} // namespace corvel
