/*
 * Checks what is done to an Xray configuration around a start: patching legacy fingerprints and
 * listen addresses, and summing the configuration up in a snapshot that reveals no secrets. The
 * helpers derive variants from the shared fixtures, and the data rows pair each variant with the
 * expected result. Secret values enter a snapshot only as a length and a keyed digest, whose key
 * is kept in a file in the data folder. The last test joins these parts: building a snapshot arms
 * a contract record and writes it to disk.
 */
#include "client/connection/xray/contractsnapshot.h"
#include "client/connection/xray/legacypatches.h"
#include "client/connection/xray/secretdigest.h"
#include "xrayfixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvel;

namespace {

// Replaces the whole settings object under the key and does not merge, so fields that a row leaves
// out are gone from the result. Qt's JSON getters return copies, which is why the changed stream
// has to be inserted back.
QJsonObject withStream(QJsonObject element, const QString &settingsKey, const QJsonObject &settings)
{
    QJsonObject stream = element.value("streamSettings").toObject();
    stream.insert(settingsKey, settings);
    element.insert("streamSettings", stream);
    return element;
}

// Swaps the user list of the first server. Each level is a copy, so the change is put back from
// the inside out: users, server, vnext, settings, outbound.
QJsonObject withUsers(const QJsonArray &users)
{
    QJsonObject outbound = realityVisionOutbound();
    QJsonObject settings = outbound.value("settings").toObject();
    QJsonArray vnext = settings.value("vnext").toArray();
    QJsonObject server = vnext.at(0).toObject();
    server.insert("users", users);
    vnext.replace(0, server);
    settings.insert("vnext", vnext);
    outbound.insert("settings", settings);
    return outbound;
}

// Host, time and key are fixed so that the rows can state exact results: the host equals the
// address of the fixture's peer, and 1234 returns as startedMonotonicMs. The empty last argument
// means that no reference peer is set.
QJsonObject snapshotOf(const QJsonObject &config, const QByteArray &key = QByteArray(32, 'k'))
{
    return makeContractSnapshot(config, QStringLiteral("203.0.113.7"), QStringLiteral("2026-12-14T16:00:00.000Z"),
                                1234, key, QString());
}

} // namespace

class TestXrayConfigChecks : public QObject
{
    Q_OBJECT

private slots:
    void fingerprintPatch_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("path"); // array:index:settings key of the patched fingerprint

