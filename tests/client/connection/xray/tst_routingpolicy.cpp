/*
 * Checks how Xray routing rules are verified by digest, read, and merged into a client
 * configuration, and which interface and server data the smart underlay accepts. The builders
 * return a bool and change the configuration in place, so a refusal is also checked for leaving it
 * as it was. Inputs are the shipped rules, short rule texts written in the rows, and
 * configurations from the fixtures. Accepted results are compared with golden files, and an
 * installed v2ray later loads reduced copies of the same files. The tests that write or compare
 * golden files therefore stand before the one that runs v2ray.
 */
#include "client/connection/xray/routingpolicy.h"
#include "client/connection/xray/smartunderlaycontext.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/sourcepath.h"
#include "xrayfixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

QByteArray shippedRules()
{
    QFile file(sourceFilePath(QStringLiteral("client/connection/xray/ky-routing-rules.json")));
    // QVERIFY returns without a value and does not fit a function that returns one, so qFatal ends
    // the whole run instead of letting it go on with empty rules.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the shipped rules file is missing");
    return file.readAll();
}

QByteArray digestOf(const QByteArray &bytes)
{
    // SHA-256 as lower-case hex, the form shippedRoutingRulesDigest uses as well; the tests
    // compare the two and pass either one to the builders.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A context that passes isValid: the two interfaces differ in name, index and address, and the
// server has an address outside the refused ranges. Tests change one field of it, so a refusal can
// only come from that field.
SmartUnderlayContext validContext()
{
    SmartUnderlayContext context;
    context.tapInterfaceName = QStringLiteral("KestrelYard TAP");
    context.physicalInterfaceName = QStringLiteral("Ethernet 2");
    context.tapInterfaceIndex = 17;
    context.physicalInterfaceIndex = 4;
    context.tapAddress = QStringLiteral("10.8.0.6");
    context.physicalAddress = QStringLiteral("192.168.1.20");
    context.serverAddress = QStringLiteral("198.51.100.10");
    context.serverPort = 1194;
    return context;
}

QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Debian's v2ray predates REALITY, the Vision flow and QUIC sniffing: the
// copy it checks leaves those out and keeps everything else.
QJsonObject withoutNewerFeatures(QJsonObject config)
{
    // toArray and toObject return copies, so a change has to be put back level by level: sniffing
    // into its inbound, the inbound into the array, the array into the configuration. A missing
    // step would lose the edit silently.
    QJsonArray inbounds = config.value("inbounds").toArray();
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        QJsonObject inbound = inbounds.at(i).toObject();
        QJsonObject sniffing = inbound.value("sniffing").toObject();
        QJsonArray overrides = sniffing.value("destOverride").toArray();
        // The entry is dropped by position, not by name, so the golden files must keep the QUIC
        // override last in destOverride.
        overrides.removeLast();
        sniffing.insert("destOverride", overrides);
        inbound.insert("sniffing", sniffing);
        inbounds.replace(i, inbound);
    }
    config.insert("inbounds", inbounds);
    QJsonArray outbounds = config.value("outbounds").toArray();
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        QJsonObject outbound = outbounds.at(i).toObject();
        // Other outbounds pass through unchanged. In the underlay result the ky-proxy outbound is
        // a freedom one, so it is skipped here too.
        if (outbound.value("protocol") != QJsonValue("vless"))
            continue;
        // The replacements work on the compact text, which has no blanks between tokens. The flow
        // pattern includes the comma after it, so another key must follow "flow" in its object. If
        // a pattern does not match, nothing is replaced and the newer feature stays in the copy.
        outbound = QJsonDocument::fromJson(QJsonDocument(outbound).toJson(QJsonDocument::Compact)
                                               .replace(R"("flow":"xtls-rprx-vision",)", "")
                                               .replace(R"("security":"reality")", R"("security":"none")"))
                       .object();
        QJsonObject stream = outbound.value("streamSettings").toObject();
        // With security now "none" these settings have no use, and the v2ray test demands that the
        // word "reality" is gone from the copy.
        stream.remove("realitySettings");
        outbound.insert("streamSettings", stream);
        outbounds.replace(i, outbound);
    }
    config.insert("outbounds", outbounds);
    return config;
}

