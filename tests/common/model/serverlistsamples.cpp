/*
 * Produces arrays of stored server records for the list benchmark, in two ways.
 * typicalServerList() seeds a SampleText with each record's index and hands it by reference
 * through the builders, which draw keys, ports and certificates from it and nest protocol object,
 * container and record. fullyPopulatedServerList() draws nothing: it wraps the fixed protocol
 * samples in five records and repeats them. In both, a client document is serialised to text and
 * kept under "last_config", so it must be complete before it is stored.
 */
#include "serverlistsamples.h"

#include <QJsonDocument>
#include <QList>
#include <QString>

#include "modeltestjson.h"
#include "protocolsamples.h"

namespace modeltest {

namespace {

// The protocol object sits under a key of its own beside the id: for DNS the result is
// {"container":"corvel-dns","dns":{}}.
QJsonObject element(const char *id, const char *key, const QJsonObject &protocol)
{
    return QJsonObject{{"container", id}, {key, protocol}};
}

// Deterministic stand-ins for keys, certificates and ids, so that records
// differ from each other as real ones do.
class SampleText
{
public:
    // The multiplication wraps modulo 2^32, and as the factor is odd, different seeds give
    // different starting states. The added 1 keeps seed 0 from starting at zero.
    explicit SampleText(quint32 seed) : m_state(seed * 2654435761u + 1) {}