        const QJsonObject legacyReality{{"fingerprint", "MOZILLA/5.0"}, {"publicKey", "k"}};
        const QJsonObject legacyTls{{"fingerprint", "Mozilla/5.0"}};
        // The old value is matched without regard to case, so "MOZILLA/5.0" is patched just like
        // "Mozilla/5.0".
        QTest::newRow("outbound reality, upper case")
            << plainConfig({withStream(realityVisionOutbound(), "realitySettings", legacyReality)}) << true
            << "outbounds:0:realitySettings";
        QJsonObject inboundTls = plainConfig();
        inboundTls.insert("inbounds", QJsonArray{withStream(socksInbound(), "tlsSettings", legacyTls)});
        QTest::newRow("inbound tls") << inboundTls << true << "inbounds:0:tlsSettings";
        // The first outbound has no stream settings and must be passed over; the path therefore
        // points to index 1.
        QTest::newRow("outbound tls") << plainConfig({QJsonObject{{"protocol", "freedom"}},
                                                      withStream(realityVisionOutbound(), "tlsSettings", legacyTls)})
                                      << true << "outbounds:1:tlsSettings";
        QTest::newRow("chrome left alone") << plainConfig() << false << "";
        QTest::newRow("numeric fingerprint")
            << plainConfig({withStream(realityVisionOutbound(), "realitySettings", {{"fingerprint", 5}})}) << false << "";
        // This row and the next have the wrong shape at different depths. The patch must report no
        // change and leave the odd values in place.
        QTest::newRow("outbounds not an array") << QJsonObject{{"outbounds", "x"}} << false << "";
        QTest::newRow("element not an object") << QJsonObject{{"outbounds", QJsonArray{1, "x"}}} << false << "";
    }

    void fingerprintPatch()
    {
        QFETCH(QJsonObject, config);
        QFETCH(bool, changed);
        QFETCH(QString, path);
        const QJsonObject before = config;
        // An empty replacement turns the patch off, even for a configuration that holds a legacy
        // value.
        QVERIFY(!patchLegacyFingerprint(config, QString()));
        QCOMPARE(config, before);
        QCOMPARE(patchLegacyFingerprint(config, QStringLiteral("chrome")), changed);
        if (!changed) {
            QCOMPARE(config, before);
            return;
        }
        // For example, "outbounds:1:tlsSettings" splits into the array name, the index 1 and the
        // settings key, which are then followed down to the fingerprint.
        const QStringList parts = path.split(u':');
        const QJsonObject settings = config.value(parts[0]).toArray().at(parts[1].toInt()).toObject()
                                         .value("streamSettings").toObject().value(parts[2]).toObject();
        QCOMPARE(settings.value("fingerprint").toString(), QStringLiteral("chrome"));
        // A second run finds nothing legacy and reports no change, so the patch can be repeated
        // without harm.
        QVERIFY(!patchLegacyFingerprint(config, QStringLiteral("chrome")));
    }

    void listenPatch_data()
    {
        QTest::addColumn<QJsonArray>("inbounds");
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QJsonArray>("expected"); // empty: nothing changes

        QJsonObject legacy = socksInbound();
        legacy.insert("listen", "10.33.0.2");
        // The plain fixture already listens on the new address, so it serves as the expected
        // result for a patched inbound.
        QJsonObject patched = socksInbound();
        QJsonObject numeric = socksInbound();
        numeric.insert("listen", 10);
        QTest::newRow("two inbounds") << QJsonArray{legacy, legacy} << "10.33.0.2" << "127.0.0.1"
                                      << QJsonArray{patched, patched};
        // An inbound with an unusable listen value does not stop the patch from reaching the ones
        // after it.
        QTest::newRow("non-text listen untouched") << QJsonArray{numeric, legacy} << "10.33.0.2" << "127.0.0.1"
                                                   << QJsonArray{numeric, patched};
        QTest::newRow("nothing to patch") << QJsonArray{patched} << "10.33.0.2" << "127.0.0.1" << QJsonArray{};
        QTest::newRow("equal addresses") << QJsonArray{legacy} << "10.33.0.2" << "10.33.0.2" << QJsonArray{};
        QTest::newRow("empty new address") << QJsonArray{legacy} << "10.33.0.2" << "" << QJsonArray{};
        QTest::newRow("no inbounds") << QJsonArray{} << "10.33.0.2" << "127.0.0.1" << QJsonArray{};
    }

    void listenPatch()
    {
        QFETCH(QJsonArray, inbounds);
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(QJsonArray, expected);
        QJsonObject config{{"inbounds", inbounds}};
        // An empty expected list stands for two claims at once: the patch returns false and the
        // inbounds are the same as before.
        QCOMPARE(patchLegacyInboundListen(config, oldAddress, newAddress), !expected.isEmpty());
        QCOMPARE(config.value("inbounds").toArray(), expected.isEmpty() ? inbounds : expected);
    }

    void classify_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // An absent member is "unspecified", while an explicit null, further down, is "invalid"
        // like any other value that is not text.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "unspecified";
        QTest::newRow("allowed") << QJsonValue("xtls-rprx-vision-udp443") << "xtls-rprx-vision-udp443";
        // The empty string passes only because the list given in classify() contains it.
        QTest::newRow("empty allowed") << QJsonValue("") << "";
        // Fingerprints are matched in any case, but here the comparison is exact: known text in
        // another case is "unrecognized".
        QTest::newRow("other case") << QJsonValue("XTLS-RPRX-VISION") << "unrecognized";
        QTest::newRow("number") << QJsonValue(1) << "invalid";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "invalid";
        QTest::newRow("object") << QJsonValue(QJsonObject{}) << "invalid";
    }

    void classify()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(classifySnapshotValue(value, {"", "xtls-rprx-vision", "xtls-rprx-vision-udp443"}), expected);
    }

    void snapshot_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QJsonObject>("expected"); // members the snapshot must hold

        QTest::newRow("reality vision") << plainConfig()
            << QJsonObject{{"uniqueVlessPeer", true}, {"protocol", "vless"}, {"network", "tcp"}, {"security", "reality"},
                           {"flow", "xtls-rprx-vision"}, {"fingerprint", "chrome"}, {"peerPort443", true},
                           {"outerHostMatchesPeer", true}, {"peerIsDE01IPv4", false}, {"socksInboundCount", 1},
                           {"socksUdpBoolean", true}, {"socksUdpEnabled", true}, {"socksUdpAbsent", false},
                           {"socksLoopbackListener", true}, {"schemaVersion", 1}, {"startedMonotonicMs", 1234}};
        // A host name is not an IPv4 peer, so no outbound is chosen and the fields read from it
        // fall back. The fallbacks differ: protocol becomes "unrecognized", network and flow
        // "unspecified", and the key summary has no digest.
        QTest::newRow("host name server") << plainConfig({realityVisionOutbound("vpn.example.com")})
            << QJsonObject{{"uniqueVlessPeer", false}, {"protocol", "unrecognized"}, {"network", "unspecified"},
                           {"flow", "unspecified"}, {"outerHostMatchesPeer", false},
                           {"publicKey", QJsonObject{{"present", false}, {"utf8Bytes", 0}}}};
        QTest::newRow("udp443 flow kept") << plainConfig({withUsers({QJsonObject{{"flow", "xtls-rprx-vision-udp443"}}})})
                                          << QJsonObject{{"flow", "xtls-rprx-vision-udp443"}};
        QTest::newRow("other flow") << plainConfig({withUsers({QJsonObject{{"flow", "xtls-rprx-direct"}}})})
                                    << QJsonObject{{"flow", "unrecognized"}};
        QTest::newRow("numeric flow") << plainConfig({withUsers({QJsonObject{{"flow", 3}}})})
                                      << QJsonObject{{"flow", "invalid"}};
        // With more than one user the flow is "ambiguous", even though neither of them sets one.
        QTest::newRow("two users") << plainConfig({withUsers({QJsonObject{}, QJsonObject{}})})
                                   << QJsonObject{{"flow", "ambiguous"}};
        QTest::newRow("user not an object") << plainConfig({withUsers({"x"})}) << QJsonObject{{"flow", "unspecified"}};
        // withStream replaces the settings as a whole, so the fingerprint is gone as well, and
        // that is what this row checks.
        QTest::newRow("empty public key")
            << plainConfig({withStream(realityVisionOutbound(), "realitySettings", {{"publicKey", ""}})})
            << QJsonObject{{"fingerprint", "unspecified"}};
        // With two SOCKS inbounds the snapshot takes the settings of neither: they are counted,
        // but the UDP and listener fields stay false.
        QJsonObject twoSocks = plainConfig();
        twoSocks.insert("inbounds", QJsonArray{socksInbound(), socksInbound()});
        QTest::newRow("two socks inbounds") << twoSocks
            << QJsonObject{{"socksInboundCount", 2}, {"socksUdpBoolean", false}, {"socksLoopbackListener", false}};
        // With no SOCKS inbound socksUdpAbsent is false too, so a false there does not prove that
        // the setting was present.
        QTest::newRow("outbounds not objects") << QJsonObject{{"outbounds", QJsonArray{1, 2}}, {"inbounds", 5}}
            << QJsonObject{{"uniqueVlessPeer", false}, {"security", "unspecified"}, {"socksInboundCount", 0},
                           {"socksUdpAbsent", false}};
    }

    void snapshot()
    {
        QFETCH(QJsonObject, config);
        QFETCH(QJsonObject, expected);
        const QJsonObject snapshot = snapshotOf(config);
        // The number of members is the same for every row, broken configurations included. A new
        // snapshot field has to be counted here.
        QCOMPARE(snapshot.size(), 21);
        // Only the members named by the row are compared; the failure message gives the name of
        // the one that differs.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(snapshot.value(it.key()) == it.value(), qPrintable(it.key()));
        // No secret appears in clear anywhere in the snapshot.
        const QByteArray text = QJsonDocument(snapshot).toJson();
        QVERIFY(!text.contains("Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw"));
        QVERIFY(!text.contains("6ba85179e30d4fc2"));
        QVERIFY(!text.contains("www.example.com"));
        // The search respects case, so the member hmacSha256 passes, while a name ending in
        // lower-case sha256 would fail.
        QVERIFY(!text.contains("sha256\""));
    }

    void referencePeerIsABuildSetting()
    {
        // The outer host is a name here, so it never matches the peer's address, and
        // peerIsDE01IPv4 depends on the reference alone. The snapshot is also built without a
        // digest key.
        const auto snapshot = [](const QString &reference) {
            return makeContractSnapshot(plainConfig(), "vpn.example.com", "", 0, std::nullopt, reference);
        };
        QCOMPARE(snapshot(QString()).value("peerIsDE01IPv4"), QJsonValue(false));
        QCOMPARE(snapshot("203.0.113.7").value("peerIsDE01IPv4"), QJsonValue(true));
        QCOMPARE(snapshot("203.0.113.8").value("peerIsDE01IPv4"), QJsonValue(false));
        QCOMPARE(snapshot(QString()).value("outerHostMatchesPeer"), QJsonValue(false));
    }

    void emptyPublicKeyIsPresentWithLengthZero()
    {
        const QJsonObject summary = digestSummary(QJsonValue(""), QByteArray(32, 'k'));
        QCOMPARE(summary.value("present"), QJsonValue(true));
        QCOMPARE(summary.value("utf8Bytes"), QJsonValue(0));
        // An HMAC-SHA-256 is 32 bytes long, which makes 64 hexadecimal digits. Empty text gets one
        // as well, so empty and absent stay distinct.
        QCOMPARE(summary.value("hmacSha256").toString().size(), 64);
        // The length counts UTF-8 bytes, not characters: this single letter takes two. Without a
        // key the digest is left out, but the length remains. The extra parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        QCOMPARE(digestSummary(QJsonValue("é"), std::nullopt),
                 (QJsonObject{{"present", true}, {"utf8Bytes", 2}}));
    }

    void secretKeyPerInstall()
    {
        QTemporaryDir dir;
        // Neither level of this path exists yet, so asking for the key must create the folders
        // too.
        const QString folder = dir.filePath(QStringLiteral("app/data"));
        const SecretDigestKey key(folder);
        const auto first = key.key();
        QVERIFY(first.has_value());
        QCOMPARE(first->size(), SecretDigestKey::kKeyBytes);
        // Qt reports the rights of the current user next to those of the owner, hence both pairs.
        // Any right for group or others would make the comparison fail.
        QCOMPARE(QFile::permissions(key.filePath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        const QJsonValue shortId("6b");
        const QJsonObject a = digestSummary(shortId, key.key());
        // Digests are repeatable as long as the key file stays, which lets two snapshots from the
        // same installation be compared.
        QCOMPARE(digestSummary(shortId, key.key()), a);
        QVERIFY(digestSummary(QJsonValue("6c"), key.key()) != a);

        QVERIFY(QFile::remove(key.filePath()));
        QFile replaced(key.filePath());
        QVERIFY(replaced.open(QIODevice::WriteOnly));
        replaced.write(QByteArray(SecretDigestKey::kKeyBytes, 'z'));
        replaced.close();
        // The same SecretDigestKey object must notice the new file, so the key is read on each
        // call and not kept from the first.
        QVERIFY(digestSummary(shortId, key.key()) != a);

        // A broken key file is made afresh rather than used.
        QVERIFY(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
        replaced.write("short");
        replaced.close();
        // If no key could be made, the empty fallback gives size 0 and a plain test failure, where
        // reading an empty optional would be undefined.
        QCOMPARE(key.key().value_or(QByteArray()).size(), SecretDigestKey::kKeyBytes);
    }

    void buildArmsAndWritesTheRecord()
    {
        QTemporaryDir dir;
        XrayContractRecord record(dir.path());
        buildContractSnapshot(record, plainConfig(), "203.0.113.7", "2026-12-14T16:00:00.000Z", 5);
        QVERIFY(record.armed());
        // The three members are the presence flag, the length and the digest. The third one shows
        // that a key was obtained from the record's folder.
        QCOMPARE(record.snapshot().value("publicKey").toObject().size(), 3);
        QFile file(dir.filePath("ky-xray-contract-last-attempt.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), record.snapshot());
        // Building writes just the attempt; the failure file has to wait until a failure is
        // recorded.
        QVERIFY(!QFile::exists(dir.filePath("ky-xray-contract-last-failure.json")));
    }
};

QTEST_GUILESS_MAIN(TestXrayConfigChecks)
#include "tst_xrayconfigchecks.moc"