// Golden results are compared byte for byte in their compact form.
void compareWithGolden(const QJsonObject &result, const QString &name)
{
    const QString path = sourceFilePath(QStringLiteral("tests/client/connection/xray/data/") + name);
    // QJsonObject keeps its keys sorted, so the order in which a builder inserts them does not
    // change these bytes. The order of array elements does.
    const QByteArray actual = QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n';
    // With the variable set, even to an empty value, the golden file is overwritten first and the
    // comparison below then checks the result against itself. The block also closes the file,
    // which flushes it before it is read again.
    if (qEnvironmentVariableIsSet("KY_WRITE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(actual);
    }
    QFile file(path);
    // A failure returns only from this helper, and the calling slot would run on although it is
    // marked as failed. Both callers therefore have this call as their last statement.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(actual, file.readAll());
}

} // namespace

class TestRoutingPolicy : public QObject
{
    Q_OBJECT

private slots:
    void contextValidity_data()
    {
        // Names the member of validContext to overwrite; an empty name leaves the context as it
        // is.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("valid");

        QTest::newRow("as given") << QString() << QVariant() << true;
        // The physical interface has index 4 in validContext, so this value makes the two
        // interfaces the same.
        QTest::newRow("equal indexes") << "tapInterfaceIndex" << QVariant(4) << false;
        QTest::newRow("tap index 0") << "tapInterfaceIndex" << QVariant(0) << false;
        QTest::newRow("equal names") << "physicalInterfaceName" << QVariant("KestrelYard TAP") << false;
        QTest::newRow("empty name") << "tapInterfaceName" << QVariant(QString()) << false;
        // The longest name allowed has 256 characters; the next row is one over.
        QTest::newRow("name 256 chars") << "tapInterfaceName" << QVariant(QString(256, u'a')) << true;
        QTest::newRow("name 257 chars") << "tapInterfaceName" << QVariant(QString(257, u'a')) << false;
        QTest::newRow("control char in name") << "tapInterfaceName" << QVariant(QStringLiteral("TAP\x01")) << false;
        QTest::newRow("NUL in name") << "tapInterfaceName" << QVariant(QString(QStringLiteral("TAP")) + QChar(0))
                                     << false;
        QTest::newRow("equal addresses") << "physicalAddress" << QVariant("10.8.0.6") << false;
        QTest::newRow("leading zeros") << "tapAddress" << QVariant("10.8.0.06") << false;
        QTest::newRow("loopback address") << "physicalAddress" << QVariant("127.0.0.1") << false;
        QTest::newRow("broadcast address") << "physicalAddress" << QVariant("255.255.255.255") << false;
        QTest::newRow("IPv6 address") << "tapAddress" << QVariant("fe80::1") << false;
        QTest::newRow("server 10/8") << "serverAddress" << QVariant("10.1.2.3") << false;
        QTest::newRow("server 100.64/10") << "serverAddress" << QVariant("100.64.0.1") << false;
        QTest::newRow("server 192.168/16") << "serverAddress" << QVariant("192.168.1.1") << false;
        QTest::newRow("server 172.16/12") << "serverAddress" << QVariant("172.31.255.1") << false;
        QTest::newRow("server 172.32 is public") << "serverAddress" << QVariant("172.32.0.1") << true;
        QTest::newRow("server 169.254/16") << "serverAddress" << QVariant("169.254.3.4") << false;
        QTest::newRow("server 0/8") << "serverAddress" << QVariant("0.1.2.3") << false;
        QTest::newRow("server multicast") << "serverAddress" << QVariant("224.0.0.5") << false;
        QTest::newRow("server 240/4") << "serverAddress" << QVariant("240.0.0.1") << false;
        QTest::newRow("server host name") << "serverAddress" << QVariant("vpn.example.com") << false;
        QTest::newRow("port 0") << "serverPort" << QVariant(0u) << false;
        QTest::newRow("port 65536") << "serverPort" << QVariant(65536u) << false;
        QTest::newRow("port 65535") << "serverPort" << QVariant(65535u) << true;
    }