    // Random letters of the base64 alphabet, not the encoding of actual bytes. The remainder stays
    // within 0 to 63, so the array's closing zero is never picked.
    QString base64(int length)
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QString text;
        text.reserve(length);
        for (int i = 0; i < length; ++i)
            text.append(QLatin1Char(alphabet[next() % 64]));
        return text;
    }
    // 43 letters and one "=" make 44 characters, the length of 32 bytes in base64.
    QString key() { return base64(43) + QLatin1Char('='); }
    QString pem(const char *label, int lines)
    {
        QString text = QStringLiteral("-----BEGIN %1-----\n").arg(QLatin1String(label));
        for (int i = 0; i < lines; ++i)
            text += base64(64) + QLatin1Char('\n');
        return text + QStringLiteral("-----END %1-----\n").arg(QLatin1String(label));
    }
    QString uuid()
    {
        // number() drops leading zeros, so each draw is padded to eight digits. Without that the
        // 32 digits could come up short, and the 8-4-4-4-12 cuts below would yield short groups.
        const QString hex = QString::number(next(), 16).rightJustified(8, QLatin1Char('0'))
            + QString::number(next(), 16).rightJustified(8, QLatin1Char('0'))
            + QString::number(next(), 16).rightJustified(8, QLatin1Char('0'))
            + QString::number(next(), 16).rightJustified(8, QLatin1Char('0'));
        return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
            + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
    }
    // Both ends are included: number(4, 6) adds a remainder of 0 to 2 to 4. The upper end must not
    // lie below the lower one; one below would make the divisor zero.
    int number(int from, int to) { return from + int(next() % quint32(to - from + 1)); }

private:
    quint32 next()
    {
        // A linear congruential step whose unsigned overflow is the intended modulo 2^32. The low
        // bits of such a generator repeat quickly, so eight are dropped and 24 remain. From seed 0
        // the state goes from 1 to 1015568748, and the draw is 3967065.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // Advances with every draw. Builders therefore take SampleText by reference; a copy would hand
    // out the same values again.
    quint32 m_state;
};

QString address(int i)
{
    // The last part runs from 1 to 250 and the third from 0 to 249, so addresses repeat only after
    // 62500 records. Index 613 gives 203.0.2.114.
    return QStringLiteral("203.0.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1);
}

QString text(const QJsonObject &object, QJsonDocument::JsonFormat format = QJsonDocument::Compact)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(format));
}

// A second-generation CorvelWG container as the installer leaves it.
QJsonObject cwgContainer(SampleText &random, const QString &host)
{
    // Numbers are stored as strings on purpose: the loop that writes the config text calls
    // toString(), which yields an empty string for a JSON number.
    QJsonObject obfuscation{{"Jc", QString::number(random.number(4, 6))}, {"Jmin", "10"}, {"Jmax", "50"},
                            {"S1", QString::number(random.number(15, 150))},
                            {"S2", QString::number(random.number(15, 150))},
                            {"S3", QString::number(random.number(15, 150))},
                            {"S4", QString::number(random.number(1, 30))}};
    for (const char *header : {"H1", "H2", "H3", "H4"}) {
        const int from = random.number(100000000, 2000000000);
        // Each header is a range of text such as "100000000-100050000". Even the largest start
        // plus 50000 stays below the int limit of 2147483647.
        obfuscation.insert(QLatin1String(header), QStringLiteral("%1-%2").arg(from).arg(from + 50000));
    }
    const QString port = QString::number(random.number(30000, 60000));
    const QString clientPrivate = random.key();
    const QString clientPublic = random.key();
    const QString serverPublic = random.key();
    const QString psk = random.key();
    QString config = QStringLiteral("[Interface]\nAddress = 10.8.1.2/32\nDNS = $PRIMARY_DNS, $SECONDARY_DNS\n"
                                    "PrivateKey = %1\n").arg(clientPrivate);
    // The same pairs appear three times: as lines of this text, as keys of the client object, and
    // as keys of the server object. All copies come from one object and so agree.
    for (auto it = obfuscation.constBegin(); it != obfuscation.constEnd(); ++it)
        config += it.key() + QStringLiteral(" = ") + it.value().toString() + QLatin1Char('\n');
    config += QStringLiteral("\n[Peer]\nPublicKey = %1\nPresharedKey = %2\nAllowedIPs = 0.0.0.0/0, ::/0\n"
                             "Endpoint = %3:%4\nPersistentKeepalive = 25\n")
                  .arg(serverPublic, psk, host, port);

    QJsonObject client = obfuscation;
    client.insert("config", config);
    client.insert("hostName", host);
    // The client stores the port as a number, the server below as a string.
    client.insert("port", port.toInt());
    client.insert("client_ip", "10.8.1.2");
    client.insert("client_priv_key", clientPrivate);
    client.insert("client_pub_key", clientPublic);
    client.insert("server_pub_key", serverPublic);
    client.insert("psk_key", psk);
    client.insert("clientId", clientPublic);
    client.insert("allowed_ips", QJsonArray{"0.0.0.0/0", "::/0"});
    client.insert("persistent_keep_alive", "25");
    client.insert("mtu", "1376");

    QJsonObject server = obfuscation;
    server.insert("port", port);
    server.insert("transport_proto", "udp");
    server.insert("protocol_version", "2");
    server.insert("subnet_address", "10.8.1.0");
    server.insert("subnet_cidr", "24");
    // text() takes a snapshot, so later inserts into the client object would not reach the record.
    server.insert("last_config", text(client));
    return element("corvel-cwg2", "cwg", server);
}

// An OpenVPN client file with its certificates and keys inline.
QString openVpnFile(SampleText &random, const QString &host)
{
    return QStringLiteral("client\ndev tun\nproto udp\nremote %1 1194\nresolv-retry infinite\nnobind\n"
                          "persist-key\npersist-tun\ncipher AES-256-GCM\nauth SHA512\nverb 3\n"
                          "key-direction 1\nremote-cert-tls server\n")
               .arg(host)
        + QStringLiteral("<ca>\n") + random.pem("CERTIFICATE", 18) + QStringLiteral("</ca>\n<cert>\n")
        + random.pem("CERTIFICATE", 18) + QStringLiteral("</cert>\n<key>\n") + random.pem("PRIVATE KEY", 26)
        + QStringLiteral("</key>\n<tls-auth>\n") + random.pem("OpenVPN Static key V1", 16)
        + QStringLiteral("</tls-auth>\n");
}

QJsonObject openVpnContainer(SampleText &random, const QString &host)
{
    // Entries of a braced list are evaluated in order, so the file takes its draws before the
    // client id does.
    const QJsonObject client{{"config", openVpnFile(random, host)}, {"clientId", random.key()},
                             {"block_outside_dns", false}};
    return element("corvel-openvpn", "openvpn",
                   QJsonObject{{"port", "1194"}, {"transport_proto", "udp"}, {"subnet_address", "10.8.0.0"},
                               {"cipher", "AES-256-GCM"}, {"hash", "SHA512"}, {"last_config", text(client)}});
}

// An Xray client document: a local SOCKS inbound and a VLESS REALITY outbound.
QJsonObject xrayDocument(SampleText &random, const QString &host)
{
    // Passing through json() makes a broken literal stop the test. The pointer from constData() is
    // valid for the whole call because the temporary byte array lives until the statement ends.
    return json(QStringLiteral(R"({"log":{"loglevel":"error"},
        "inbounds":[{"listen":"127.0.0.1","port":10808,"protocol":"socks","settings":{"udp":true}}],
        "outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"%1","port":443,
            "users":[{"id":"%2","flow":"xtls-rprx-vision","encryption":"none"}]}]},
            "streamSettings":{"network":"tcp","security":"reality",
            "realitySettings":{"serverName":"www.example.org","fingerprint":"chrome","publicKey":"%3",
            "shortId":"%4","spiderX":""}}}]})")
                    .arg(host, random.uuid(), random.base64(43), random.base64(16).toLower())
                    .toUtf8()
                    .constData());
}

