/*
 * Keeps two copies of an Xray configuration, the one being edited and the one last loaded, and
 * exposes the server settings of the edited copy as a single model row. One table pairs each role
 * with a field accessor, so reading, writing and naming roles share a single definition. Edits,
 * loads, resets and applied settings run through changeTracked(), which compares the copies before
 * and after and signals when the unsaved state flips. updateModel() sets the reference copy, and
 * getProtocolConfig() returns the edited one.
 */
#include "client/models/xrayconfigmodel.h"

#include <QCoreApplication>

#include <array>

#include "client/models/hostchecks.h"
#include "common/core/protocolprops.h"
#include "common/model/camouflagehost.h"

namespace corvel {

namespace {

using S = XrayServerConfig;

// A role and the field of the server settings it shows; exactly one of the
// two accessors is set.
struct RoleField
{
    const char *name;
    // Returns a reference, so the same accessor serves reading in data() and assignment in
    // setData(). Both of those test text first and take flag to be set when text is null.
    QString &(*text)(S &);
    bool &(*flag)(S &);
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// RoleField. The field is pasted in as written, so nested members such as xhttp.xPadding.key work
// too.
#define KY_TEXT(name, field) RoleField{ name, [](S &s) -> QString & { return s.field; }, nullptr }
#define KY_FLAG(name, field) RoleField{ name, nullptr, [](S &s) -> bool & { return s.field; } }

// Index 0 is role Qt::UserRole + 1; the numbers are what the pages bind to.
const std::array<RoleField, 53> kRoles = {{
    KY_TEXT("site", site),
    KY_TEXT("port", port),
    KY_TEXT("transport", transport),
    KY_TEXT("security", security),
    KY_TEXT("flow", flow),
    KY_TEXT("fingerprint", fingerprint),
    KY_TEXT("sni", sni),
    KY_TEXT("alpn", alpn),
    KY_TEXT("xhttpMode", xhttp.mode),
    KY_TEXT("xhttpHost", xhttp.host),
    KY_TEXT("xhttpPath", xhttp.path),
    KY_TEXT("xhttpUplinkMethod", xhttp.uplinkMethod),
    KY_FLAG("xhttpDisableGrpc", xhttp.disableGrpc),
    KY_FLAG("xhttpDisableSse", xhttp.disableSse),
    KY_TEXT("xhttpSessionPlacement", xhttp.sessionPlacement),
    KY_TEXT("xhttpSessionKey", xhttp.sessionKey),
    KY_TEXT("xhttpSeqPlacement", xhttp.seqPlacement),
    KY_TEXT("xhttpSeqKey", xhttp.seqKey),
    KY_TEXT("xhttpUplinkDataPlacement", xhttp.uplinkDataPlacement),
    KY_TEXT("xhttpUplinkDataKey", xhttp.uplinkDataKey),
    KY_TEXT("xhttpUplinkChunkSize", xhttp.uplinkChunkSize),
    KY_TEXT("xhttpScMaxBufferedPosts", xhttp.scMaxBufferedPosts),
    KY_TEXT("xhttpScMaxEachPostBytesMin", xhttp.scMaxEachPostBytesMin),
    KY_TEXT("xhttpScMaxEachPostBytesMax", xhttp.scMaxEachPostBytesMax),
    KY_TEXT("xhttpScMinPostsIntervalMsMin", xhttp.scMinPostsIntervalMsMin),
    KY_TEXT("xhttpScMinPostsIntervalMsMax", xhttp.scMinPostsIntervalMsMax),
    KY_TEXT("xhttpScStreamUpServerSecsMin", xhttp.scStreamUpServerSecsMin),
    KY_TEXT("xhttpScStreamUpServerSecsMax", xhttp.scStreamUpServerSecsMax),
    KY_TEXT("mkcpTti", mkcp.tti),
    KY_TEXT("mkcpUplinkCapacity", mkcp.uplinkCapacity),
    KY_TEXT("mkcpDownlinkCapacity", mkcp.downlinkCapacity),
    KY_TEXT("mkcpReadBufferSize", mkcp.readBufferSize),
    KY_TEXT("mkcpWriteBufferSize", mkcp.writeBufferSize),
    KY_FLAG("mkcpCongestion", mkcp.congestion),
    KY_TEXT("xPaddingBytesMin", xhttp.xPadding.bytesMin),
    KY_TEXT("xPaddingBytesMax", xhttp.xPadding.bytesMax),
    KY_FLAG("xPaddingObfsMode", xhttp.xPadding.obfsMode),
    KY_TEXT("xPaddingKey", xhttp.xPadding.key),
    KY_TEXT("xPaddingHeader", xhttp.xPadding.header),
    KY_TEXT("xPaddingPlacement", xhttp.xPadding.placement),
    KY_TEXT("xPaddingMethod", xhttp.xPadding.method),
    KY_FLAG("xmuxEnabled", xhttp.xmux.enabled),
    KY_TEXT("xmuxMaxConcurrencyMin", xhttp.xmux.maxConcurrencyMin),
    KY_TEXT("xmuxMaxConcurrencyMax", xhttp.xmux.maxConcurrencyMax),
    KY_TEXT("xmuxMaxConnectionsMin", xhttp.xmux.maxConnectionsMin),
    KY_TEXT("xmuxMaxConnectionsMax", xhttp.xmux.maxConnectionsMax),
    KY_TEXT("xmuxCMaxReuseTimesMin", xhttp.xmux.cMaxReuseTimesMin),
    KY_TEXT("xmuxCMaxReuseTimesMax", xhttp.xmux.cMaxReuseTimesMax),
    KY_TEXT("xmuxHMaxRequestTimesMin", xhttp.xmux.hMaxRequestTimesMin),
    KY_TEXT("xmuxHMaxRequestTimesMax", xhttp.xmux.hMaxRequestTimesMax),
    KY_TEXT("xmuxHMaxReusableSecsMin", xhttp.xmux.hMaxReusableSecsMin),
    KY_TEXT("xmuxHMaxReusableSecsMax", xhttp.xmux.hMaxReusableSecsMax),
    KY_TEXT("xmuxHKeepAlivePeriod", xhttp.xmux.hKeepAlivePeriod),
}};

#undef KY_TEXT
#undef KY_FLAG

// Entry i of kRoles has role kFirstRole + i, so inserting or moving an entry renumbers the ones
// after it. The declared array size has to grow with the table: too small does not compile, too
// large leaves trailing entries with null pointers.
constexpr int kFirstRole = Qt::UserRole + 1;

// Finds the table entry of a role, or null for roles outside the table. Qt::UserRole is 256, so
// role 257 gives index 0 ("site"), 309 gives index 52 ("xmuxHKeepAlivePeriod"), and 310 or
// Qt::DisplayRole gives null.
const RoleField *roleField(int role)
{
    const int index = role - kFirstRole;
    return index >= 0 && index < int(kRoles.size()) ? &kRoles[index] : nullptr;
}

QString camouflageHost()
{
    return QString::fromLatin1(kDefaultCamouflageHost);
}

// Only an empty string counts as missing; a value already present is never replaced, even an
// invalid one.
void fillIfEmpty(QString &field, const QString &value)
{
    if (field.isEmpty())
        field = value;
}

// Empty fields get what a new container gets; the flow only on request,
// since a loaded configuration without a flow means "no flow".
void fillDefaults(S &server, bool withFlow)
{
    fillIfEmpty(server.port, QStringLiteral("443"));
    fillIfEmpty(server.transportProto,
                ProtocolProps::transportProtoToString(ProtocolProps::defaultTransportProto(Proto::Xray), Proto::Xray));
    fillIfEmpty(server.site, camouflageHost());
    fillIfEmpty(server.transport, QStringLiteral("raw"));
    fillIfEmpty(server.security, QStringLiteral("reality"));
    // updateModel() passes false and keeps an empty flow as it is; resetToDefaults() passes true
    // and gets the vision flow.
    if (withFlow)
        fillIfEmpty(server.flow, QStringLiteral("xtls-rprx-vision"));
    fillIfEmpty(server.fingerprint, QStringLiteral("chrome"));
    // Runs after the fill and on every value, so a fingerprint that came with a loaded
    // configuration is migrated as well.
    server.fingerprint = migrateXrayFingerprint(server.fingerprint);
    fillIfEmpty(server.sni, camouflageHost());
    fillIfEmpty(server.alpn, QStringLiteral("h2"));
    // The xhttp fields are filled whatever the transport is, so a page that switches to xhttp
    // finds them set. The xhttp path and the mkcp fields are not filled here and may stay empty.
    fillIfEmpty(server.xhttp.host, camouflageHost());
    fillIfEmpty(server.xhttp.mode, QStringLiteral("Auto"));
    fillIfEmpty(server.xhttp.uplinkMethod, QStringLiteral("POST"));
    fillIfEmpty(server.xhttp.sessionPlacement, QStringLiteral("Path"));
    fillIfEmpty(server.xhttp.seqPlacement, QStringLiteral("Path"));
    fillIfEmpty(server.xhttp.uplinkDataPlacement, QStringLiteral("Body"));
    fillIfEmpty(server.xhttp.xPadding.placement, QStringLiteral("Cookie"));
    fillIfEmpty(server.xhttp.xPadding.method, QStringLiteral("Repeat-x"));
}

// Looks up a translation at run time. The context has to match the one in the QT_TRANSLATE_NOOP
// markers of validationErrors(), or the lookup finds nothing and the source text is shown.
QString message(const char *text)
{
    return QCoreApplication::translate("XrayConfigModel", text);
}

} // namespace

XrayConfigModel::XrayConfigModel(QObject *parent) : QAbstractListModel(parent) {}

// Signals only on a flip between equal and different, not on each edit: the first differing edit
// emits, further ones stay silent, and going back to the loaded values emits again. Code that
// changes m_current or m_saved outside this wrapper would leave the hasUnsavedChanges property
// stale in the pages.
template<typename Change>
void XrayConfigModel::changeTracked(Change change)
{
    const bool wasEqual = isServerSettingsEqual();
    change();
    if (wasEqual != isServerSettingsEqual())
        emit hasUnsavedChangesChanged();
}

int XrayConfigModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return 1;
}

QVariant XrayConfigModel::data(const QModelIndex &index, int role) const
{
    // The lookup comes first because a null entry covers all roles without a field, including Qt's
    // standard ones; those yield an invalid QVariant.
    const RoleField *field = roleField(role);
    if (!index.isValid() || index.row() != 0 || !field)
        return {};
    // The accessors only read here.
    S &server = const_cast<S &>(m_current.serverConfig);
    // Text fields come out as strings, numbers such as the port included; flags come out as
    // booleans.
    return field->text ? QVariant(field->text(server)) : QVariant(field->flag(server));
}

bool XrayConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const RoleField *field = roleField(role);
    if (!index.isValid() || index.row() != 0 || !field)
        return false;
    // The value is stored as converted, without validation, and dataChanged goes out even if it
    // equals the old one.
    changeTracked([&] {
        if (field->text)
            field->text(m_current.serverConfig) = value.toString();
        else
            field->flag(m_current.serverConfig) = value.toBool();
        // Emitted inside the change, so views hear of the new value before
        // hasUnsavedChangesChanged() can follow.
        emit dataChanged(index, index, { role });
    });
    return true;
}