    void contextValidity()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, valid);
        SmartUnderlayContext context = validContext();
        // A new field needs its own branch here. Without one the context stays as given, and a row
        // expecting true would pass without testing anything.
        if (field == QLatin1String("tapInterfaceIndex"))
            context.tapInterfaceIndex = value.toInt();
        else if (field == QLatin1String("tapInterfaceName"))
            context.tapInterfaceName = value.toString();
        else if (field == QLatin1String("physicalInterfaceName"))
            context.physicalInterfaceName = value.toString();
        else if (field == QLatin1String("tapAddress"))
            context.tapAddress = value.toString();
        else if (field == QLatin1String("physicalAddress"))
            context.physicalAddress = value.toString();
        else if (field == QLatin1String("serverAddress"))
            context.serverAddress = value.toString();
        else if (field == QLatin1String("serverPort"))
            context.serverPort = value.toUInt();
        QCOMPARE(context.isValid(), valid);
        QVERIFY(!SmartUnderlayContext{}.isValid());
    }

    void shippedFileMatchesCompiledDigest()
    {
        // An edit of the rules file, even of white space alone, changes its digest, so the value
        // behind shippedRoutingRulesDigest has to change with it.
        QCOMPARE(digestOf(shippedRules()), shippedRoutingRulesDigest());
        QVERIFY(readRoutingPolicy(shippedRules(), QStringLiteral("smart")).has_value());
        QVERIFY(readRoutingPolicy(shippedRules(), QStringLiteral("global")).has_value());
    }

    void rulesFileSizeLimit()
    {
        // A valid document padded with white space up to the limit.
        QByteArray exact = R"({"schema":1,"policies":{"smart":{"routing":{}}}})";
        exact.append(QByteArray(kRoutingRulesMaxBytes - exact.size(), ' '));
        QCOMPARE(exact.size(), kRoutingRulesMaxBytes);
        QVERIFY(readRoutingPolicy(exact, QStringLiteral("smart"), digestOf(exact)).has_value());
        // One byte over the limit. It is passed with its own digest, so the refusal comes from the
        // size and not from a digest that does not match.
        const QByteArray over = exact + ' ';
        QVERIFY(!readRoutingPolicy(over, QStringLiteral("smart"), digestOf(over)).has_value());

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("rules.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(exact);
        // Closing flushes the buffered bytes, so that readRoutingRulesFile, which gets only the
        // path, sees the whole file.
        file.close();
        // value_or turns a refused read into an empty array, so a failure shows as a wrong size
        // instead of an access to an empty optional.
        QCOMPARE(readRoutingRulesFile(file.fileName()).value_or(QByteArray()).size(), kRoutingRulesMaxBytes);
        QVERIFY(file.open(QIODevice::Append));
        file.write(" ");
        file.close();
        QVERIFY(!readRoutingRulesFile(file.fileName()).has_value());
        QVERIFY(!readRoutingRulesFile(dir.filePath(QStringLiteral("missing.json"))).has_value());
    }

    void refusedRules_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("trustRules"); // digest taken from these bytes rather than the shipped one

        QByteArray oneByte = shippedRules();
        oneByte[oneByte.indexOf("9.9.9.9") + 2] = '8';
        QByteArray whiteSpace = shippedRules();
        // The document keeps its meaning, as the digest covers bytes and not parsed values. The
        // search text must match the file exactly; otherwise the row would hold the shipped rules
        // and be accepted.
        whiteSpace.replace("\"schema\": 1", "\"schema\":  1");
        QTest::newRow("one byte changed") << oneByte << "smart" << false;
        QTest::newRow("white space changed") << whiteSpace << "smart" << false;
        // The bytes match the shipped digest here, so it is the mode that gets refused: names are
        // case sensitive and there is no default for an empty one.
        QTest::newRow("mode Smart") << shippedRules() << "Smart" << false;
        QTest::newRow("mode empty") << shippedRules() << "" << false;
        // From this row on the digest is that of the row's own bytes, so the refusal has to come
        // from the content.
        QTest::newRow("not JSON") << QByteArray("schema: 1") << "smart" << true;
        QTest::newRow("array document") << QByteArray("[1]") << "smart" << true;
        QTest::newRow("schema 2") << QByteArray(R"({"schema":2,"policies":{"smart":{"routing":{}}}})") << "smart"
                                  << true;
        QTest::newRow("schema text") << QByteArray(R"({"schema":"1","policies":{"smart":{"routing":{}}}})")
                                     << "smart" << true;
        QTest::newRow("no such policy") << QByteArray(R"({"schema":1,"policies":{"global":{"routing":{}}}})")
                                        << "smart" << true;
        QTest::newRow("empty policy") << QByteArray(R"({"schema":1,"policies":{"smart":{}}})") << "smart" << true;
    }

    void refusedRules()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, mode);
        QFETCH(bool, trustRules);
        const QByteArray digest = trustRules ? digestOf(rules) : shippedRoutingRulesDigest();
        QJsonObject config = plainConfig();
        // The copy shares its data with config until one of them is changed, so it keeps the old
        // content when a builder edits config in place.
        const QJsonObject before = config;
        QVERIFY(!buildTrafficPolicy(rules, mode, config, digest));
        QCOMPARE(config, before);
        QJsonObject underlay = plainConfig();
        // The context and the inbound are valid ones, which leaves the rules or the mode as the
        // reason for the refusal. The second configuration is again a plain one, so the same
        // earlier copy serves for the comparison.
        QVERIFY(!buildSmartUnderlayPolicy(rules, mode, validContext(), QJsonArray{socksInbound()}, underlay, digest));
        QCOMPARE(underlay, before);
    }

    void plainConfigurations_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("accepted");

        const QJsonObject vless = realityVisionOutbound();
        // Returns a copy of the VLESS outbound with one value set at a dotted path of one to three
        // keys. "streamSettings.security" splits in two: the streamSettings object is taken out,
        // security is set in it, and it is put back with its other keys kept. Further keys in a
        // longer path would be ignored.
        const auto with = [&vless](const QString &path, const QJsonValue &value) {
            QJsonObject outbound = vless;
            const QStringList keys = path.split(u'.');
            if (keys.size() == 1) {
                outbound.insert(keys[0], value);
            } else {
                QJsonObject inner = outbound.value(keys[0]).toObject();
                if (keys.size() == 2) {
                    inner.insert(keys[1], value);
                } else {
                    QJsonObject deepest = inner.value(keys[1]).toObject();
                    deepest.insert(keys[2], value);
                    inner.insert(keys[1], deepest);
                }
                outbound.insert(keys[0], inner);
            }
            return outbound;
        };
        const QJsonObject freedom{{"protocol", "freedom"}, {"tag", "direct"}};
        const QJsonObject blackhole{{"protocol", "blackhole"}, {"tag", "block"}};
        const QJsonObject vmess{{"protocol", "vmess"}, {"tag", "other"}};
        QJsonArray twoServers = vless.value("settings").toObject().value("vnext").toArray();
        // The second entry repeats the first, so nothing but the number of servers can cause the
        // refusal.
        twoServers.append(twoServers.at(0));

        QTest::newRow("reality vless") << plainConfig() << true;
        QTest::newRow("freedom and blackhole dropped") << plainConfig({freedom, vless, blackhole}) << true;
        QTest::newRow("tls security") << plainConfig({with("streamSettings.security", "tls")}) << true;
        QTest::newRow("two vnext entries") << plainConfig({with("settings.vnext", twoServers)}) << false;
        // proxySettings and dialerProxy would both send the proxy's own connection through another
        // outbound. Either one refuses the configuration, while an empty dialerProxy counts as not
        // set.
        QTest::newRow("proxySettings") << plainConfig({with("proxySettings", QJsonObject{{"tag", "x"}})}) << false;
        QTest::newRow("dialerProxy") << plainConfig({with("streamSettings.sockopt", QJsonObject{{"dialerProxy", "x"}})})
                                     << false;
        QTest::newRow("empty dialerProxy")
            << plainConfig({with("streamSettings.sockopt", QJsonObject{{"dialerProxy", ""}})}) << true;
        // Another proxy protocol beside the VLESS outbound is not dropped as freedom and blackhole
        // are; it refuses the whole configuration.
        QTest::newRow("vmess neighbour") << plainConfig({vless, vmess}) << false;
        QTest::newRow("two vless") << plainConfig({vless, vless}) << false;
        QTest::newRow("no proxy") << plainConfig({freedom}) << false;
        QTest::newRow("loopback server") << plainConfig({realityVisionOutbound("127.0.0.1")}) << false;
        QTest::newRow("host name server") << plainConfig({realityVisionOutbound("vpn.example.com")}) << false;
        QTest::newRow("outbound not an object") << plainConfig({vless, 5}) << false;
        QTest::newRow("outbounds not an array")
            << QJsonObject{{"inbounds", QJsonArray{socksInbound()}}, {"outbounds", vless}} << false;

        // One unsuitable inbound is enough for a refusal, even next to a socks inbound that is
        // accepted by itself.
        QJsonObject dokodemo = plainConfig();
        dokodemo.insert("inbounds", QJsonArray{socksInbound(), QJsonObject{{"protocol", "dokodemo-door"}}});
        QTest::newRow("dokodemo inbound") << dokodemo << false;
        QJsonObject noInbounds = plainConfig();
        noInbounds.remove("inbounds");
        QTest::newRow("no inbounds") << noInbounds << false;
        QJsonObject inboundNotObject = plainConfig();
        inboundNotObject.insert("inbounds", QJsonArray{"socks"});
        QTest::newRow("inbound not an object") << inboundNotObject << false;
    }

    void plainConfigurations()
    {
        QFETCH(QJsonObject, config);
        QFETCH(bool, accepted);
        const QJsonObject before = config;
        QCOMPARE(buildTrafficPolicy(shippedRules(), QStringLiteral("smart"), config), accepted);
        if (!accepted) {
            QCOMPARE(config, before);
            return;
        }
        const QJsonArray outbounds = config.value("outbounds").toArray();
        // Accepted rows start with one or three outbounds and end with three, as the input's own
        // freedom and blackhole do not add to the count. The proxy has to come first because Xray
        // sends traffic that matches no rule to the first outbound.
        QCOMPARE(outbounds.size(), 3);
        QCOMPARE(outbounds.at(0).toObject().value("tag").toString(), QStringLiteral("ky-proxy"));
        QCOMPARE(outbounds.at(0).toObject().value("protocol").toString(), QStringLiteral("vless"));
    }

    void goldenResults_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("golden");
        QTest::newRow("smart") << "smart" << "policy-smart.json";
        QTest::newRow("global") << "global" << "policy-global.json";
    }

    void goldenResults()
    {
        QFETCH(QString, mode);
        QFETCH(QString, golden);
        // The VLESS outbound is second in the input, so the builder cannot rely on its position.
        QJsonObject config = plainConfig({QJsonObject{{"protocol", "freedom"}}, realityVisionOutbound()});
        // These extra sections make the golden files also fix what the builder does with parts of
        // a configuration that are not inbounds or outbounds.
        config.insert("api", QJsonObject{{"tag", "api"}});
        config.insert("observatory", QJsonObject{});
        config.insert("stats", QJsonObject{});
        QVERIFY(buildTrafficPolicy(shippedRules(), mode, config));
        compareWithGolden(config, golden);
    }

    void underlay_data()
    {
        QTest::addColumn<QJsonArray>("inbounds");
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<bool>("accepted");

        QJsonObject noListen = socksInbound();
        noListen.remove("listen");
        QJsonObject anyAddress = socksInbound();
        anyAddress.insert("listen", "0.0.0.0");
        QJsonObject noPort = socksInbound();
        noPort.remove("port");
        QJsonObject http{{"protocol", "http"}, {"port", 10809}, {"listen", ""}};

        QTest::newRow("socks and http") << QJsonArray{socksInbound(), http} << shippedRules() << true;
        QTest::newRow("missing listen rewritten") << QJsonArray{noListen} << shippedRules() << true;
        // A missing listen address is filled in, but an explicit one that opens the port to other
        // machines is refused and not rewritten.
        QTest::newRow("listen 0.0.0.0") << QJsonArray{anyAddress} << shippedRules() << false;
        QTest::newRow("no port") << QJsonArray{noPort} << shippedRules() << false;
        QTest::newRow("no inbound") << QJsonArray{} << shippedRules() << false;
        QTest::newRow("inbound not an object") << QJsonArray{7} << shippedRules() << false;

        // Wraps the outbounds in a complete rules text for the smart policy. With the default
        // rest, a list X becomes
        // {"schema":1,"policies":{"smart":{"outbounds":X,"routing":{},"dns":{}}}}; the last two
        // rows pass their own rest to leave one section out.
        const auto policy = [](const char *outbounds, const char *rest = R"("routing":{},"dns":{})") {
            return QByteArray(R"({"schema":1,"policies":{"smart":{"outbounds":)") + outbounds + ',' + rest + "}}}";
        };
        // One dns and one freedom outbound under the expected tags, with routing and dns present,
        // are enough even if both sections are empty. Each row below breaks one of these
        // conditions.
        QTest::newRow("own rules") << QJsonArray{socksInbound()}
                                   << policy(R"([{"tag":"ky-dns","protocol":"dns"},{"tag":"ky-direct","protocol":"freedom"}])")
                                   << true;
        QTest::newRow("third outbound") << QJsonArray{socksInbound()}
            << policy(R"([{"tag":"ky-direct","protocol":"freedom"},{"tag":"ky-dns","protocol":"dns"},{"tag":"block","protocol":"blackhole"}])")
            << false;
        QTest::newRow("second direct") << QJsonArray{socksInbound()}
            << policy(R"([{"tag":"ky-direct","protocol":"freedom"},{"tag":"ky-dns","protocol":"dns"},{"tag":"ky-direct","protocol":"freedom"}])")
            << false;
        QTest::newRow("no dns outbound") << QJsonArray{socksInbound()}
                                         << policy(R"([{"tag":"ky-direct","protocol":"freedom"}])") << false;
        // The right tag is not enough; the protocol behind it has to match as well.
        QTest::newRow("direct not freedom") << QJsonArray{socksInbound()}
            << policy(R"([{"tag":"ky-direct","protocol":"blackhole"},{"tag":"ky-dns","protocol":"dns"}])") << false;
        QTest::newRow("policy without routing") << QJsonArray{socksInbound()}
            << policy(R"([{"tag":"ky-direct","protocol":"freedom"},{"tag":"ky-dns","protocol":"dns"}])", R"("dns":{})")
            << false;
        QTest::newRow("policy without dns") << QJsonArray{socksInbound()}
            << policy(R"([{"tag":"ky-direct","protocol":"freedom"},{"tag":"ky-dns","protocol":"dns"}])", R"("routing":{})")
            << false;
    }

    void underlay()
    {
        QFETCH(QJsonArray, inbounds);
        QFETCH(QByteArray, rules);
        QFETCH(bool, accepted);
        QJsonObject config = plainConfig();
        const QJsonObject before = config;
        // The digest is taken from the row's own rules, so the hand-written ones are judged by
        // their content.
        QCOMPARE(buildSmartUnderlayPolicy(rules, QStringLiteral("smart"), validContext(), inbounds, config,
                                          digestOf(rules)),
                 accepted);
        if (!accepted) {
            QCOMPARE(config, before);
            return;
        }
        // Holds for the inbound that came without a listen address too: what is accepted ends up
        // reachable from this machine only.
        for (const QJsonValue &inbound : config.value("inbounds").toArray())
            QCOMPARE(inbound.toObject().value("listen").toString(), QStringLiteral("127.0.0.1"));
        const QJsonArray outbounds = config.value("outbounds").toArray();
        QCOMPARE(outbounds.size(), 3);
        // The first outbound is no longer the VLESS one from plainConfig but a freedom outbound
        // tied to the TAP name and address of validContext.
        QCOMPARE(outbounds.at(0).toObject(), makeBoundFreedomOutbound("ky-proxy", "KestrelYard TAP", "10.8.0.6"));
    }

    void underlayGoldenAndInvalidContext()
    {
        QJsonObject config = plainConfig();
        SmartUnderlayContext invalid = validContext();
        invalid.serverPort = 0;
        // One configuration goes through all three calls. The two refusals must leave it
        // untouched, or the last call would not start from plainConfig and the golden comparison
        // would fail.
        QVERIFY(!buildSmartUnderlayPolicy(shippedRules(), "smart", invalid, QJsonArray{socksInbound()}, config));
        QCOMPARE(config, plainConfig());
        // The underlay takes only the smart mode here, although buildTrafficPolicy accepts
        // "global" with the same rules.
        QVERIFY(!buildSmartUnderlayPolicy(shippedRules(), "global", validContext(), QJsonArray{socksInbound()}, config));
        QVERIFY(buildSmartUnderlayPolicy(shippedRules(), "smart", validContext(), QJsonArray{socksInbound()}, config));
        compareWithGolden(config, "policy-underlay.json");
    }

    void acceptedByTheCoreOfTheDistribution_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::newRow("smart") << "policy-smart.json";
        QTest::newRow("global") << "policy-global.json";
        QTest::newRow("underlay") << "policy-underlay.json";
    }

    void acceptedByTheCoreOfTheDistribution()
    {
        QFETCH(QString, golden);
        const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
        if (v2ray.isEmpty())
            KY_FIXTURE_UNAVAILABLE("v2ray is not installed (scripts/packages.sh installs it)");
        // Reads the stored golden file and not a fresh result, so this test speaks for the
        // builders only as long as the golden comparisons pass.
        QFile file(sourceFilePath(QStringLiteral("tests/client/connection/xray/data/") + golden));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject copy = withoutNewerFeatures(QJsonDocument::fromJson(file.readAll()).object());
        // Fails if a replacement in withoutNewerFeatures no longer matches, before v2ray could
        // refuse the copy for a less obvious reason.
        QVERIFY(!QJsonDocument(copy).toJson().contains("reality"));

        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(copy).toJson());
        // The file must be closed, and so flushed, before another process reads it.
        config.close();
        ky::test::TestProcess process;
        // With both channels merged, the message is found whichever one v2ray prints to, and a
        // failure shows the complete output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(v2ray, {QStringLiteral("-test"), QStringLiteral("-config"), config.fileName()});
        // Allows up to 60 seconds. The exit code has a meaning only once the process has finished.
        QVERIFY(process.waitForFinished(60000));
        const QByteArray output = process.readAll();
        QVERIFY2(process.exitCode() == 0 && output.contains("Configuration OK"), output.constData());
    }

    void deeplyNestedConfigurationIsRefusedWhole()
    {
        QJsonObject nested{{"leaf", 1}};
        // Wraps the leaf in 200 objects, one inside the other, each under the key "n".
        for (int i = 0; i < 200; ++i)
            nested = QJsonObject{{"n", nested}};
        QJsonObject config = plainConfig({realityVisionOutbound(), QJsonObject{{"protocol", "vmess"}, {"x", nested}}});
        const QJsonObject before = config;
        // The deep value sits in a vmess outbound beside the VLESS one, a pair that
        // plainConfigurations refuses as well. This test adds that the configuration is still
        // equal afterwards, down to the innermost leaf.
        QVERIFY(!buildTrafficPolicy(shippedRules(), "smart", config));
        QCOMPARE(config, before);
    }
};

QTEST_GUILESS_MAIN(TestRoutingPolicy)
#include "tst_routingpolicy.moc"
