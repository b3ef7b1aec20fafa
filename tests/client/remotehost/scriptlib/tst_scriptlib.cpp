/*
 * Exercises the script library with Qt Test: loading script texts, building the base variables for
 * a server, checking values against a grammar per kind, and putting values into scripts.
 * Table-driven tests come in pairs, where the slot ending in _data fills rows and its partner runs
 * once per row, reading the columns with QFETCH. The tests share no state, so each can run alone.
 * No server is contacted, but the address rows do depend on how the machine resolves names.
 */
#include <QTest>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "client/remotehost/scriptlib/variablesubstitution.h"

using namespace corvel;

// Test tables store their cells by meta-type, so these enums are registered before addColumn and
// QFETCH use them. The macro has to stand at global scope, hence the qualified names.
Q_DECLARE_METATYPE(corvel::ContainerScriptKind)
Q_DECLARE_METATYPE(corvel::ScriptValueKind)

namespace {

// Scans the list front to back and returns the first match, so a repeated name would show only its
// first value.
QString valueOf(const ScriptVariables &vars, const QString &name)
{
    for (const auto &[key, value] : vars)
        if (key == name)
            return value;
    // A visible marker keeps a missing variable apart from one that is present but empty. The
    // serverAddress rows expect this exact text, so change both together.
    return QStringLiteral("<absent>");
}

// Only the host varies between tests. The values are positional and must follow the order
// ServerCredentials expects.
ServerCredentials credentialsFor(const QString &host)
{
    return {host, QStringLiteral("admin"), QStringLiteral("secret"), 22};
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// _data slot must keep its partner's exact name or the test runs without its rows.
class TestScriptLib : public QObject
{
    Q_OBJECT

private slots:
    void loadsScripts_data();
    void loadsScripts();
    void sharedScripts();

    void baseVarsInOrderWithDefaults();
    void serverAddress_data();
    void serverAddress();
    void baseVarsRefuseCommandText_data();
    void baseVarsRefuseCommandText();

    void valueGrammar_data();
    void valueGrammar();
    void unregisteredVariableIsRefused();
    void remotePaths_data();
    void remotePaths();
    void freeTextReachesShellsEncoded();
};

void TestScriptLib::loadsScripts_data()
{
    // Column names and types must match the QFETCH lines in loadsScripts, since they are looked up
    // by text at run time.
    QTest::addColumn<ContainerScriptKind>("kind");
    QTest::addColumn<DockerContainer>("container");
    QTest::addColumn<QString>("expectedStart");

    // The variable is still unreplaced in the expected text, because loading returns the raw
    // script and substitution is a separate step.
    QTest::newRow("openvpn client template") << ContainerScriptKind::OpenVpnTemplate << DockerContainer::OpenVpn
                                             << "client\ndev tun\nproto $OPENVPN_TRANSPORT_PROTO\n";
    QTest::newRow("carriage returns removed") << ContainerScriptKind::JsonTemplate << DockerContainer::Dns
                                              << "first line\nsecond line\n";
    // An empty expectation means the loaded text itself must be empty, not that any text will do.
    QTest::newRow("container without folder") << ContainerScriptKind::Dockerfile << DockerContainer::ShadowSocks
                                              << "";
    QTest::newRow("missing resource") << ContainerScriptKind::JsonTemplate << DockerContainer::Sftp << "";
    // The cast makes a value that names no script kind; the lookup must answer it with empty text.
    QTest::newRow("kind outside the table") << ContainerScriptKind(42) << DockerContainer::OpenVpn << "";
}

void TestScriptLib::loadsScripts()
{
    QFETCH(ContainerScriptKind, kind);
    QFETCH(DockerContainer, container);
    QFETCH(QString, expectedStart);

    const QString text = scriptData(kind, container);
    // Every string starts with the empty string, so without this branch the rows expecting nothing
    // would pass on any text.
    if (expectedStart.isEmpty())
        QVERIFY(text.isEmpty());
    else
        QVERIFY(text.startsWith(expectedStart));
    QVERIFY(!text.contains('\r'));
}

void TestScriptLib::sharedScripts()
{
    QCOMPARE(sharedScriptData(SharedScriptKind::CheckConnection), QString("uname -a\n"));
    QCOMPARE(sharedScriptData(SharedScriptKind(99)), QString());
    // The two CorvelWG generations live in differently named folders.
    QCOMPARE(containerScriptFolder(DockerContainer::Cwg), QString("cwg_legacy"));
    QCOMPARE(containerScriptFolder(DockerContainer::Cwg2), QString("cwg"));
}

void TestScriptLib::baseVarsInOrderWithDefaults()
{
    // Starts as a failure so that the check below proves success was written, not just left
    // untouched.
    ErrorCode error = ErrorCode::UnknownError;
    const ScriptVariables vars =
        genBaseVars(credentialsFor("203.0.113.7"), DockerContainer::OpenVpn, QString(), QString(), &error);
    QCOMPARE(error, ErrorCode::NoError);

    QStringList names;
    for (const auto &pair : vars)
        names << pair.first;
    // Comparing the whole list catches a missing, extra or reordered variable. $SERVER_IP_ADDRESS
    // appears because the host is already an address; serverAddress covers the cases where it is
    // left out.
    QCOMPARE(names, QStringList({"$REMOTE_HOST", "$CONTAINER_NAME", "$DOCKERFILE_FOLDER", "$SERVER_IP_ADDRESS",
                                 "$PRIMARY_SERVER_DNS", "$SECONDARY_SERVER_DNS", "$IPSEC_VPN_L2TP_NET",
                                 "$IPSEC_VPN_L2TP_POOL", "$IPSEC_VPN_L2TP_LOCAL", "$IPSEC_VPN_XAUTH_NET",
                                 "$IPSEC_VPN_XAUTH_POOL", "$IPSEC_VPN_SHA2_TRUNCBUG",
                                 "$IPSEC_VPN_VPN_ANDROID_MTU_FIX", "$IPSEC_VPN_DISABLE_IKEV2",
                                 "$IPSEC_VPN_DISABLE_L2TP", "$IPSEC_VPN_DISABLE_XAUTH", "$IPSEC_VPN_C2C_TRAFFIC"}));
    QCOMPARE(valueOf(vars, "$CONTAINER_NAME"), QString("corvel-openvpn"));
    QCOMPARE(valueOf(vars, "$DOCKERFILE_FOLDER"), QString("/opt/corvel/corvel-openvpn"));
    // Both DNS arguments were empty above, so these are the fallback values; the second call shows
    // that given ones win.
    QCOMPARE(valueOf(vars, "$PRIMARY_SERVER_DNS"), QString("8.8.8.8"));
    QCOMPARE(valueOf(vars, "$SECONDARY_SERVER_DNS"), QString("8.8.4.4"));

    const ScriptVariables chosen =
        genBaseVars(credentialsFor("203.0.113.7"), DockerContainer::OpenVpn, "1.1.1.1", "9.9.9.9");
    QCOMPARE(valueOf(chosen, "$PRIMARY_SERVER_DNS"), QString("1.1.1.1"));
    QCOMPARE(valueOf(chosen, "$SECONDARY_SERVER_DNS"), QString("9.9.9.9"));
}

void TestScriptLib::serverAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<DockerContainer>("container");
    QTest::addColumn<QString>("expected");

    // Names under .invalid are reserved and do not resolve, so getting the name back shows that
    // these containers do not depend on a lookup.
    QTest::newRow("xray keeps the name") << "vpn.example.invalid" << DockerContainer::Xray << "vpn.example.invalid";
    QTest::newRow("cwg keeps the name") << "vpn.example.invalid" << DockerContainer::Cwg << "vpn.example.invalid";
    QTest::newRow("cwg2 keeps the name") << "vpn.example.invalid" << DockerContainer::Cwg2 << "vpn.example.invalid";
    QTest::newRow("wireguard keeps the name") << "vpn.example.invalid" << DockerContainer::WireGuard
                                              << "vpn.example.invalid";
    // The expected value here also stands for ::1, see the comparison in serverAddress.
    QTest::newRow("openvpn resolves a name") << "localhost" << DockerContainer::OpenVpn << "127.0.0.1";
    QTest::newRow("openvpn on an address") << "2001:db8::5" << DockerContainer::OpenVpn << "2001:db8::5";
    QTest::newRow("unresolvable name leaves the pair out") << "no-such-host.invalid" << DockerContainer::OpenVpn
                                                           << "<absent>";
    QTest::newRow("empty host leaves the pair out") << "" << DockerContainer::Sftp << "<absent>";
}

void TestScriptLib::serverAddress()
{
    QFETCH(QString, host);
    QFETCH(DockerContainer, container);
    QFETCH(QString, expected);

    ErrorCode error = ErrorCode::UnknownError;
    const ScriptVariables vars = genBaseVars(credentialsFor(host), container, QString(), QString(), &error);
    // Holds for the rows without an address too: a name that fails to resolve drops the pair but
    // is not reported as an error.
    QCOMPARE(error, ErrorCode::NoError);
    const QString actual = valueOf(vars, "$SERVER_IP_ADDRESS");
    // Depending on the machine, localhost may resolve to IPv4 or IPv6 first, so either loopback
    // address is accepted.
    if (expected == "127.0.0.1")
        QVERIFY2(actual == "127.0.0.1" || actual == "::1", qPrintable(actual));
    else
        QCOMPARE(actual, expected);
}

void TestScriptLib::baseVarsRefuseCommandText_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("primaryDns");