// Builds the names from the same table and offset that roleField() uses, so names and numbers
// cannot drift apart.
QHash<int, QByteArray> XrayConfigModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < int(kRoles.size()); ++i)
        names.insert(kFirstRole + i, kRoles[i].name);
    return names;
}

void XrayConfigModel::updateModel(DockerContainer container, const XrayProtocolConfig &protocolConfig)
{
    changeTracked([&] {
        beginResetModel();
        m_container = container;
        m_current = protocolConfig;
        // Has to come before the defaults, which then fill only what is still empty afterwards.
        if (m_current.serverSettingsFromClient)
            m_current.fromClientJson();
        // A third-party configuration is shown as it came: neither defaults nor the fingerprint
        // migration touch it.
        if (!m_current.serverConfig.isThirdPartyConfig)
            fillDefaults(m_current.serverConfig, false);
        // Taken after the defaults are filled in, so these do not count as edits. A configuration
        // loaded without a port is compared with "443" from then on, not with an empty port.
        m_saved = m_current;
        endResetModel();
    });
}

XrayProtocolConfig XrayConfigModel::getProtocolConfig()
{
    // Clears the part in m_current itself and not just in the returned value. Putting the old
    // settings back later does not restore it; loading through updateModel() can.
    if (!isServerSettingsEqual())
        m_current.clearClientConfig();
    return m_current;
}