// The configurator keeps the client document as it generated it.
QJsonObject xrayContainer(SampleText &random, const QString &host, bool imported)
{
    // "last_config" holds the Xray document directly and indented, while the other containers wrap
    // their config text in an object with a "config" key.
    QJsonObject server{{"port", "443"},
                       {"transport_proto", "tcp"},
                       {"site", "www.example.org"},
                       {"xray_security", "reality"},
                       {"xray_flow", "xtls-rprx-vision"},
                       {"xray_fingerprint", "chrome"},
                       {"xray_sni", "www.example.org"},
                       {"xray_transport", "raw"},
                       {"last_config", text(xrayDocument(random, host), QJsonDocument::Indented)}};
    // The key is left out rather than written as false for servers that were not imported.
    if (imported)
        server.insert("isThirdPartyConfig", true);
    return element("corvel-xray", "xray", server);
}

QJsonObject selfHosted(SampleText &random, int i)
{
    const QString host = address(i);
    QJsonArray containers{cwgContainer(random, host)};
    // The remainder decides the set: index 0 has only CorvelWG, index 1 adds Xray, and index 2
    // adds Xray, OpenVPN and DNS.
    if (i % 3 >= 1)
        containers.append(xrayContainer(random, host, false));
    if (i % 3 == 2) {
        containers.append(openVpnContainer(random, host));
        containers.append(element("corvel-dns", "dns", {}));
    }
    return QJsonObject{{"description", QStringLiteral("Server %1").arg(i)},
                       {"hostName", host},
                       {"userName", "root"},
                       {"password", random.base64(16)},
                       {"port", 22},
                       {"defaultContainer", "corvel-cwg2"},
                       {"dns1", "1.1.1.1"},
                       {"dns2", "1.0.0.1"},
                       {"containers", containers}};
}

// Shared with the user as a key: client parts only.
QJsonObject native(SampleText &random, int i)
{
    const QString host = address(i);
    // Odd indexes get Xray, even ones CorvelWG, and the default container follows the same flag so
    // that it names the container in the list. There is no user name, password or SSH port, unlike
    // in a self-hosted record.
    const bool xray = i % 2;
    QJsonObject record{{"description", QStringLiteral("Shared %1").arg(i)},
                       {"hostName", host},
                       {"defaultContainer", xray ? "corvel-xray" : "corvel-cwg2"},
                       {"dns1", "1.1.1.1"},
                       {"dns2", "1.0.0.1"}};
    record.insert("containers",
                  QJsonArray{xray ? xrayContainer(random, host, false) : cwgContainer(random, host)});
    return record;
}

QJsonObject imported(SampleText &random, int i)
{
    const QString host = address(i);
    if (i % 2) {
        return QJsonObject{{"description", QStringLiteral("vless %1").arg(i)},
                           {"hostName", host},
                           {"defaultContainer", "corvel-xray"},
                           {"containers", QJsonArray{xrayContainer(random, host, true)}}};
    }
    // The even case is sparse: the protocol has only the flag and the client text, and no port,
    // cipher or subnet beside them.
    const QJsonObject client{{"config", openVpnFile(random, host)}};
    const QJsonObject protocol{{"isThirdPartyConfig", true}, {"last_config", text(client, QJsonDocument::Indented)}};
    return QJsonObject{{"description", QStringLiteral("office %1").arg(i)},
                       {"hostName", host},
                       {"defaultContainer", "corvel-openvpn"},
                       {"dns1", "10.0.0.1"},
                       {"containers", QJsonArray{element("corvel-openvpn", "openvpn", protocol)}}};
}

QJsonArray countries(SampleText &random)
{
    QJsonArray list;
    for (const char *code : {"NL", "DE", "FI", "SE", "PL", "US", "GB", "FR", "CH", "AT", "JP", "SG"}) {
        list.append(QJsonObject{{"server_country_code", code},
                                {"server_country_name", QStringLiteral("Country %1").arg(QLatin1String(code))},
                                {"load", random.number(1, 99)}});
    }
    return list;
}