    // Each row spoils just one of the two inputs, so the refusal can be traced to that one.
    QTest::newRow("command after the host") << "203.0.113.7; reboot" << "";
    QTest::newRow("substitution in the host") << "$(touch /tmp/owned)" << "";
    QTest::newRow("host with a blank") << "my host" << "";
    QTest::newRow("dns with a pipe") << "203.0.113.7" << "8.8.8.8|sh";
    QTest::newRow("dns with a line break") << "203.0.113.7" << "8.8.8.8\nreboot";
}

void TestScriptLib::baseVarsRefuseCommandText()
{
    QFETCH(QString, host);
    QFETCH(QString, primaryDns);

    // Starts as success, the reverse of the tests above, so the refusal must be written by the
    // call.
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = genBaseVars(credentialsFor(host), DockerContainer::Sftp, primaryDns, QString(), &error);
    QCOMPARE(error, ErrorCode::ServerCheckFailed);
    // One bad value empties the whole list, including pairs whose own values were fine.
    QVERIFY(vars.isEmpty());
}

void TestScriptLib::valueGrammar_data()
{
    QTest::addColumn<ScriptValueKind>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");

    using K = ScriptValueKind;
    QTest::newRow("port") << K::Port << "443" << true;
    QTest::newRow("port 65535") << K::Port << "65535" << true;
    // Together with the rows around it this fixes the range: 1 is the lowest possible port, 65535
    // passes and 65536 fails.
    QTest::newRow("port 0") << K::Port << "0" << false;
    QTest::newRow("port too large") << K::Port << "65536" << false;
    QTest::newRow("port with command") << K::Port << "443;reboot" << false;
    // Qt's number parsing accepts a leading plus, so converting the text and checking the range
    // would not be enough to refuse this.
    QTest::newRow("port with sign") << K::Port << "+443" << false;
    QTest::newRow("host name") << K::Host << "www.example.com" << true;
    QTest::newRow("host ipv6") << K::Host << "2001:db8::1" << true;
    QTest::newRow("host with substitution") << K::Host << "a`id`.com" << false;
    QTest::newRow("host with scope") << K::Host << "fe80::1%eth0" << false;
    QTest::newRow("ip address") << K::IpAddress << "198.51.100.4" << true;
    // Unlike Host, this kind takes literal addresses only.
    QTest::newRow("ip address that is a name") << K::IpAddress << "example.com" << false;
    QTest::newRow("ipv4") << K::Ipv4Address << "10.8.0.0" << true;
    QTest::newRow("ipv4 out of range") << K::Ipv4Address << "10.8.0.256" << false;
    QTest::newRow("number range") << K::NumberRange << "100-200" << true;
    QTest::newRow("number range open") << K::NumberRange << "100-" << false;
    QTest::newRow("name") << K::Name << "client_1.phone" << true;
    // A command could read a leading dash as the start of an option. Dashes are legal characters
    // elsewhere, as the cipher row shows for its own kind.
    QTest::newRow("name starting with dash") << K::Name << "-rf" << false;
    QTest::newRow("name with quote") << K::Name << "o'neil" << false;
    QTest::newRow("cipher") << K::Word << "AES-256-GCM" << true;
    QTest::newRow("cipher with space") << K::Word << "AES-256-GCM reboot" << false;
    QTest::newRow("password") << K::Password << "Xy7.pa-ss_word~" << true;
    QTest::newRow("password with blank") << K::Password << "pass word" << false;
    QTest::newRow("password with colon") << K::Password << "pass:word" << false;
    QTest::newRow("hex secret") << K::HexSecret << "0123456789abcdef0123456789ABCDEF" << true;
    // The length is even, so the final g is the only thing wrong with it.
    QTest::newRow("secret not hex") << K::HexSecret << "0123456789abcdeg" << false;
    QTest::newRow("secret list") << K::HexSecretList << "00ff,ab12" << true;
    QTest::newRow("secret list with empty entry") << K::HexSecretList << "00ff,,ab12" << false;
    QTest::newRow("base64 key") << K::Base64Key << "q83vEjRWeJA=" << true;
    QTest::newRow("email") << K::Email << "admin@example.org" << true;
    QTest::newRow("email with command") << K::Email << "admin@example.org;id" << false;
    QTest::newRow("junk tags") << K::JunkTags << "<r 2><b 0x8580000100010000><c><t>" << true;
    // The first > closes the tag and the second is left outside any tag, which the grammar does
    // not allow.
    QTest::newRow("junk tags with redirect") << K::JunkTags << "<r 2>>/etc/passwd" << false;
    QTest::newRow("socks users") << K::Socks5Users << "users alice:CL:s3cret" << true;
    // The value holds a single user entry; a second one is refused even though it has the same
    // form.
    QTest::newRow("socks users with extra entry") << K::Socks5Users << "users alice:CL:s3cret bob:CL:x" << false;
    QTest::newRow("config text") << K::ConfigText << "push \"route 10.0.0.0 255.0.0.0\"\nverb 4" << true;
    // Free text reaches shells only encoded, so shell syntax in it is just text.
    QTest::newRow("config text with shell syntax") << K::ConfigText << "verb $(id) `id` \\ ' \" ;" << true;
    // Line breaks are fine in config text, as the row with two lines shows, but the escape control
    // byte is not.
    QTest::newRow("config text with escape byte") << K::ConfigText << "verb\x1b[2J" << false;
    // The grammar judges form, not presence: an empty port passes although 0 does not, so a caller
    // that needs a value must check for emptiness itself.
    QTest::newRow("empty values pass") << K::Port << "" << true;
}