bool XrayConfigModel::isServerSettingsEqual() const
{
    // Compares the server settings alone; the container and the client part play no role in the
    // unsaved state.
    return m_current.serverConfig.hasEqualServerSettings(m_saved.serverConfig);
}

bool XrayConfigModel::hasUnsavedChanges() const
{
    return !isServerSettingsEqual();
}

void XrayConfigModel::resetToDefaults()
{
    changeTracked([&] {
        beginResetModel();
        // Starts from a fresh object, so fields that fillDefaults() does not cover also lose their
        // edits. m_saved stays untouched, which makes the reset an ordinary edit that can show as
        // unsaved. The client part is left to getProtocolConfig().
        m_current.serverConfig = XrayServerConfig();
        fillDefaults(m_current.serverConfig, true);
        endResetModel();
    });
}

void XrayConfigModel::applyServerConfig(const XrayServerConfig &serverConfig)
{
    changeTracked([&] {
        beginResetModel();
        m_current.serverConfig = serverConfig;
        // Cleared at once, without comparing, so the client part goes even when the applied
        // settings match the loaded ones.
        m_current.clearClientConfig();
        endResetModel();
    });
}

QStringList XrayConfigModel::flowOptions() const
{
    // The empty first entry is the choice "no flow".
    return { QString(), QStringLiteral("xtls-rprx-vision"), QStringLiteral("xtls-rprx-vision-udp443") };
}

