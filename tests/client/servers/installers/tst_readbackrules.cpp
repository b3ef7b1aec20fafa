/*
 * Feeds text as a server would show it (configuration files, command output, JSON snapshots, TOML)
 * to the read-back functions and checks which configuration fields change. Most checks come as a
 * pair: a slot ending in _data fills a table, and Qt Test calls the slot of the same name once per
 * row. That slot starts from a configuration with known values, applies the function and compares
 * the result, so a field wrongly overwritten or wrongly kept shows up. Two checks lean on other
 * programs: the TOML reader is compared with Python's tomllib, and the diagnostics command runs in
 * a real shell.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "client/remotehost/scriptlib/messengerhosts.h"
#include "client/servers/installers/accountreadback.h"
#include "client/servers/installers/messengerreadback.h"
#include "client/servers/installers/mtproxydiagnostics.h"
#include "client/servers/installers/openvpnserverreadback.h"
#include "client/servers/installers/telemttoml.h"
#include "client/servers/installers/tproxyinstaller.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/toml/tomloracle.h"

using namespace corvel;
using namespace corvel::messengerreadback;

namespace {

// Each secret has 32 hex digits. The second mixes both cases, so a comparison with it also fails
// if a reader changes the case. The first is the value that fields start with where a row expects
// refused input to leave them alone.
const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kSecretB = QStringLiteral("fedcba9876543210FEDCBA9876543210");
const QString kSecretC = QStringLiteral("cccccccccccccccccccccccccccccccc");

QString openVpnFields(const OpenVpnServerConfig &s)
{
    return QStringList{s.subnetAddress, s.cipher, s.hash, s.ncpDisable ? "ncp" : "-", s.tlsAuth ? "tls-auth" : "-"}.join('|');
}

QString toText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

} // namespace

// The rules the read-backs of OpenVPN, Tor, SFTP, SOCKS5 and the messenger
// proxies apply to what a server shows, as tables.
class TestReadbackRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows show two different rules for a missing directive: subnet, cipher and hash keep
    // their earlier value, while the two flags fall to off. That is why a row about the server
    // line alone still expects "-|-" at its end.
    void openVpnDirectives_data()
    {
        QTest::addColumn<QString>("conf");
        QTest::addColumn<QString>("expected"); // subnet|cipher|hash|ncp|tls-auth
        // Entering with every field set, as a record stored earlier.
        QTest::newRow("last cipher wins") << "cipher AES-128-GCM\ncipher AES-256-GCM\n" << "10.9.9.0|AES-256-GCM|SHA1|-|-";
        QTest::newRow("auth SHA512") << "auth SHA512\n" << "10.9.9.0|BF-CBC|SHA512|-|-";
        QTest::newRow("a bare auth is ignored") << "auth\n" << "10.9.9.0|BF-CBC|SHA1|-|-";
        // The field takes the network address alone; the mask after it is left out.
        QTest::newRow("server line") << "server 10.8.0.0 255.255.255.0\n" << "10.8.0.0|BF-CBC|SHA1|-|-";
        QTest::newRow("no server line keeps the subnet") << "port 1194\n" << "10.9.9.0|BF-CBC|SHA1|-|-";
        QTest::newRow("tls-auth") << "tls-auth /opt/corvel/openvpn/ta.key 0\n" << "10.9.9.0|BF-CBC|SHA1|-|tls-auth";
        QTest::newRow("commented-out tls-auth") << "# tls-auth /opt/corvel/openvpn/ta.key 0\n" << "10.9.9.0|BF-CBC|SHA1|-|-";
        // OpenVPN accepts both # and ; as comment signs, so a reader that knows just one of them
        // would turn a flag on here.
        QTest::newRow("semicolon comment") << ";tls-auth ta.key 0\n;ncp-disable\n" << "10.9.9.0|BF-CBC|SHA1|-|-";
        // The key may be embedded in the file instead of named by path. The opening tag then
        // stands for the directive.
        QTest::newRow("inline tls-auth block") << "<tls-auth>\nkey\n</tls-auth>\n" << "10.9.9.0|BF-CBC|SHA1|-|tls-auth";
        QTest::newRow("ncp-disable") << "ncp-disable\n" << "10.9.9.0|BF-CBC|SHA1|ncp|-";
        QTest::newRow("commented-out ncp-disable") << "#ncp-disable\n" << "10.9.9.0|BF-CBC|SHA1|-|-";
        // A directive counts as the first word of its line. A plain search for the text would find
        // both flags inside this quoted push argument.
        QTest::newRow("text mentioning directives") << "push \"ncp-disable tls-auth\"\n" << "10.9.9.0|BF-CBC|SHA1|-|-";
        // Leading blanks and the carriage return must go, or the cipher would be stored as
        // "CHACHA20-POLY1305\r" and the comparison would fail.
        QTest::newRow("indented and CRLF") << "  cipher CHACHA20-POLY1305\r\n  tls-auth ta.key 0\r\n"
                                           << "10.9.9.0|CHACHA20-POLY1305|SHA1|-|tls-auth";
        // The value of 65536 characters comes through uncut, and the auth line after it is still
        // read.
        QTest::newRow("64 KiB line") << "cipher " + QString(64 * 1024, 'A') + "\nauth SHA256\n"
                                     << "10.9.9.0|" + QString(64 * 1024, 'A') + "|SHA256|-|-";
        // The conversion to QString has already replaced each of the two invalid bytes with
        // U+FFFD, so the reader meets two odd characters and has to carry on to the auth line.
        QTest::newRow("not UTF-8") << QString::fromUtf8("cipher \xff\xfe\nauth SHA256\n") << "10.9.9.0|\uFFFD\uFFFD|SHA256|-|-";
    }

    void openVpnDirectives()
    {
        QFETCH(QString, conf);
        QFETCH(QString, expected);
        OpenVpnServerConfig server;
        server.subnetAddress = "10.9.9.0";
        server.cipher = "BF-CBC";
        server.hash = "SHA1";
        // Both flags start on, so a row that expects "-" proves that the reader switched them off
        // and did not merely leave them alone.
        server.ncpDisable = true;
        server.tlsAuth = true;
        server.port = "1194";
        server.transportProto = "udp";
        applyOpenVpnServerConf(conf, server);
        QCOMPARE(openVpnFields(server), expected);
        // Never read from the file.
        QCOMPARE(server.port, "1194");
        QCOMPARE(server.transportProto, "udp");
    }

    void torHostname_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<ErrorCode>("error");
        // Builds a name of the right length: 56 letters with four replaced from index 3 give
        // "aaa2345" and 49 more letters, still 56 characters before ".onion". The digits 2 to 5
        // belong to the base32 alphabet of such names.
        const QString onion = QString(56, 'a').replace(3, 4, "2345") + ".onion";
        QTest::newRow("onion name") << onion + "\n" << ErrorCode::NoError;
        QTest::newRow("empty") << QString() << ErrorCode::ServerContainerMissingError;
        // When the file is absent the shell's message arrives in place of a name. It must end as
        // an error and not be stored as the site.
        QTest::newRow("error message") << "cat: /var/lib/tor/hidden_service/hostname: No such file or directory\n"
                                       << ErrorCode::ServerContainerMissingError;
        // The length is right here, so the case alone makes the name unacceptable.
        QTest::newRow("upper case") << onion.toUpper() << ErrorCode::ServerContainerMissingError;
        QTest::newRow("version 2 length") << QString(16, 'a') + ".onion" << ErrorCode::ServerContainerMissingError;
        // Two valid names are refused as a whole; the first one is not picked out.
        QTest::newRow("two names") << onion + "\n" + onion << ErrorCode::ServerContainerMissingError;
    }

    void torHostname()
    {
        QFETCH(QString, output);
        QFETCH(ErrorCode, error);
        TorProtocolConfig tor{"kept.onion"};
        QCOMPARE(applyTorHostname(output, tor), error);
        // On success the site is the output without its line end. On an error the earlier name has
        // to survive, so a failed read does not wipe a stored record.
        QCOMPARE(tor.site, error == ErrorCode::NoError ? QString(output).remove('\n') : QString("kept.onion"));
    }

    void sftpCommand_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<ErrorCode>("error");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The list holds one entry, user:password:::directory. Without the brackets, the first two
        // parts between the colons are the user "sftp_user" and the password "Ab6xEg6wOy3dHm7b".
        QTest::newRow("printed list") << "[sftp_user:Ab6xEg6wOy3dHm7b:::upload]\n" << ErrorCode::NoError << "sftp_user"
                                      << "Ab6xEg6wOy3dHm7b";
        // Characters such as - . @ and ~ are part of the password and must not end it early.
        QTest::newRow("password with grammar characters") << "[sftp_user:p-a.s@s~:::upload]\n" << ErrorCode::NoError
                                                          << "sftp_user" << "p-a.s@s~";
        QTest::newRow("fewer than two parts") << "[]\n" << ErrorCode::ServerContainerMissingError << "kept" << "kept-pw";
        QTest::newRow("empty") << QString() << ErrorCode::ServerContainerMissingError << "kept" << "kept-pw";
        // Split at its colons this message has three parts, so counting parts would not be enough
        // to refuse it.
        QTest::newRow("docker's complaint") << "Error: No such object: corvel-sftp\n"
                                            << ErrorCode::ServerContainerMissingError << "kept" << "kept-pw";
    }

    void sftpCommand()
    {
        QFETCH(QString, output);
        QFETCH(ErrorCode, error);
        QFETCH(QString, user);
        QFETCH(QString, password);
        SftpProtocolConfig sftp;
        sftp.userName = "kept";
        sftp.password = "kept-pw";
        sftp.port = "222";
        QCOMPARE(applySftpCommand(output, sftp), error);
        QCOMPARE(sftp.userName, user);
        QCOMPARE(sftp.password, password);
        // The printed command carries no port, so the stored one has to stay.
        QCOMPARE(sftp.port, "222");
    }

    void socks5Config_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The form is name:CL:password, where CL marks a password in clear text. Lines before and
        // after it do not matter.
        QTest::newRow("users line") << "config x\nusers proxy_user:CL:Abc123\nauth strong\n" << true << "proxy_user" << "Abc123";
        QTest::newRow("password with - . @") << "users proxy.user:CL:p-a.s@s=+^~%\nauth strong\n" << true << "proxy.user"
                                              << "p-a.s@s=+^~%";
        QTest::newRow("no users line") << "config x\nauth none\n" << false << "kept" << "kept-pw";
        // The word "users" has to open the line. Here it sits inside a quoted log format, and
        // taking it would store user "a" with password "b".
        QTest::newRow("users in another line's text") << "logformat \"users a:CL:b\"\n" << false << "kept" << "kept-pw";
        QTest::newRow("64 KiB line before") << QString(64 * 1024, 'x') + "\nusers u:CL:p\n" << true << "u" << "p";
    }

    void socks5Config()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, user);
        QFETCH(QString, password);
        Socks5ProxyProtocolConfig socks;
        socks.userName = "kept";
        socks.password = "kept-pw";
        // The return value tells whether a users line was found; with false, both fields must
        // still hold what they held before.
        QCOMPARE(applySocks5Config(text, socks), found);
        QCOMPARE(socks.userName, user);
        QCOMPARE(socks.password, password);
    }

    void snapshots_data()
    {
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QJsonObject>("expected"); // the configuration's JSON afterwards
        // Has to equal the JSON of the configuration that snapshots() builds. Port, secret and tag
        // are set there, while the two switches come from the defaults of the configuration.
        const QJsonObject before{{"port", "443"}, {"mtproxy_secret", kSecret}, {"mtproxy_is_enabled", true},
                                 {"mtproxy_nat_enabled", false}, {"mtproxy_tag", kSecretB}};
        // Returns a changed copy of the starting JSON; insert() replaces a key that is already
        // there, so a row names just what differs.
        auto with = [&](const QJsonObject &changes) {
            QJsonObject object = before;
            for (auto it = changes.begin(); it != changes.end(); ++it)
                object.insert(it.key(), it.value());
            return object;
        };
        // Valid JSON, but its top level is an array and not an object, so nothing is taken even
        // though a port stands inside.
        QTest::newRow("array ignored") << QByteArray(R"([{"port":"1"}])") << false << before;
        QTest::newRow("empty") << QByteArray("  \n") << false << before;
        QTest::newRow("broken JSON") << QByteArray(R"({"port":)") << false << before;
        QTest::newRow("port only") << QByteArray(R"({"port":"8443"})") << true << with({{"port", "8443"}});
        QTest::newRow("every key replaces")
            << QJsonDocument(with({{"mtproxy_secret", kSecretC}, {"mtproxy_transport_mode", "faketls"},
                                   {"mtproxy_additional_secrets", QJsonArray{kSecretB}}}))
                   .toJson(QJsonDocument::Compact)
            << true
            << with({{"mtproxy_secret", kSecretC}, {"mtproxy_transport_mode", "faketls"},
                     {"mtproxy_additional_secrets", QJsonArray{kSecretB}}});
        QTest::newRow("wrong types keep the fields")
            << QByteArray(R"({"port":8443,"mtproxy_secret":true,"mtproxy_tag":null,"mtproxy_is_enabled":"no",)"
                          R"("mtproxy_additional_secrets":[1,{}],"mtproxy_workers":"4"})")
            << true << with({{"mtproxy_workers", "4"}});
        // Hostile depth must end in a plain refusal with the port still "443", not in a crash or a
        // half-applied snapshot.
        QTest::newRow("nested 10000 deep") << QByteArray(R"({"port":)") + QByteArray(10000, '[') + QByteArray(10000, ']') + "}"
                                           << false << before;
        // One invalid byte makes the whole snapshot unusable, unlike the TOML reader below, which
        // puts U+FFFD in its place and reads on.
        QTest::newRow("not UTF-8") << QByteArray("{\"mtproxy_tls_domain\":\"\xff\"}") << false << before;
    }

    void snapshots()
    {
        QFETCH(QByteArray, snapshot);
        QFETCH(bool, taken);
        QFETCH(QJsonObject, expected);
        MtProxyProtocolConfig config;
        config.port = "443";
        config.secret = kSecret;
        config.tag = kSecretB;
        QCOMPARE(overlaySnapshot(snapshot, config), taken);
        // Comparing the complete JSON also catches a change to a field that the row does not
        // mention.
        QCOMPARE(config.toJson(), expected);
    }

    // A row that expects kSecret is one where the file is refused, since the field starts with
    // that value.
    void secretFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("secret and newline") << (kSecretC + "\n").toLatin1() << kSecretC;
        QTest::newRow("upper case") << kSecretB.toLatin1() << kSecretB;
        QTest::newRow("31 digits") << kSecretC.left(31).toLatin1() << kSecret;
        // The length is a correct 32 here ("g" and 31 digits), so a check of the length alone
        // would let it through.
        QTest::newRow("a non-hex character") << ("g" + kSecretC.mid(1)).toLatin1() << kSecret;
        // Each line would be valid alone, but the file must hold exactly one secret, so neither is
        // chosen.
        QTest::newRow("two secrets") << (kSecretC + "\n" + kSecretB).toLatin1() << kSecret;
        QTest::newRow("missing") << QByteArray() << kSecret;
    }

    void secretFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QString secret = kSecret;
        applySecretFile(file, secret);
        QCOMPARE(secret, expected);
    }

    // The "expected" column lists just the keys that differ from the base JSON in mtProxyMeta(),
    // plus some that repeat it for clarity.
    void mtProxyMeta_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QString>("startScript");
        QTest::addColumn<QJsonObject>("expected");
        // Pieces of a start script that carry settings: the quoted words compared in the if give
        // the mode, --domain the TLS domain, -P the tag, the echoed list the additional secrets,
        // and NAT_VALUE the internal and external address around its colon. The list has an empty
        // item between its two commas, which must be dropped.
        const QString script = QStringLiteral(
            "if [ \"faketls\" = \"faketls\" ]; then ARGS=\"--domain cdn.example.org\"; fi\n"
            "TAG_ARGS=\"-P %1\"\nfor s in $(echo \"%2,,%3\" | tr ',' ' '); do\nNAT_VALUE=\"10.0.0.2:203.0.113.9\"\n")
                                   .arg(kSecretB, kSecretC, kSecretB);
        // An empty domain does not clear the stored one. With workers_mode=auto the number 6 is
        // not taken over either, so "2" stays.
        QTest::newRow("faketls, empty domain, auto workers")
            << QByteArray("mode=faketls\ndomain=\nworkers_mode=auto\nworkers=6\n") << QString()
            << QJsonObject{{"mtproxy_transport_mode", "faketls"}, {"mtproxy_tls_domain", "kept.example"},
                           {"mtproxy_workers_mode", "auto"}, {"mtproxy_workers", "2"}};
        // The same number 6 does count once the mode is manual.
        QTest::newRow("manual workers") << QByteArray("mode=standard\nworkers_mode=manual\nworkers=6\n") << QString()
                                        << QJsonObject{{"mtproxy_transport_mode", "standard"},
                                                       {"mtproxy_workers_mode", "manual"}, {"mtproxy_workers", "6"}};
        // An empty mode makes applyMtProxyMeta() return false, which sends mtProxyMeta() on to the
        // start script. The empty tag there does not block the one found in the script.
        QTest::newRow("empty mode: the start script")
            << QByteArray("mode=\ntag=\n") << script
            << QJsonObject{{"mtproxy_transport_mode", "faketls"}, {"mtproxy_tls_domain", "cdn.example.org"},
                           {"mtproxy_tag", kSecretB}, {"mtproxy_additional_secrets", QJsonArray{kSecretC, kSecretB}},
                           {"mtproxy_nat_enabled", true}, {"mtproxy_nat_internal_ip", "10.0.0.2"},
                           {"mtproxy_nat_external_ip", "203.0.113.9"}};
        // The script holds a tag, secrets and NAT addresses, and none of them may appear in the
        // result once the meta file names a mode.
        QTest::newRow("a mode skips the start script")
            << QByteArray("mode=standard\n") << script << QJsonObject{{"mtproxy_transport_mode", "standard"}};
        // Of the five items B, empty, C, "bad" and B, the empty and the malformed one are dropped
        // and the repeat is not added again. B and C remain, in order of first appearance.
        QTest::newRow("additional appended once")
            << QByteArray("mode=standard\nadditional=" + kSecretB.toLatin1() + ",," + kSecretC.toLatin1() + ",bad,"
                          + kSecretB.toLatin1() + "\n")
            << QString()
            << QJsonObject{{"mtproxy_transport_mode", "standard"}, {"mtproxy_additional_secrets", QJsonArray{kSecretB, kSecretC}}};
        // nat_enabled appears twice, 0 and then 1, and the later line decides.
        QTest::newRow("nat on, last line counts")
            << QByteArray("mode=standard\nnat_enabled=0\nnat_enabled=1\nnat_internal=10.1.1.1\nnat_external=198.51.100.2\n")
            << QString()
            << QJsonObject{{"mtproxy_transport_mode", "standard"}, {"mtproxy_nat_enabled", true},
                           {"mtproxy_nat_internal_ip", "10.1.1.1"}, {"mtproxy_nat_external_ip", "198.51.100.2"}};
        // Both fields start empty in mtProxyMeta(), so both are filled from the file.
        QTest::newRow("tag and public host only when empty")
            << QByteArray("mode=standard\ntag=" + kSecretC.toLatin1() + "\npublic_host=proxy.example\n") << QString()
            << QJsonObject{{"mtproxy_transport_mode", "standard"}, {"mtproxy_tag", kSecretC},
                           {"mtproxy_public_host", "proxy.example"}};
        // Lines that are not key=value are skipped without ending the reading, so the mode after
        // them is still found.
        QTest::newRow("lines without = and a 64 KiB line")
            << QByteArray("garbage\n" + QByteArray(64 * 1024, 'z') + "\nmode=standard\n") << QString()
            << QJsonObject{{"mtproxy_transport_mode", "standard"}};
    }

    void mtProxyMeta()
    {
        QFETCH(QByteArray, meta);
        QFETCH(QString, startScript);
        QFETCH(QJsonObject, expected);
        MtProxyProtocolConfig config;
        config.port = "443";
        config.tlsDomain = "kept.example";
        config.workers = "2";
        // The start script is a fallback, read just when the meta text did not settle the mode.
        if (!applyMtProxyMeta(meta, config))
            applyMtProxyStartScript(startScript, config);
        // The complete JSON expected when a row changes nothing. A key that is neither here nor in
        // the row, such as the tag, must be absent from the result.
        QJsonObject want{{"port", "443"}, {"mtproxy_is_enabled", true}, {"mtproxy_nat_enabled", false},
                         {"mtproxy_tls_domain", "kept.example"}, {"mtproxy_workers", "2"}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            want.insert(it.key(), it.value());
        QCOMPARE(config.toJson(), want);
    }

    // Reading the same server twice into one configuration must give the same list as reading it
    // once, because the secrets are appended to what is already stored.
    void additionalSecretsOverTwoRuns()
    {
        MtProxyProtocolConfig config;
        const QByteArray meta = "mode=standard\nadditional=" + kSecretB.toLatin1() + ",," + kSecretC.toLatin1() + "\n";
        applyMtProxyMeta(meta, config);
        applyMtProxyMeta(meta, config);
        QCOMPARE(config.additionalSecrets, QStringList({kSecretB, kSecretC}));
        TelemtProtocolConfig telemt;
        // The first user supplies the main secret, and the one named extra_1 goes to the
        // additional secrets. A later user with an ordinary name, such as bob in
        // telemtToml_data(), is not collected.
        const QByteArray toml = "[access.users]\ncorvel = \"" + kSecret.toLatin1() + "\"\nextra_1 = \"" + kSecretB.toLatin1()
            + "\"\n";
        applyTelemtToml(toml, telemt);
        applyTelemtToml(toml, telemt);
        QCOMPARE(telemt.additionalSecrets, QStringList{kSecretB});
    }

    void telemtToml_data()
    {
        QTest::addColumn<QByteArray>("toml");
        QTest::addColumn<QJsonObject>("expected"); // keys of the configuration that change
        QTest::newRow("quoted value with a comment")
            << QByteArray("[censorship]\ntls_domain = \"abc\" # note\n") << QJsonObject{{"telemt_tls_domain", "abc"}};
        // Unquoted text is not valid TOML, yet the reader accepts it, up to the blank before the
        // comment.
        QTest::newRow("bare value with a comment")
            << QByteArray("[censorship]\ntls_domain = abc # note\n") << QJsonObject{{"telemt_tls_domain", "abc"}};
        QTest::newRow("user outside [access.users] ignored")
            << QByteArray("[general]\nalice = \"" + kSecret.toLatin1() + "\"\n") << QJsonObject{};
        QTest::newRow("first user, later ones ignored")
            << QByteArray("[access.users]\nalice = \"" + kSecret.toLatin1() + "\"\nbob = \"" + kSecretB.toLatin1() + "\"\n")
            << QJsonObject{{"telemt_user_name", "alice"}, {"telemt_secret", kSecret}};
        // Quoting makes "a.b" one key. Read as a dotted path it would be key b in a table a, and
        // the user would be lost.
        QTest::newRow("quoted user name")
            << QByteArray("[access.users]\n\"a.b\" = \"" + kSecret.toLatin1() + "\"\n")
            << QJsonObject{{"telemt_user_name", "a.b"}, {"telemt_secret", kSecret}};
        // Name and secret are judged separately: the name is taken although its secret is refused.
        QTest::newRow("bad secret not taken")
            << QByteArray("[access.users]\nalice = \"xyz\"\n") << QJsonObject{{"telemt_user_name", "alice"}};
        // A NAT address both fills the field and switches NAT on, and tls = true becomes the
        // transport mode "faketls". The port 9443 is missing from the expected keys, so the stored
        // "443" has to stay.
        QTest::newRow("modes and switches")
            << QByteArray("[general]\nuse_middle_proxy = false\nmiddle_proxy_nat_ip = \"203.0.113.5\"\nad_tag = \""
                          + kSecretC.toLatin1()
                          + "\"\n[general.modes]\ntls = true\n[general.links]\npublic_host = \"p.example\"\n"
                            "[censorship]\nmask = false\ntls_emulation = true\n[server]\nport = 9443\n")
            << QJsonObject{{"telemt_use_middle_proxy", false}, {"telemt_nat_external_ip", "203.0.113.5"},
                           {"telemt_nat_enabled", true}, {"telemt_tag", kSecretC}, {"telemt_transport_mode", "faketls"},
                           {"telemt_public_host", "p.example"}, {"telemt_mask_enabled", false},
                           {"telemt_tls_emulation", true}};
        QTest::newRow("a key inside a multi-line string is no key")
            << QByteArray("[censorship]\ntls_domain = \"real.example\"\nnote = \"\"\"\ntls_domain = \"evil.example\"\n\"\"\"\n")
            << QJsonObject{{"telemt_tls_domain", "real.example"}};
        // The table header is text inside the string. If it were obeyed, the mode would turn to
        // "faketls" and tls_domain would be looked up in the wrong table.
        QTest::newRow("a key inside a multi-line literal string is no key")
            << QByteArray("[censorship]\nnote = '''\n[general.modes]\ntls = true\n'''\ntls_domain = \"real.example\"\n")
            << QJsonObject{{"telemt_tls_domain", "real.example"}};
        // What came before the open string stands; what follows belongs to no key, so the second
        // domain is not taken.
        QTest::newRow("an unclosed multi-line string ends the reading")
            << QByteArray("[censorship]\ntls_domain = \"real.example\"\nnote = \"\"\"\ntls_domain = \"evil.example\"\n")
            << QJsonObject{{"telemt_tls_domain", "real.example"}};
        QTest::newRow("dotted key in a table") << QByteArray("[general]\nmodes.tls = true\n")
                                               << QJsonObject{{"telemt_transport_mode", "faketls"}};
        QTest::newRow("dotted key at the top")
            << QByteArray("censorship.tls_domain = \"top.example\"\n[general]\n")
            << QJsonObject{{"telemt_tls_domain", "top.example"}};
        QTest::newRow("unicode escapes")
            << QByteArray("[censorship]\ntls_domain = \"\\u0061\\U00000062c.example\"\n")
            << QJsonObject{{"telemt_tls_domain", "abc.example"}};
        QTest::newRow("tls false is standard") << QByteArray("[general.modes]\ntls = false\n")
                                               << QJsonObject{{"telemt_transport_mode", "standard"}};
        QTest::newRow("64 KiB line and not UTF-8")
            << QByteArray("# " + QByteArray(64 * 1024, 'x') + "\n[censorship]\ntls_domain = \"\xff.example\"\n")
            << QJsonObject{{"telemt_tls_domain", QString(QChar(0xfffd)) + ".example"}};
    }

    void telemtToml()
    {
        QFETCH(QByteArray, toml);
        QFETCH(QJsonObject, expected);
        TelemtProtocolConfig config;
        config.port = "443";
        // Taken before the reading, so the defaults need not be listed and a row states just what
        // should change.
        QJsonObject want = config.toJson();
        applyTelemtToml(toml, config);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            want.insert(it.key(), it.value());
        QCOMPARE(config.toJson(), want);
    }

    // Python's own TOML reader sees every key as ours does.
    void tomlAgreesWithTomllib_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("comments after values")
            << "[general]\nuse_middle_proxy = true\nad_tag = \"" + kSecret.toLatin1() + "\" # the tag\n";
        QTest::newRow("spaced table name, literal string")
            << QByteArray("[ general . modes ]\ntls = true # on\n[general.links]\npublic_host = 'literal.example'\n");
        // A # within quotes is data, while in mask=false#c it starts a comment without any blank
        // before it.
        QTest::newRow("hash inside a string")
            << QByteArray("[censorship]\ntls_domain = \"with # hash.example\"\nmask=false#c\ntls_emulation = true\n");
        // Three keys are called port. The full path, including the array of tables, has to keep
        // them apart.
        QTest::newRow("array of tables")
            << QByteArray("[server]\nport = 443\n[server.api]\nport = 9\n[[server.listeners]]\nport = 1\n");
        QTest::newRow("quoted keys")
            << "[access.users]\n\"quoted-user\" = \"" + kSecret.toLatin1() + "\"\nextra_1 = \"" + kSecretB.toLatin1()
                   + "\"\n'lit' = 'x'\n";
        QTest::newRow("escaped quote and backslash") << QByteArray("[censorship]\ntls_domain = \"esc\\\"aped\\\\\"\n");
        QTest::newRow("empty string") << QByteArray("# comment\n\n[general]\nmiddle_proxy_nat_ip = \"\"\n");
        QTest::newRow("multi-line basic string")
            << QByteArray("[censorship]\nnote = \"\"\"\ntls_domain = \"evil.example\"\n\"\"\"\ntls_domain = \"ok.example\"\n");
        QTest::newRow("multi-line literal string") << QByteArray("a = '''\n[general]\nb = 1\n'''\n[general]\nc = 2\n");
        // A backslash at the line end removes the break and all blanks and empty lines after it,
        // giving "one two three". In b five quotes follow the x: two belong to the value and three
        // close it.
        QTest::newRow("line-ending backslash")
            << QByteArray("a = \"\"\"one \\\n    two \\\r\n\n   three\"\"\"\nb = \"\"\"x\"\"\"\"\"\n");
        // Again two of the five quotes belong to the value, giving it'' in a. The six quotes of b
        // are an empty string.
        QTest::newRow("quotes before the closing ones") << QByteArray("a = '''it''''' \nb = \"\"\"\"\"\"\n");
        QTest::newRow("dotted keys")
            << QByteArray("[general]\nmodes.tls = true\n\"quoted\".'lit'.bare = \"x\"\n[censorship]\n a . b = 1\n");
        // Includes a character beyond 16 bits, which takes two QChars, and a NUL, which would cut
        // the value short if it passed through a C string.
        QTest::newRow("escapes")
            << QByteArray("a = \"\\b\\f\\t\\n\\r\\\\\\u00e9\\U0001F600\\u0000\"\nb = \"caf\xc3\xa9\"\n");
        // The values are 17, 0, 1000, 3735928559, 493, 13 and the largest signed 64-bit integer.
        // The fourth no longer fits into 32 signed bits.
        QTest::newRow("integers")
            << QByteArray("a = +17\nb = -0\nc = 1_000\nd = 0xdead_beef\ne = 0o755\nf = 0b1101\ng = 9223372036854775807\n");
        // The brackets and braces within quotes, and the comment, must not end or unbalance the
        // value. The key f at the end shows whether the reader found the true end of both.
        QTest::newRow("arrays and inline tables")
            << QByteArray("a = [\"]\", '#', \"\"\"\n]\"\"\", # c\n  1]\nb = { c = \"}\", d.e = 2 }\nf = 1\n");
        // The plain integer at the end checks that reading goes on after value types the other
        // rows do not use.
        QTest::newRow("dates and floats")
            << QByteArray("a = 1979-05-27 07:32:00Z\nb = 1979-05-27\nc = 3.5e2\nd = inf\ne = 1\n");
        QTest::newRow("Windows line ends") << QByteArray("[general]\r\na = \"x\"\r\nb = '''\r\ny\r\n'''\r\n");
        // [s.t] belongs to the latest element of s, here the first; the second [[s]] then opens a
        // new element.
        QTest::newRow("subtable of an array element") << QByteArray("[[s]]\na = 1\n[s.t]\nb = 2\n[[s]]\na = 3\n");
    }

    void tomlAgreesWithTomllib()
    {
        QFETCH(QByteArray, document);
        TomlOracle oracle;
        QString error;
        if (!oracle.start(&error))
            KY_FIXTURE_UNAVAILABLE(error);
        const std::optional<QList<TomlLeaf>> leaves = oracle.read(document);
        // No result means that the row itself is not valid TOML. This has to be settled before the
        // optional is dereferenced below.
        QVERIFY2(leaves, "tomllib refuses the document");
        const QList<TomlEntry> entries = readTomlEntries(document);
        // Each row holds at least one key, so an empty list means the reader found nothing,
        // whatever the comparison would make of it.
        QVERIFY(!entries.isEmpty());
        const QStringList disagreements = tomlDisagreements(entries, *leaves);
        QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(u'\n')));
    }

    void tproxyMetaAndLinks_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QString>("tgLink"); // before
        QTest::addColumn<QJsonObject>("expected");
        const QString web = QString::fromLatin1(MessengerHosts::kWebLinkHost);
        // A secret is set, but without a host name there is nothing to link to, so neither link is
        // made.
        QTest::newRow("no host name keeps both links")
            << QByteArray("email=a@example.com\n") << QString()
            << QJsonObject{{"tproxy_acme_email", "a@example.com"}};
        // https_port goes to the general "port" key. The links carry the server and the secret but
        // not the port, even though it is 8443 here.
        QTest::newRow("host name and secret fill both")
            << QByteArray("hostname=proxy.example\nhttp_port=8080\nhttps_port=8443\n") << QString()
            << QJsonObject{{"tproxy_hostname", "proxy.example"}, {"tproxy_http_port", "8080"}, {"port", "8443"},
                           {"tproxy_tg_link", "tg://webproxy?server=proxy.example&secret=" + kSecret},
                           {"tproxy_tme_link", "https://" + web + "/webproxy?server=proxy.example&secret=" + kSecret}};
        // The two links are filled independently: the one already present is kept and just the
        // empty one is built.
        QTest::newRow("an existing tg link stays")
            << QByteArray("hostname=proxy.example\n") << "tg://kept"
            << QJsonObject{{"tproxy_hostname", "proxy.example"}, {"tproxy_tg_link", "tg://kept"},
                           {"tproxy_tme_link", "https://" + web + "/webproxy?server=proxy.example&secret=" + kSecret}};
        QTest::newRow("carrier and workers over the defaults")
            << QByteArray("carrier=tls\nworkers=4\nhttp_port=\n") << QString()
            << QJsonObject{{"tproxy_carrier_mode", "tls"}, {"tproxy_workers", "4"}};
        QTest::newRow("empty values keep the fields")
            << QByteArray("carrier=\nworkers=\nhostname=\nhttps_port=\n") << QString() << QJsonObject{};
    }

    void tproxyMetaAndLinks()
    {
        QFETCH(QByteArray, meta);
        QFETCH(QString, tgLink);
        QFETCH(QJsonObject, expected);
        TProxyProtocolConfig config;
        config.port = "443";
        config.httpPort = "80";
        config.carrierMode = "https";
        config.workers = "1";
        config.secret = kSecret;
        config.tgLink = tgLink;
        QJsonObject want = config.toJson();
        applyTProxyMeta(meta, config);
        // Has to follow applyTProxyMeta(), since the host name that the links need comes from the
        // meta text.
        fillTProxyLinks(config);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            want.insert(it.key(), it.value());
        QCOMPARE(config.toJson(), want);
    }

    // In "8443->443" the left number is the published port that is wanted and the right one is the
    // port inside the container: 443 belongs to port and 80 to httpPort.
    void tproxyPortDiscovery_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("httpPort");
        QTest::newRow("both") << "abc corvel-tproxy 0.0.0.0:8443->443/tcp, 0.0.0.0:8080->80/tcp corvel-tproxy" << "8443" << "8080";
        // Docker writes the IPv6 wildcard address either with brackets or bare, so the port has to
        // be taken after the last colon before the arrow.
        QTest::newRow("IPv6 form") << "[::]:8443->443/tcp, :::8080->80/tcp" << "8443" << "8080";
        QTest::newRow("both families, first wins") << "0.0.0.0:9443->443/tcp, [::]:9443->443/tcp" << "9443" << "80";
        QTest::newRow("udp") << "0.0.0.0:7443->443/udp" << "7443" << "80";
        QTest::newRow("nothing published") << "corvel-tproxy Up 5 minutes" << "443" << "80";
        // 4430 begins with 443. The inner port must be matched up to the slash, or 8443 would be
        // taken here.
        QTest::newRow("other inner port") << "0.0.0.0:8443->4430/tcp" << "443" << "80";
    }

    void tproxyPortDiscovery()
    {
        QFETCH(QString, line);
        QFETCH(QString, port);
        QFETCH(QString, httpPort);
        TProxyProtocolConfig config;
        config.port = "443";
        config.httpPort = "80";
        TProxyInstaller::discoverPorts(line, config);
        QCOMPARE(config.port, port);
        QCOMPARE(config.httpPort, httpPort);
    }

    // A count that is not a number reads as 0, whereas a missing CLIENTS line leaves -1, so "no
    // answer" stays distinct from "no clients".
    void diagnosticsOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected"); // port|upstream|clients|time|stats
        QTest::newRow("all") << "PORT_OK=yes\nTG_OK=yes\nCLIENTS=3\nCONF_TIME=2026-12-15 03:00:00\nSTATS=\n"
                             << "1|1|3|2026-12-15 03:00:00|";
        QTest::newRow("another order") << "STATS=\nCONF_TIME=unknown\nCLIENTS=0\nTG_OK=no\nPORT_OK=yes\n" << "1|0|0|unknown|";
        QTest::newRow("clients not a number") << "CLIENTS=many\n" << "0|0|0||";
        QTest::newRow("nothing") << QString() << "0|0|-1||";
        // Blanks around a value are trimmed, and lines with an unknown shape are passed over.
        QTest::newRow("noise and blanks") << "\n\nwarning: x\nPORT_OK= yes \n" << "1|0|-1||";
    }

    void diagnosticsOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        MtProxyContainerDiagnostics diagnostics;
        mtproxydiagnostics::read(output, diagnostics);
        // QString::number() prints the two booleans as 1 or 0, which is the form used in the
        // table.
        QCOMPARE(QStringList({QString::number(diagnostics.portReachable), QString::number(diagnostics.upstreamReachable),
                              QString::number(diagnostics.clientsConnected), diagnostics.lastConfigRefresh,
                              diagnostics.statsEndpoint})
                     .join('|'),
                 expected);
    }

    // The command itself, run by a shell over stand-ins for what it asks
    // (sudo, ss, curl, conntrack, docker, stat): only established
    // connections from public addresses count, each address once.
    void diagnosticsCommandCountsPublicClients()
    {
        // Declared before the process, so it is destroyed after it and the scripts outlive the
        // shell that runs them.
        QTemporaryDir bin;
        const QMap<QString, QByteArray> standIns = {
            {"sudo", "#!/bin/sh\nexec \"$@\"\n"},
            {"ss", "#!/bin/sh\necho 'LISTEN 0 4096 0.0.0.0:8443 0.0.0.0:* users:((\"mtproto-proxy\",pid=7,fd=3))'\n"},
            {"curl", "#!/bin/sh\nprintf 200\n"},
            {"docker", "#!/bin/sh\nshift 2\nexec \"$@\"\n"},
            {"stat", "#!/bin/sh\necho '2026-03-04 05:06:07.890123 +0000'\n"},
            {"conntrack",
             "#!/bin/sh\ncat <<'EOF'\n"
             "tcp 6 431999 ESTABLISHED src=198.51.100.7 dst=172.17.0.2 sport=50000 dport=8443 src=172.17.0.2 dst=198.51.100.7\n"
             "tcp 6 431999 ESTABLISHED src=198.51.100.7 dst=172.17.0.2 sport=50001 dport=8443 src=172.17.0.2 dst=198.51.100.7\n"
             "tcp 6 431999 ESTABLISHED src=203.0.113.5 dst=172.17.0.2 sport=50002 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=2001:db8::5 dst=172.17.0.2 sport=50002 dport=8443\n"
             "tcp 6 120 TIME_WAIT src=192.0.2.9 dst=172.17.0.2 sport=50003 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=10.0.0.1 dst=172.17.0.2 sport=50004 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=192.168.1.2 dst=172.17.0.2 sport=50005 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=172.20.0.1 dst=172.17.0.2 sport=50006 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=127.0.0.1 dst=172.17.0.2 sport=50007 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=fe80::1 dst=172.17.0.2 sport=50008 dport=8443\n"
             "tcp 6 431999 ESTABLISHED src=fd12:3456::1 dst=172.17.0.2 sport=50009 dport=8443\n"
             "EOF\n"},
        };
        for (auto it = standIns.cbegin(); it != standIns.cend(); ++it) {
            QFile file(bin.filePath(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
            // Closing writes out the buffered text; Linux also refuses to execute a file that is
            // still open for writing.
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        ky::test::TestProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The scripts' directory comes first so that they win over real tools of the same name.
        // The system directories stay for the ordinary ones, such as cat in the conntrack script.
        environment.insert("PATH", bin.path() + ":/usr/bin:/bin");
        shell.setProcessEnvironment(environment);
        // The port must be the one that the ss and conntrack scripts print, or no listener and no
        // client would match.
        shell.start("/bin/sh", {"-c", mtproxydiagnostics::command(DockerContainer::MtProxy, 8443)});
        QVERIFY(shell.waitForFinished(30000));
        MtProxyContainerDiagnostics diagnostics;
        mtproxydiagnostics::read(QString::fromUtf8(shell.readAllStandardOutput()), diagnostics);
        QVERIFY(diagnostics.portReachable);
        QVERIFY(diagnostics.upstreamReachable);
        QCOMPARE(diagnostics.clientsConnected, 3); // 198.51.100.7, 203.0.113.5, 2001:db8::5
        // The fraction of a second and the time zone that stat printed are cut off.
        QCOMPARE(diagnostics.lastConfigRefresh, "2026-03-04 05:06:07");
        QCOMPARE(diagnostics.statsEndpoint, QString());
    }

    void diagnosticsCommand()
    {
        const QString command = mtproxydiagnostics::command(DockerContainer::Telemt, 8443);
        // Pins the start of the text: the container name follows from the container type, and the
        // port is placed into the pattern that grep looks for.
        QVERIFY(command.startsWith("CN=corvel-telemt; PORT_OK=$(sudo ss -tlnp 2>/dev/null | grep -q :8443 && "));
        QVERIFY(command.contains("https://" + QString(MessengerHosts::kCoreHost) + MessengerHosts::kProxySecretPath));
        // The file whose modification time is reported depends on the container: config.toml for
        // Telemt, proxy-multi.conf for MtProxy in the check after this one.
        QVERIFY(command.contains("stat -c \"%y\" /data/config.toml"));
        QVERIFY(mtproxydiagnostics::command(DockerContainer::MtProxy, 443).contains("/data/proxy-multi.conf"));
        QVERIFY(command.endsWith("echo \"STATS=\";"));
        QVERIFY(!command.contains('\n')); // one line: the session runs lines one by one
    }
};

QTEST_GUILESS_MAIN(TestReadbackRules)
#include "tst_readbackrules.moc"