void TestScriptLib::valueGrammar()
{
    QFETCH(ScriptValueKind, kind);
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QCOMPARE(isValidScriptValue(kind, value), valid);
}

void TestScriptLib::unregisteredVariableIsRefused()
{
    // The value is harmless, so the refusal comes from the name alone.
    QCOMPARE(checkScriptVariables({{"$NOT_A_KNOWN_VARIABLE", "x"}}), ErrorCode::ServerCheckFailed);
    QCOMPARE(checkScriptVariables({{"$OPENVPN_PORT", "1194"}}), ErrorCode::NoError);
}

void TestScriptLib::remotePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "/opt/corvel/openvpn/server.conf" << true;
    QTest::newRow("relative") << "opt/x" << false;
    QTest::newRow("quote") << "/tmp/x' ; reboot ; '" << false;
    QTest::newRow("substitution") << "/tmp/$(id)" << false;
    // Every character here is also fine in an ordinary path, so checking characters alone would
    // let it through; the parent step has to be looked for.
    QTest::newRow("parent folder") << "/opt/../etc/shadow" << false;
    QTest::newRow("blank") << "/tmp/a b" << false;
}

void TestScriptLib::remotePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRemotePath(path), safe);
}

void TestScriptLib::freeTextReachesShellsEncoded()
{
    // Mixes quotes, a command separator, a line that would end a here-document, and both forms of
    // command substitution.
    const QString text = "verb 4\"; touch /x\nEOF\n`id` $(id) '";
    const ScriptVariables vars{{"$OPENVPN_PORT", "1194"}, {"$OPENVPN_ADDITIONAL_SERVER_CONFIG", text}};
    const QString script = "port $OPENVPN_PORT\n$OPENVPN_ADDITIONAL_SERVER_CONFIG";

    const QString forShell = substituteForShell(script, vars);
    // The port goes in as it is, while the free text becomes a command that decodes it on the
    // remote side. Base64 is taken over the UTF-8 bytes and toBase64 adds no line breaks.
    QCOMPARE(forShell, "port 1194\n$(echo " + QString::fromLatin1(text.toUtf8().toBase64()) + " | base64 -d)");
    // One line of inert characters, whatever the text holds.
    const QString encoded = forShell.section('\n', 1);
    // The section runs from the first line break to the end, so any further break would still be
    // counted.
    QCOMPARE(encoded.count('\n'), 0);
    QVERIFY(!encoded.contains('\'') && !encoded.contains('"') && !encoded.contains('`') && !encoded.contains(';'));
    // Empty text leaves nothing between the brackets, not a decode command with no input.
    QCOMPARE(substituteForShell("[$OPENVPN_ADDITIONAL_SERVER_CONFIG]", {{"$OPENVPN_ADDITIONAL_SERVER_CONFIG", ""}}),
             QString("[]"));

    // A client profile built here holds the text as typed.
    QCOMPARE(substituteInTemplate(script, vars), "port 1194\n" + text);
}

// Runs with a core application only, so no display is needed. The moc include below is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestScriptLib)
#include "tst_scriptlib.moc"