QStringList XrayConfigModel::securityOptions() const
{
    // validationErrors() and XrayConfigSnapshot::labelOf() compare with these exact lower-case
    // strings, as they do for the transports; a changed spelling has to be changed there too.
    return { QStringLiteral("none"), QStringLiteral("tls"), QStringLiteral("reality") };
}

QStringList XrayConfigModel::transportOptions() const
{
    return { QStringLiteral("raw"), QStringLiteral("xhttp"), QStringLiteral("mkcp") };
}

QStringList XrayConfigModel::fingerprintOptions() const
{
    return { QStringLiteral("chrome"), QStringLiteral("firefox"), QStringLiteral("safari"),
             QStringLiteral("ios"),    QStringLiteral("android"), QStringLiteral("edge"),
             QStringLiteral("360"),    QStringLiteral("qq"),      QStringLiteral("random") };
}

QStringList XrayConfigModel::alpnOptions() const
{
    // The last entry is one value that offers both protocols, joined by a comma.
    return { QStringLiteral("h2"), QStringLiteral("http/1.1"), QStringLiteral("h2,http/1.1") };
}

QStringList XrayConfigModel::xhttpModeOptions() const
{
    return { QStringLiteral("Auto"), QStringLiteral("Packet-up"), QStringLiteral("Stream-up"),
             QStringLiteral("Stream-one") };
}