QJsonObject backend(SampleText &random, int i)
{
    const QString host = address(i);
    // One flag drives service type, protocol, default container and container list, so they must
    // change together: premium means VLESS with Xray, free means CorvelWG. Only premium records
    // carry the twelve countries and the key expiry.
    const bool premium = i % 2;
    QJsonObject api{{"service_type", premium ? "corvel-premium" : "corvel-free"},
                    {"service_protocol", premium ? "vless" : "cwg"},
                    {"user_country_code", "DE"},
                    {"server_country_code", "NL"},
                    {"server_country_name", "Netherlands"},
                    {"stack_type", "default"},
                    {"subscription", QJsonObject{{"end_date", "2027-01-01T00:00:00Z"}}},
                    {"service_info", QJsonObject{{"is_ad_visible", !premium}, {"is_renewal_available", true}}}};
    if (premium) {
        api.insert("available_countries", countries(random));
        api.insert("public_key", QJsonObject{{"expires_at", "2027-01-01T00:00:00Z"}});
    }
    return QJsonObject{
        {"name", premium ? "Netherlands" : "Free"},
        {"description", "Kestrel Yard"},
        {"hostName", host},
        {"config_version", 2},
        {"crc", random.number(1, 1 << 30)},
        {"defaultContainer", premium ? "corvel-xray" : "corvel-cwg2"},
        {"api_config", api},
        {"auth_data", QJsonObject{{"api_key", random.base64(32)}}},
        {"containers", QJsonArray{premium ? xrayContainer(random, host, false) : cwgContainer(random, host)}}};
}

QJsonObject legacy(int i)
{
    // Takes no random source and has no containers; version 1 and the endpoint are what mark it.
    return QJsonObject{{"config_version", 1}, {"description", QStringLiteral("Old %1").arg(i)},
                       {"api_endpoint", "https://api.example.org/v1"}};
}

QJsonObject withoutThirdPartyFlag(QJsonObject protocol)
{
    // Works on its own copy and removes only the outer key; the text in "last_config" is not
    // touched.
    protocol.remove("isThirdPartyConfig");
    return protocol;
}

} // namespace

QJsonArray typicalServerList(int count)
{
    // Of twenty records: eight self-hosted, five native, four backend,
    // two imported, one legacy.
    QJsonArray records;
    // Seeding by index makes a record independent of the list's length. As 20 is even, slot and
    // index are both odd or both even, so each full block has the same mix of native, backend and
    // imported variants. Index 35 is slot 15, an odd backend record and therefore premium.
    // Self-hosted sets follow the index modulo 3 and shift from block to block.
    for (int i = 0; i < count; ++i) {
        SampleText random{quint32(i)};
        const int slot = i % 20;
        if (slot < 8)
            records.append(selfHosted(random, i));
        else if (slot < 13)
            records.append(native(random, i));
        else if (slot < 17)
            records.append(backend(random, i));
        else if (slot < 19)
            records.append(imported(random, i));
        else
            records.append(legacy(i));
    }
    return records;
}

QJsonArray fullyPopulatedServerList(int count)
{
    QJsonObject premium = json(R"({"name":"NL","config_version":2,"hostName":"198.51.100.1",
        "defaultContainer":"corvel-xray","api_config":{"service_type":"corvel-premium","service_protocol":"vless",
        "server_country_code":"NL","subscription":{"end_date":"2027-01-01T00:00:00Z"},
        "service_info":{"is_ad_visible":false,"is_renewal_available":true}},"auth_data":{"api_key":"k"}})");
    premium.insert("containers", QJsonArray{element("corvel-xray", "xray", fullXray())});

    QJsonObject selfHosted = json(R"({"description":"Home","hostName":"203.0.113.5","userName":"root",
        "password":"pw","port":22,"defaultContainer":"corvel-openvpn","dns1":"1.1.1.1"})");
    // The CorvelWG, OpenVPN and WireGuard samples come with the third-party flag set. It is taken
    // off here and for the native record, which would otherwise look imported.
    selfHosted.insert("containers",
                      QJsonArray{element("corvel-cwg2", "cwg", withoutThirdPartyFlag(fullCwg())),
                                 element("corvel-openvpn", "openvpn", withoutThirdPartyFlag(fullOpenVpn())),
                                 element("corvel-dns", "dns", {})});

    QJsonObject native = json(R"({"hostName":"192.0.2.9","defaultContainer":"corvel-wireguard"})");
    native.insert("containers",
                  QJsonArray{element("corvel-wireguard", "wireguard", withoutThirdPartyFlag(fullWireGuard()))});

    QJsonObject thirdParty = json(R"({"hostName":"192.0.2.10","defaultContainer":"corvel-xray"})");
    QJsonObject imported = fullXray();
    // The Xray sample has no flag of its own, so only this copy gets it, while the premium record
    // above uses the sample as it is.
    imported.insert("isThirdPartyConfig", true);
    thirdParty.insert("containers", QJsonArray{element("corvel-xray", "xray", imported)});

    const QJsonObject legacy = json(R"({"config_version":1,"description":"Old","api_endpoint":"e"})");

    // The locals named like the builder functions hide them here. Records are plain repeats of
    // these five in this order: index 7 gives 7 % 5 = 2, the native one.
    const QList<QJsonObject> kinds{premium, selfHosted, native, thirdParty, legacy};
    QJsonArray records;
    for (int i = 0; i < count; ++i)
        records.append(kinds.at(i % kinds.size()));
    return records;
}

} // namespace modeltest
