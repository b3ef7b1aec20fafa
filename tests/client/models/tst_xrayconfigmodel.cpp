/*
 * Tests the Xray settings model from its raw role numbers up to the stream settings built from its
 * result. The model holds the settings as loaded and as edited: updateModel() sets both, while
 * role edits, resetToDefaults() and applyServerConfig() touch the edited side, and the unsaved
 * state is the difference between them. A signal marks the moments when that state flips. Once the
 * edited settings differ, the configuration handed out has no client part. The later tests cover
 * the input checks and whether the offered choices come out in words Xray understands.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include "client/config/configurators/xraystreamsettings.h"
#include "client/models/xrayconfigmodel.h"
#include "common/model/camouflagehost.h"

using namespace corvel;

namespace {

// Plain numbers instead of the model's own names, so a role that moves breaks the tests.
// Qt::UserRole is 256, which makes this the first role after it.
constexpr int kSite = 257;
constexpr int kPort = 258;
constexpr int kTransport = 259;
constexpr int kSecurity = 260;
constexpr int kFlow = 261;
constexpr int kFingerprint = 262;
constexpr int kSni = 263;
constexpr int kXhttpHost = 266;
constexpr int kXhttpPath = 267;
constexpr int kMkcpTti = 285;

const QString kCamouflageHost = QString::fromLatin1(kDefaultCamouflageHost);

// A configuration as a server that the user set up holds it, with a client part.
XrayProtocolConfig loadedConfig(const QString &port = QString(), bool thirdParty = false)
{
    // An empty port is the default here, so a plain call also exercises the filling of empty
    // fields.
    XrayProtocolConfig config;
    config.serverConfig.port = port;
    config.serverConfig.isThirdPartyConfig = thirdParty;
    XrayClientConfig client;
    // An empty JSON object: a client part that exists but holds no settings.
    client.nativeConfig = QStringLiteral("{}");
    client.clientId = QStringLiteral("client-1");
    config.setClientConfig(client);
    return config;
}

QVariant roleValue(const XrayConfigModel &model, int role)
{
    return model.data(model.index(0), role);
}

// Returns just what setData() says. Signals are watched separately by the tests that need them.
bool setRole(XrayConfigModel &model, int role, const QVariant &value)
{
    return model.setData(model.index(0), value, role);
}

} // namespace

class TestXrayConfigModel : public QObject
{
    Q_OBJECT

private slots:
    void oneRowBeforeAnyLoad()
    {
        XrayConfigModel model;
        QCOMPARE(model.rowCount(), 1);
        // Passing a parent does not change the count.
        QCOMPARE(model.rowCount(model.index(0)), 1);
        QVERIFY(!model.data(model.index(1), kPort).isValid());
        // 256 and 310 are the direct neighbours of the valid range 257 to 309.
        QVERIFY(!roleValue(model, 256).isValid());
        QVERIFY(!roleValue(model, 310).isValid());
        // Without a load the port is still empty, while the XHTTP mode, the XHTTP host and the
        // congestion switch already have values.
        QCOMPARE(roleValue(model, kPort).toString(), QString());
        QCOMPARE(roleValue(model, 265).toString(), u"Auto"_qs);
        QCOMPARE(roleValue(model, kXhttpHost).toString(), kCamouflageHost);
        QCOMPARE(roleValue(model, 290).toBool(), true);
        // Neither the missing row nor the unknown role takes a value, and the refused writes leave
        // no unsaved change behind.
        QVERIFY(!model.setData(model.index(1), u"1"_qs, kPort));
        QVERIFY(!setRole(model, 310, u"1"_qs));
        QVERIFY(!model.hasUnsavedChanges());
    }

    void roleNamesAreTheFiftyThreeFields()
    {
        XrayConfigModel model;
        const QHash<int, QByteArray> names = model.roleNames();
        // 309 - 257 + 1 = 53, so the names cover the range without a gap.
        QCOMPARE(names.size(), 53);
        QCOMPARE(names.value(257), "site");
        QCOMPARE(names.value(269), "xhttpDisableGrpc");
        QCOMPARE(names.value(284), "xhttpScStreamUpServerSecsMax");
        QCOMPARE(names.value(290), "mkcpCongestion");
        QCOMPARE(names.value(293), "xPaddingObfsMode");
        QCOMPARE(names.value(309), "xmuxHKeepAlivePeriod");
        // Even with nothing loaded, each role must give a valid value. The message carries the
        // role number, since the loop would not show which one failed.
        for (int role = 257; role <= 309; ++role)
            QVERIFY2(roleValue(model, role).isValid(), qPrintable(QString::number(role)));
    }

    void everyRoleWritesItsOwnField()
    {
        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, XrayProtocolConfig());
        // The roles that hold a switch. A new switch role has to be added here, or the loop below
        // writes text to it.
        const QList<int> boolRoles = { 269, 270, 290, 293, 298 };
        for (int role = 257; role <= 309; ++role) {
            // Switches get the opposite of what they show, so a write that does nothing is
            // noticed. The others get a text naming their role, such as "v257".
            const QVariant value = boolRoles.contains(role) ? QVariant(!roleValue(model, role).toBool())
                                                            : QVariant(QStringLiteral("v%1").arg(role));
            QVERIFY(setRole(model, role, value));
            QCOMPARE(roleValue(model, role), value);
        }
        // No two roles share a field: every value written is still there.
        for (int role = 257; role <= 309; ++role) {
            // Switches are left out: a true or false cannot tell which role wrote it.
            if (!boolRoles.contains(role))
                QCOMPARE(roleValue(model, role).toString(), QStringLiteral("v%1").arg(role));
        }
        // Goes past the roles to the struct, in two nested parts, to show that the values reach
        // the configuration handed out.
        QCOMPARE(model.getProtocolConfig().serverConfig.xhttp.xmux.hKeepAlivePeriod, u"v309"_qs);
        QCOMPARE(model.getProtocolConfig().serverConfig.mkcp.tti, u"v285"_qs);
    }

    void methodsInTheirOrder()
    {
        // Starting at methodOffset() leaves out what QObject and the item model classes bring
        // along.
        const QMetaObject &meta = XrayConfigModel::staticMetaObject;
        QStringList names;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            names << QString::fromLatin1(meta.method(i).name());
        // The order counts as much as the names. Qt's moc lists signals first, which puts the
        // change signal at the top, and it adds a further entry of the same name for a method with
        // a default argument. A new invokable method has to be entered here at its place.
        const QStringList expected = {
            "hasUnsavedChangesChanged", "updateModel", "getProtocolConfig", "isServerSettingsEqual",
            "hasUnsavedChanges", "resetToDefaults", "applyServerConfig",
            "flowOptions", "securityOptions", "transportOptions", "fingerprintOptions", "alpnOptions",
            "xhttpModeOptions", "xhttpUplinkMethodOptions", "xhttpSessionPlacementOptions",
            "xhttpSeqPlacementOptions", "xhttpUplinkDataPlacementOptions", "xPaddingPlacementOptions",
            "xPaddingMethodOptions",
            "mkcpDefaultTti", "mkcpDefaultUplinkCapacity", "mkcpDefaultDownlinkCapacity",
            "mkcpDefaultReadBufferSize", "mkcpDefaultWriteBufferSize", "portDefault", "sniDefault",
            "xhttpHostDefault", "xhttpUplinkChunkSizeDefault", "scMaxEachPostBytesMinDefault",
            "scMaxEachPostBytesMaxDefault", "scMinPostsIntervalMsMinDefault", "scMinPostsIntervalMsMaxDefault",
            "scStreamUpServerSecsMinDefault", "scStreamUpServerSecsMaxDefault", "xPaddingKeyDefault",
            "xPaddingHeaderDefault", "xPaddingBytesMinDefault", "xPaddingBytesMaxDefault",
            "isValidHost", "isValidSni", "isValidPath", "validationErrors",
        };
        QCOMPARE(names, expected);
    }

    void loadFillsEmptyFieldsWithoutFlow()
    {
        XrayConfigModel model;
        // Created before the load, because the count of zero further down is about the load
        // itself.
        QSignalSpy flips(&model, &XrayConfigModel::hasUnsavedChangesChanged);
        model.updateModel(DockerContainer::Xray, loadedConfig());
        QCOMPARE(roleValue(model, kPort).toString(), u"443"_qs);
        QCOMPARE(roleValue(model, kSite).toString(), kCamouflageHost);
        QCOMPARE(roleValue(model, kTransport).toString(), u"raw"_qs);
        QCOMPARE(roleValue(model, kSecurity).toString(), u"reality"_qs);
        // Flow is the one field here that stays empty. An empty flow is a valid choice, the first
        // in flowOptions(), so the load does not fill it.
        QCOMPARE(roleValue(model, kFlow).toString(), QString());
        QCOMPARE(roleValue(model, kFingerprint).toString(), u"chrome"_qs);
        QCOMPARE(roleValue(model, kSni).toString(), kCamouflageHost);
        QCOMPARE(roleValue(model, 264).toString(), u"h2"_qs);
        // The transport protocol is a field apart from the transport: "tcp" here, next to "raw"
        // above.
        QCOMPARE(model.getProtocolConfig().serverConfig.transportProto, u"tcp"_qs);
        // The filled values belong to the loaded state too, so filling is not an unsaved change
        // and sends no signal.
        QVERIFY(!model.hasUnsavedChanges());
        QVERIFY(model.isServerSettingsEqual());
        QCOMPARE(flips.count(), 0);
        QVERIFY(model.getProtocolConfig().hasClientConfig());
    }

    void foreignConfigurationKeepsItsEmptyFields()
    {
        XrayConfigModel model;
        // The same empty port as in the test before, but marked as third-party: now the load
        // leaves the empty fields empty.
        model.updateModel(DockerContainer::Xray, loadedConfig(QString(), true));
        QCOMPARE(roleValue(model, kPort).toString(), QString());
        QCOMPARE(roleValue(model, kSecurity).toString(), QString());
        QCOMPARE(roleValue(model, kSni).toString(), QString());
        QVERIFY(!model.hasUnsavedChanges());
    }

    void userAgentFingerprintIsReplacedOnlyByTheFill()
    {
        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
        const QString userAgent = u"Mozilla/5.0 (X11)"_qs;
        // An edit stores the text as given, with no check against the offered fingerprints.
        QVERIFY(setRole(model, kFingerprint, userAgent));
        QCOMPARE(roleValue(model, kFingerprint).toString(), userAgent);
        QCOMPARE(model.getProtocolConfig().serverConfig.fingerprint, userAgent);

        // Goes through a full round: the user agent is handed out, loaded again and then replaced
        // by "chrome".
        XrayProtocolConfig stored = model.getProtocolConfig();
        model.updateModel(DockerContainer::Xray, stored);
        QCOMPARE(roleValue(model, kFingerprint).toString(), u"chrome"_qs);

        QVERIFY(setRole(model, kFingerprint, userAgent));
        // A reset replaces it as well, without a load in between.
        model.resetToDefaults();
        QCOMPARE(roleValue(model, kFingerprint).toString(), u"chrome"_qs);
    }

    void editedServerSettingsDropTheClientPartForGood()
    {
        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
        QVERIFY(model.getProtocolConfig().hasClientConfig());
        QVERIFY(setRole(model, kPort, u"8443"_qs));
        // With the port changed, the configuration is handed out without the client part.
        QVERIFY(!model.getProtocolConfig().hasClientConfig());
        // Going back to the loaded port makes the settings equal again, but the client part does
        // not return.
        QVERIFY(setRole(model, kPort, u"443"_qs));
        QVERIFY(!model.hasUnsavedChanges());
        QVERIFY(!model.getProtocolConfig().hasClientConfig());
    }

    void unsavedChangesSignalFiresOnFlipsOnly()
    {
        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
        QSignalSpy flips(&model, &XrayConfigModel::hasUnsavedChangesChanged);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        QVERIFY(setRole(model, kPort, u"443"_qs)); // equal value: stored and reported, no flip
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(2).value<QList<int>>(), QList<int>{ kPort });
        QCOMPARE(flips.count(), 0);

        // From equal to different: first flip.
        QVERIFY(setRole(model, kPort, u"1"_qs));
        QCOMPARE(flips.count(), 1);
        QVERIFY(model.hasUnsavedChanges());
        // Both 1 and 2 differ from the loaded 443, so the state stays unsaved and no signal
        // follows.
        QVERIFY(setRole(model, kPort, u"2"_qs));
        QCOMPARE(flips.count(), 1);
        // Back at the loaded value: second flip, now to no unsaved changes.
        QVERIFY(setRole(model, kPort, u"443"_qs));
        QCOMPARE(flips.count(), 2);
        QVERIFY(!model.hasUnsavedChanges());

        // A field outside the compared settings never flips it.
        XrayServerConfig thirdParty = model.getProtocolConfig().serverConfig;
        thirdParty.isThirdPartyConfig = true;
        // Everything but the third-party mark equals the loaded settings, so the count stays at 2.
        model.applyServerConfig(thirdParty);
        QCOMPARE(flips.count(), 2);

        // A load after changes makes both equal again and says so.
        QVERIFY(setRole(model, kMkcpTti, u"10"_qs));
        QCOMPARE(flips.count(), 3);
        model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
        QCOMPARE(flips.count(), 4);
        QVERIFY(!model.hasUnsavedChanges());
    }

    void resetGivesTheDefaults()
    {
        XrayConfigModel model;
        // Starts from values unlike the defaults, so that the reset has something to undo in the
        // port, the mKCP and padding fields and the flow.
        XrayProtocolConfig config = loadedConfig(u"8443"_qs);
        config.serverConfig.mkcp.tti = u"77"_qs;
        config.serverConfig.xhttp.xPadding.bytesMin = u"9"_qs;
        config.serverConfig.flow = QString();
        model.updateModel(DockerContainer::Xray, config);
        // Both spies come after the load, so they count the reset alone.
        QSignalSpy flips(&model, &XrayConfigModel::hasUnsavedChangesChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.resetToDefaults();
        const XrayServerConfig server = model.getProtocolConfig().serverConfig;
        QCOMPARE(server.port, u"443"_qs);
        QCOMPARE(server.transportProto, u"tcp"_qs);
        QCOMPARE(server.site, kCamouflageHost);
        QCOMPARE(server.sni, kCamouflageHost);
        QCOMPARE(server.xhttp.host, kCamouflageHost);
        QCOMPARE(server.transport, u"raw"_qs);
        QCOMPARE(server.security, u"reality"_qs);
        // A reset sets the flow, unlike a load, which leaves an empty one as it is.
        QCOMPARE(server.flow, u"xtls-rprx-vision"_qs);
        QCOMPARE(server.fingerprint, u"chrome"_qs);
        QCOMPARE(server.alpn, u"h2"_qs);
        // These fields are cleared, not filled with their suggested values. The suggestion comes
        // from a method of its own: mkcpDefaultTti() gives 50 while the field stays empty.
        QCOMPARE(server.mkcp.tti, QString());
        QCOMPARE(server.mkcp.uplinkCapacity, QString());
        QCOMPARE(server.mkcp.writeBufferSize, QString());
        QVERIFY(server.mkcp.congestion);
        QCOMPARE(server.xhttp.xPadding.bytesMin, QString());
        QCOMPARE(server.xhttp.xPadding.placement, u"Cookie"_qs);
        // Other numeric fields do get a written default, here "0" and for the interval below
        // "800".
        QCOMPARE(server.xhttp.xmux.maxConcurrencyMin, u"0"_qs);
        QCOMPARE(server.xhttp.scMinPostsIntervalMsMax, u"800"_qs);
        QCOMPARE(model.mkcpDefaultTti(), u"50"_qs);
        QCOMPARE(resets.count(), 1);
        // The loaded port was 8443 and is now 443, so the state flips once, although many fields
        // changed.
        QCOMPARE(flips.count(), 1);
        // A reset is an edit: it does not change the loaded side, and it costs the client part
        // like any other change.
        QVERIFY(model.hasUnsavedChanges());
        QVERIFY(!model.getProtocolConfig().hasClientConfig());
    }

    void appliedSettingsShowAsUnsaved()
    {
        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
        QSignalSpy flips(&model, &XrayConfigModel::hasUnsavedChangesChanged);
        // Sets just two fields and leaves the rest as the struct creates them.
        XrayServerConfig snapshot;
        snapshot.port = u"9443"_qs;
        snapshot.transport = u"xhttp"_qs;
        // Replaces the edited settings but not the loaded ones. With updateModel() the same values
        // would have become the new loaded state, with nothing unsaved.
        model.applyServerConfig(snapshot);
        QVERIFY(model.hasUnsavedChanges());
        QCOMPARE(flips.count(), 1);
        QCOMPARE(roleValue(model, kPort).toString(), u"9443"_qs);
        QVERIFY(!model.getProtocolConfig().hasClientConfig());
    }

    void serverSettingsAreDerivedFromTheClientDocument()
    {
        // A minimal client document with the three values the test looks for: the port in the
        // vnext entry, the security in the stream settings and the server name in the TLS
        // settings.
        const QJsonObject outbound{
            { "protocol", "vless" },
            { "settings", QJsonObject{ { "vnext", QJsonArray{ QJsonObject{
                              { "address", "203.0.113.9" }, { "port", 7443 },
                              { "users", QJsonArray{ QJsonObject{ { "id", "u" }, { "flow", "xtls-rprx-vision" } } } } } } } } },
            { "streamSettings", QJsonObject{ { "network", "tcp" }, { "security", "tls" },
                                             { "tlsSettings", QJsonObject{ { "serverName", "front.example.org" } } } } },
        };
        XrayProtocolConfig config;
        XrayClientConfig client;
        client.nativeConfig = QString::fromUtf8(
            QJsonDocument(QJsonObject{ { "outbounds", QJsonArray{ outbound } } }).toJson(QJsonDocument::Compact));
        config.setClientConfig(client);
        // Asks the load to take the server settings from the client document; serverConfig itself
        // is left untouched here.
        config.serverSettingsFromClient = true;

        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, config);
        // 7443 comes from the document. The fill for an empty port would have given 443.
        QCOMPARE(roleValue(model, kPort).toString(), u"7443"_qs);
        QCOMPARE(roleValue(model, kSecurity).toString(), u"tls"_qs);
        QCOMPARE(roleValue(model, kSni).toString(), u"front.example.org"_qs);
        // Derived settings become the loaded state, like filled ones.
        QVERIFY(!model.hasUnsavedChanges());
    }

    void validationErrors_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("sni");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("xhttpHost");
        QTest::addColumn<QString>("xhttpPath");
        QTest::addColumn<QStringList>("errors");

        // The full texts are compared, so a changed wording has to be changed here too.
        const QString port = u"Port must be in the range of 1 to 65535"_qs;
        const QString sni = u"SNI: enter a valid IP address or domain name"_qs;
        const QString host = u"Host: enter a valid IP address or domain name"_qs;
        const QString path = u"Path must start with \"/\""_qs;
        // The list follows a fixed order: port, SNI, host, path. The row "all four" shows it in
        // full.
        QTest::newRow("port and sni, in order") << "0" << "reality" << "bad host" << "raw" << "" << "" << QStringList{ port, sni };
        QTest::newRow("only the path") << "443" << "none" << "" << "xhttp" << "" << "x" << QStringList{ path };
        // The security value is matched by its exact case, so "TLS" does not count as tls and the
        // SNI is not looked at.
        QTest::newRow("upper-case TLS skips the sni") << "443" << "TLS" << "bad host" << "raw" << "" << "" << QStringList{};
        QTest::newRow("tls checks the sni") << "443" << "tls" << "bad host" << "raw" << "" << "" << QStringList{ sni };
        QTest::newRow("none skips the sni") << "443" << "none" << "bad host" << "raw" << "" << "" << QStringList{};
        // A leading wildcard is accepted for the SNI; hostChecks_data() shows that a plain host
        // may not have one.
        QTest::newRow("wildcard sni") << "443" << "tls" << "*.a.bc" << "raw" << "" << "" << QStringList{};
        // The first number above the range; 65535 and 1 below are its two accepted ends.
        QTest::newRow("port 65536") << "65536" << "none" << "" << "raw" << "" << "" << QStringList{ port };
        QTest::newRow("port abc") << "abc" << "none" << "" << "raw" << "" << "" << QStringList{ port };
        QTest::newRow("port -1") << "-1" << "none" << "" << "raw" << "" << "" << QStringList{ port };
        QTest::newRow("port 65535") << "65535" << "none" << "" << "raw" << "" << "" << QStringList{};
        QTest::newRow("port 1") << "1" << "none" << "" << "raw" << "" << "" << QStringList{};
        // An empty port is no error, in contrast to "0" or "abc".
        QTest::newRow("empty port") << "" << "none" << "" << "raw" << "" << "" << QStringList{};
        QTest::newRow("xhttp host") << "443" << "none" << "" << "xhttp" << "a b" << "/p" << QStringList{ host };
        QTest::newRow("xhttp host and path") << "443" << "none" << "" << "xhttp" << "12345" << "p" << QStringList{ host, path };
        // Host and path are both wrong here, but they are checked for the xhttp transport and not
        // for raw.
        QTest::newRow("raw ignores xhttp") << "443" << "none" << "" << "raw" << "a b" << "p" << QStringList{};
        QTest::newRow("all four") << "0" << "reality" << "x" << "xhttp" << "x" << "x" << QStringList{ port, sni, host, path };
        // Blanks around the path are cut before the first character is tested.
        QTest::newRow("path trimmed") << "443" << "none" << "" << "xhttp" << "" << "  /p" << QStringList{};
    }

    void validationErrors()
    {
        QFETCH(QString, port);
        QFETCH(QString, security);
        QFETCH(QString, sni);
        QFETCH(QString, transport);
        QFETCH(QString, xhttpHost);
        QFETCH(QString, xhttpPath);
        QFETCH(QStringList, errors);

        // Not loaded, so no filling gets in the way and the empty texts of the rows really reach
        // the check.
        XrayConfigModel model;
        QVERIFY(setRole(model, kPort, port));
        QVERIFY(setRole(model, kSecurity, security));
        QVERIFY(setRole(model, kSni, sni));
        QVERIFY(setRole(model, kTransport, transport));
        QVERIFY(setRole(model, kXhttpHost, xhttpHost));
        QVERIFY(setRole(model, kXhttpPath, xhttpPath));
        QCOMPARE(model.validationErrors(), errors);
    }

    void hostChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("sni");

        QTest::newRow("empty") << "" << true << true;
        // Blanks alone count as empty, and empty input is accepted by both checks.
        QTest::newRow("blank") << "   " << true << true;
        // The one row where the two checks disagree.
        QTest::newRow("wildcard") << "*.a.bc" << false << true;
        // Digits alone are neither an address nor a domain name.
        QTest::newRow("digits") << "12345" << false << false;
        QTest::newRow("ipv6 loopback") << "::1" << true << true;
        QTest::newRow("short ipv4") << "10.1" << false << false;
        QTest::newRow("ipv4") << "10.0.0.1" << true << true;
        // A failed IPv4 address does not pass as a domain name instead.
        QTest::newRow("ipv4 out of range") << "10.0.0.256" << false << false;
        QTest::newRow("upper-case domain") << "WWW.Example.COM" << true << true;
        QTest::newRow("trimmed domain") << "  example.org " << true << true;
        // A name needs at least one dot.
        QTest::newRow("single label") << "localhost" << false << false;
        QTest::newRow("blank inside") << "bad host" << false << false;
        // Three labels of 62 characters with their dots make 3 * 63 = 189. Each label stays under
        // the DNS limit of 63, so the total length decides the two rows below.
        const QString labels = QString(62, u'a') + u"."_qs + QString(62, u'b') + u"."_qs + QString(62, u'c') + u"."_qs;
        // 189 + 60 + 4 = 253, the longest name allowed; one more "d" gives 254 and is refused.
        QTest::newRow("253 characters") << labels + QString(60, u'd') + u".com"_qs << true << true;
        QTest::newRow("254 characters") << labels + QString(61, u'd') + u".com"_qs << false << false;
        QTest::newRow("64 KiB") << QString(65536, u'a') << false << false;
        // QString::fromUtf8() puts replacement characters in place of the bad bytes, and those are
        // not valid in a name.
        QTest::newRow("invalid utf-8") << QString::fromUtf8("\xff\xfe.example.com") << false << false;
        // Half of a surrogate pair, which is no character on its own. QString can hold it, so the
        // check has to cope with it.
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + u".example.com"_qs << false << false;
    }

    void hostChecks()
    {
        QFETCH(QString, text);
        QFETCH(bool, host);
        QFETCH(bool, sni);
        XrayConfigModel model;
        QCOMPARE(model.isValidHost(text), host);
        QCOMPARE(model.isValidSni(text), sni);
    }

    void pathCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("slash") << "/" << true;
        QTest::newRow("trimmed") << " /a " << true;
        QTest::newRow("relative") << "a/b" << false;
        // 1 + 65535 = 65536 characters: a path of this size is not refused for its length.
        QTest::newRow("64 KiB") << u"/"_qs + QString(65535, u'a') << true;
    }

    void pathCheck()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        // A temporary model is enough, since the check needs nothing loaded.
        QCOMPARE(XrayConfigModel().isValidPath(path), valid);
    }

    void optionListsAndSuggestions()
    {
        XrayConfigModel model;
        // The empty entry is the choice of no flow.
        QCOMPARE(model.flowOptions(), (QStringList{ "", "xtls-rprx-vision", "xtls-rprx-vision-udp443" }));
        QCOMPARE(model.securityOptions(), (QStringList{ "none", "tls", "reality" }));
        QCOMPARE(model.transportOptions(), (QStringList{ "raw", "xhttp", "mkcp" }));
        QCOMPARE(model.fingerprintOptions().size(), 9);
        // Both placements offer the same list, so a choice added for one has to appear in the
        // other.
        QCOMPARE(model.xhttpSeqPlacementOptions(), model.xhttpSessionPlacementOptions());
        QCOMPARE(model.xPaddingPlacementOptions().last(), u"Query in header"_qs);
        // Suggestions come from a model that was never loaded, so they do not depend on its
        // current values.
        QCOMPARE(model.sniDefault(), kCamouflageHost);
        QCOMPARE(model.xhttpHostDefault(), kCamouflageHost);
        QCOMPARE(model.portDefault(), u"443"_qs);
        QCOMPARE(model.xPaddingBytesMaxDefault(), u"256"_qs);
        QCOMPARE(model.scMinPostsIntervalMsMaxDefault(), u"800"_qs);
    }

    // Every choice the page offers reaches the client document in the
    // spelling Xray itself reads.
    void optionsReachTheDocumentInXraySpelling_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("xraySpellings");

        // Needed here just for its option lists, so that a newly offered choice gets a test row by
        // itself.
        XrayConfigModel model;
        const QStringList modes = { "auto", "packet-up", "stream-up", "stream-one" };
        const QStringList placements = { "path", "header", "cookie", "query" };
        const QStringList dataPlacements = { "body", "auto", "header", "cookie" };
        const QStringList paddingPlacements = { "cookie", "header", "query", "queryInHeader" };
        const QStringList methods = { "repeat-x", "tokenish" };
        const QStringList httpMethods = { "POST", "PUT", "PATCH" };
        // Adds one row per offered option, all with the same list of accepted spellings. The row
        // name joins key and option, which shows the failing choice at once.
        const auto rows = [](int role, const QStringList &options, const char *key, const QStringList &spellings) {
            for (const QString &option : options)
                QTest::addRow("%s %s", key, qPrintable(option)) << role << option << QString::fromLatin1(key) << spellings;
        };
        // Role and key have to belong together: the test writes the role and then reads the key
        // from the built settings.
        rows(265, model.xhttpModeOptions(), "mode", modes);
        rows(268, model.xhttpUplinkMethodOptions(), "uplinkHTTPMethod", httpMethods);
        rows(271, model.xhttpSessionPlacementOptions(), "sessionIDPlacement", placements);
        rows(273, model.xhttpSeqPlacementOptions(), "seqPlacement", placements);
        rows(275, model.xhttpUplinkDataPlacementOptions(), "uplinkDataPlacement", dataPlacements);
        rows(296, model.xPaddingPlacementOptions(), "xPaddingPlacement", paddingPlacements);
        rows(297, model.xPaddingMethodOptions(), "xPaddingMethod", methods);
    }

    void optionsReachTheDocumentInXraySpelling()
    {
        QFETCH(int, role);
        QFETCH(QString, option);
        QFETCH(QString, key);
        QFETCH(QStringList, xraySpellings);

        XrayConfigModel model;
        model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
        // The options tested here are read from the XHTTP settings, so the transport is switched
        // to xhttp first.
        QVERIFY(setRole(model, kTransport, u"xhttp"_qs));
        QVERIFY(setRole(model, role, option));
        // Takes the path of a real configuration: the edited server settings go from the model
        // into the stream settings builder.
        const QJsonObject stream = xray_stream::buildStreamSettings(model.getProtocolConfig().serverConfig);
        QCOMPARE(stream.value(u"network"_qs).toString(), u"xhttp"_qs);
        const QJsonObject xhttp = stream.value(u"xhttpSettings"_qs).toObject();
        // A placement may be left out ("None", or one the written mode does
        // not take); what is written must be Xray's own word.
        if (xhttp.contains(key))
            QVERIFY2(xraySpellings.contains(xhttp.value(key).toString()), qPrintable(xhttp.value(key).toString()));
        else
            QVERIFY2(option == u"None"_qs || key == u"uplinkDataPlacement"_qs, qPrintable(option));
    }

    void transportAndSecurityOptionsReachTheDocument()
    {
        XrayConfigModel model;
        // Three transports and three security values give nine combinations, taken from the
        // model's own lists.
        for (const QString &transport : model.transportOptions()) {
            for (const QString &security : model.securityOptions()) {
                // A load in each round, so that the edits of one pair do not carry over into the
                // next.
                model.updateModel(DockerContainer::Xray, loadedConfig(u"443"_qs));
                QVERIFY(setRole(model, kTransport, transport));
                QVERIFY(setRole(model, kSecurity, security));
                const QJsonObject stream = xray_stream::buildStreamSettings(model.getProtocolConfig().serverConfig);
                // More than one name is accepted for a transport, such as "kcp" and "mkcp",
                // because the written name may differ from the offered one.
                QVERIFY((QStringList{ "raw", "tcp", "xhttp", "kcp", "mkcp" }).contains(stream.value(u"network"_qs).toString()));
                // For security the document has to use one of the offered words itself.
                QVERIFY(model.securityOptions().contains(stream.value(u"security"_qs).toString()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestXrayConfigModel)

#include "tst_xrayconfigmodel.moc"