QStringList XrayConfigModel::xhttpUplinkMethodOptions() const
{
    return { QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH") };
}

QStringList XrayConfigModel::xhttpSessionPlacementOptions() const
{
    return { QStringLiteral("Path"), QStringLiteral("Header"), QStringLiteral("Cookie"), QStringLiteral("Query"),
             QStringLiteral("None") };
}

QStringList XrayConfigModel::xhttpSeqPlacementOptions() const
{
    // Shares the session list, so a change there also changes the choices for the sequence number.
    return xhttpSessionPlacementOptions();
}

QStringList XrayConfigModel::xhttpUplinkDataPlacementOptions() const
{
    return { QStringLiteral("Body"), QStringLiteral("Auto"), QStringLiteral("Header"), QStringLiteral("Cookie") };
}

QStringList XrayConfigModel::xPaddingPlacementOptions() const
{
    return { QStringLiteral("Cookie"), QStringLiteral("Header"), QStringLiteral("Query"),
             QStringLiteral("Query in header") };
}

QStringList XrayConfigModel::xPaddingMethodOptions() const
{
    return { QStringLiteral("Repeat-x"), QStringLiteral("Tokenish") };
}

// The mkcp values here are only suggestions for the page; fillDefaults() does not write them into
// the settings.
QString XrayConfigModel::mkcpDefaultTti() const { return QStringLiteral("50"); }
QString XrayConfigModel::mkcpDefaultUplinkCapacity() const { return QStringLiteral("5"); }
QString XrayConfigModel::mkcpDefaultDownlinkCapacity() const { return QStringLiteral("20"); }
QString XrayConfigModel::mkcpDefaultReadBufferSize() const { return QStringLiteral("2"); }
QString XrayConfigModel::mkcpDefaultWriteBufferSize() const { return QStringLiteral("2"); }
// The port, SNI and xhttp host suggestions equal what fillDefaults() stores and have to change
// together with it.
QString XrayConfigModel::portDefault() const { return QStringLiteral("443"); }
QString XrayConfigModel::sniDefault() const { return camouflageHost(); }
QString XrayConfigModel::xhttpHostDefault() const { return camouflageHost(); }
// From here on the values are again suggestions that fillDefaults() does not store, so a field may
// be empty while the page shows one of them.
QString XrayConfigModel::xhttpUplinkChunkSizeDefault() const { return QStringLiteral("0"); }
QString XrayConfigModel::scMaxEachPostBytesMinDefault() const { return QStringLiteral("1"); }
QString XrayConfigModel::scMaxEachPostBytesMaxDefault() const { return QStringLiteral("100"); }
QString XrayConfigModel::scMinPostsIntervalMsMinDefault() const { return QStringLiteral("100"); }
QString XrayConfigModel::scMinPostsIntervalMsMaxDefault() const { return QStringLiteral("800"); }
QString XrayConfigModel::scStreamUpServerSecsMinDefault() const { return QStringLiteral("1"); }
QString XrayConfigModel::scStreamUpServerSecsMaxDefault() const { return QStringLiteral("100"); }
QString XrayConfigModel::xPaddingKeyDefault() const { return QStringLiteral("x_padding"); }
QString XrayConfigModel::xPaddingHeaderDefault() const { return QStringLiteral("X-Padding"); }
QString XrayConfigModel::xPaddingBytesMinDefault() const { return QStringLiteral("1"); }
QString XrayConfigModel::xPaddingBytesMaxDefault() const { return QStringLiteral("256"); }

// An empty or blank host passes, so leaving the field out is not reported as an error.
bool XrayConfigModel::isValidHost(const QString &host) const
{
    const QString trimmed = host.trimmed();
    return trimmed.isEmpty() || hostchecks::isValidXrayHost(trimmed);
}

bool XrayConfigModel::isValidSni(const QString &sni) const
{
    QString trimmed = sni.trimmed();
    if (trimmed.isEmpty())
        return true;
    // Drops one leading wildcard label before the host check: "*.example.com" is checked as
    // "example.com", while "*.*.example.com" still has a "*." left.
    if (trimmed.startsWith(QLatin1String("*.")))
        trimmed.remove(0, 2);
    return hostchecks::isValidXrayHost(trimmed);
}

bool XrayConfigModel::isValidPath(const QString &path) const
{
    // "/api" and an empty path pass, "api" does not; nothing after the first slash is examined.
    const QString trimmed = path.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/'));
}

QStringList XrayConfigModel::validationErrors() const
{
    const S &server = m_current.serverConfig;
    QStringList errors;
    // An empty port is not reported. Otherwise the whole text must be a decimal number: "443"
    // passes, "0" and "70000" are out of range, and "0x1BB" fails to parse in base 10.
    if (!server.port.isEmpty()) {
        bool isNumber = false;
        const int port = server.port.toInt(&isNumber, 10);
        if (!isNumber || port < 1 || port > 65535)
            errors << message(QT_TRANSLATE_NOOP("XrayConfigModel", "Port must be in the range of 1 to 65535"));
    }
    // The SNI is checked only for tls and reality; with "none" a bad value stays unreported.
    if ((server.security == QLatin1String("tls") || server.security == QLatin1String("reality"))
        && !isValidSni(server.sni))
        errors << message(QT_TRANSLATE_NOOP("XrayConfigModel", "SNI: enter a valid IP address or domain name"));
    // Host and path matter only for xhttp, so leftovers in these fields do not raise errors under
    // raw or mkcp.
    if (server.transport == QLatin1String("xhttp")) {
        if (!isValidHost(server.xhttp.host))
            errors << message(QT_TRANSLATE_NOOP("XrayConfigModel", "Host: enter a valid IP address or domain name"));
        if (!isValidPath(server.xhttp.path))
            errors << message(QT_TRANSLATE_NOOP("XrayConfigModel", "Path must start with \"/\""));
    }
    return errors;
}

} // namespace corvel
