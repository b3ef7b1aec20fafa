/*
 * Feeds fixed server output and stored settings to the container set-up's rules and compares the
 * code, command or config that comes out, with no host involved. The output rules are plain text
 * matching, so the rows pair a message that must be recognised with near misses that must not be.
 * The port check is followed from stored settings through PortCheck to the exact shell commands.
 * The last cases go through InstallController, which takes values out of a configure script's
 * output and composes the script that removes a container.
 */
#include <QTest>

#include "client/servers/controllers/containersetuprules.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/installers/installerbase.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

using namespace corvel;
using namespace corvel::ContainerSetupRules;

namespace {

// 32 hexadecimal digits in both cases, so a test also shows that the secret is stored as printed,
// without a change of case.
const QString kSecret = QStringLiteral("0123456789abcdef0123456789ABCDEF");
// 56 characters from a to z and 2 to 7 before the suffix, the form of a version 3 onion name: the
// full 32 letter alphabet, then a to x for the other 24.
const QString kOnion = QStringLiteral("abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion");

// Gives the config a fresh install would start from, with the default port and transport of the
// container's main protocol. The cases then change only the fields they are about.
ContainerConfig defaultsOf(DockerContainer container)
{
    const Proto proto = ContainerProps::defaultProtocol(container);
    InstallerBase base;
    return base.createDefaultConfig(container, ProtocolProps::defaultPort(proto),
                                    ProtocolProps::defaultTransportProto(proto));
}

} // namespace

// What the container set-up reads in a server's words: each step's output
// to its code, the port check's command, and the values a configure script
// prints.
class TestContainerSetupRules : public QObject
{
    Q_OBJECT

private slots:
    // The output is what the check script prints for a user who isn't root: first the name of the
    // admin group, then any complaint from the commands it tried. QTest finds this function by the
    // _data suffix, so it has to be renamed together with its test.
    void sudoCheck_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("output");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("root, nothing printed") << "root" << "" << ErrorCode::NoError;
        QTest::newRow("member, nothing else") << "admin" << "sudo\n" << ErrorCode::NoError;
        QTest::newRow("wheel member") << "admin" << "wheel\n" << ErrorCode::NoError;
        // For anyone but root, empty output lacks the group name, so it counts as not being in the
        // group and never as success.
        QTest::newRow("script never ran") << "admin" << "" << ErrorCode::ServerUserNotInSudo;
        QTest::newRow("no sudo package") << "admin" << "sh: 1: sudo: not found\n"
                                         << ErrorCode::ServerSudoPackageIsNotPreinstalled;
        // The shell says that uname is missing, in a line that starts with sudo. Only sudo itself
        // missing is a sudo fault, so looking for "sudo" and "not found" anywhere in the text
        // would be too wide.
        QTest::newRow("probe missing is no sudo fault")
            << "admin" << "sudo\nsudo: uname: command not found\n" << ErrorCode::NoError;
        QTest::newRow("home missing") << "admin" << "sudo\nsh: 1: cd: can't cd to /home/admin\n"
                                      << ErrorCode::ServerUserDirectoryNotAccessible;
        QTest::newRow("no rule") << "admin" << "sudo\nadmin is not in the sudoers file.\n"
                                 << ErrorCode::ServerUserNotAllowedInSudoers;
        QTest::newRow("rule forbids") << "admin"
                                      << "sudo\nSorry, user admin is not allowed to execute '/usr/bin/uname' as root.\n"
                                      << ErrorCode::ServerUserNotAllowedInSudoers;
        QTest::newRow("password asked") << "admin" << "sudo\nsudo: a password is required\n"
                                        << ErrorCode::ServerUserPasswordRequired;
        // Root is excused from the group name, but not from the other complaints.
        QTest::newRow("root with password words") << "root" << "sudo: a password is required\n"
                                                  << ErrorCode::ServerUserPasswordRequired;
        // User names are case-sensitive on Linux, so only the exact name root gets the exemption.
        QTest::newRow("Root is not root") << "Root" << "" << ErrorCode::ServerUserNotInSudo;
    }

    void sudoCheck()
    {
        QFETCH(QString, user);
        QFETCH(QString, output);
        QFETCH(ErrorCode, expected);
        // The qualified name is needed here: inside the class, plain sudoCheck would find the test
        // slot of the same name. The same goes for the other rules tested below.
        QCOMPARE(ContainerSetupRules::sudoCheck(user, output, ErrorCode::NoError), expected);
    }

    // Root with empty output would pass on the text alone. An error from the run itself comes
    // first, because the output of a broken run proves nothing.
    void sudoCheckKeepsTheRunError()
    {
        QCOMPARE(ContainerSetupRules::sudoCheck("root", "", ErrorCode::SshTimeoutError), ErrorCode::SshTimeoutError);
    }

    void packageManagerState_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<PackageManagerState>("expected");
        QTest::newRow("free") << "" << PackageManagerState::Free;
        QTest::newRow("only line breaks") << "\n\n" << PackageManagerState::Free;
        // fuser prints the pid of the process that holds the lock, so a number left after trimming
        // means busy.
        QTest::newRow("holder") << " 4242\n" << PackageManagerState::Busy;
        // A missing tool means that the check can't be made, not that the lock is held. It counts
        // as free, so such a host isn't kept waiting for nothing.
        QTest::newRow("no fuser") << "fuser not installed\n" << PackageManagerState::Free;
        QTest::newRow("no cat") << "cat not installed\n" << PackageManagerState::Free;
        QTest::newRow("no manager") << "Packet manager not found\nInternal error\n" << PackageManagerState::Missing;
    }

    void packageManagerState()
    {
        QFETCH(QString, output);
        QFETCH(PackageManagerState, expected);
        QCOMPARE(ContainerSetupRules::packageManagerState(output), expected);
    }

    // Each package manager words its lock message differently, and all of them must give
    // ServerPacketManagerError. A change to the patterns has to keep every wording here.
    void dockerInstall_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("installed") << "Docker version 24.0.5, build ced0996\nLinux 6.1.0\n" << ErrorCode::NoError;
        QTest::newRow("apt lock")
            << "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)\n"
            << ErrorCode::ServerPacketManagerError;
        QTest::newRow("dpkg frontend lock")
            << "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?\n"
            << ErrorCode::ServerPacketManagerError;
        QTest::newRow("dpkg administration directory")
            << "E: Unable to lock the administration directory (/var/lib/dpkg/), is another process using it?\n"
            << ErrorCode::ServerPacketManagerError;
        QTest::newRow("yum") << "Another app is currently holding the yum lock; waiting for it to exit...\n"
                             << ErrorCode::ServerPacketManagerError;
        QTest::newRow("dnf") << "Waiting for process with pid 4242 to finish.\n" << ErrorCode::ServerPacketManagerError;
        QTest::newRow("zypper") << "System management is locked by the application with pid 4242 (zypper).\n"
                                << ErrorCode::ServerPacketManagerError;
        QTest::newRow("pacman") << "error: failed to init transaction (unable to lock database)\n"
                                << ErrorCode::ServerPacketManagerError;
        // "block", "clock" and "unlocked" all contain "lock". Normal installation output has such
        // words, so a bare search for "lock" would turn a good install into an error.
        QTest::newRow("block, clock, unlocked") << "Setting up docker.io ... block device ok\nclock skew none\n"
                                                   "keyring unlocked\nDocker version 24.0.5\n"
                                                << ErrorCode::NoError;
        QTest::newRow("podman") << "Container runtime is not supported\n"
                                << ErrorCode::ServerContainerRuntimeNotSupported;
        QTest::newRow("sudo: not found") << "sudo: docker: command not found\n" << ErrorCode::ServerDockerFailedError;
        QTest::newRow("docker: not found") << "sh: 1: docker: not found\n" << ErrorCode::ServerDockerFailedError;
        // "not found" counts only when it is about docker or sudo. Other packages may be reported
        // missing while Docker itself is there.
        QTest::newRow("not found elsewhere") << "package foo not found\n" << ErrorCode::NoError;
        QTest::newRow("service") << "Container runtime service not running\n"
                                 << ErrorCode::ContainerRuntimeServiceNotRunning;
        // Two faults in one output: the lock is reported, so its test has to come before the one
        // for the runtime.
        QTest::newRow("lock before the rest")
            << "E: Could not get lock /var/lib/dpkg/lock\nContainer runtime is not supported\n"
            << ErrorCode::ServerPacketManagerError;
    }

    void dockerInstall()
    {
        QFETCH(QString, output);
        QFETCH(ErrorCode, expected);
        QCOMPARE(ContainerSetupRules::dockerInstall(output, ErrorCode::NoError), expected);
    }

    void imageBuild_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("built") << "Successfully tagged corvel-xray:latest\n" << ErrorCode::NoError;
        QTest::newRow("cgroups v2") << "Error: this image doesn't work on cgroups v2\n" << ErrorCode::ServerDockerOnCgroupsV2;
        QTest::newRow("cgroup mount") << "cgroup mountpoint does not exist: unknown\n" << ErrorCode::ServerCgroupMountpoint;
        QTest::newRow("pull limit") << "toomanyrequests: You have reached your pull rate limit. You may increase "
                                       "the limit by authenticating and upgrading\n"
                                    << ErrorCode::DockerPullRateLimit;
        // Only part of the registry's message. The words alone, without the rest of the refusal,
        // must not be taken for the limit.
        QTest::newRow("half the pull limit") << "pull rate limit\n" << ErrorCode::NoError;
        // The classic builder and BuildKit word a failed step differently, so this row and the
        // next each need a pattern of their own.
        QTest::newRow("step failed") << "The command '/bin/sh -c apk add xray' returned a non-zero code: 1\n"
                                     << ErrorCode::ServerDockerFailedError;
        QTest::newRow("buildkit") << "ERROR: failed to solve: process \"/bin/sh -c make\" did not complete\n"
                                  << ErrorCode::ServerDockerFailedError;
        QTest::newRow("no image") << "Unable to find image 'alpine:3.19' locally\n" << ErrorCode::ServerDockerFailedError;
        QTest::newRow("no network") << "curl: (7) Couldn't connect to server\n" << ErrorCode::ServerDockerFailedError;
    }

    void imageBuild()
    {
        QFETCH(QString, output);
        QFETCH(ErrorCode, expected);
        QCOMPARE(ContainerSetupRules::imageBuild(output, ErrorCode::NoError), expected);
    }

    void containerRun_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("started") << "3f2a9c\n" << ErrorCode::NoError;
        QTest::newRow("port taken") << "Error starting userland proxy: listen tcp4 0.0.0.0:443: bind: address already "
                                       "in use.\n"
                                    << ErrorCode::ServerPortAlreadyAllocatedError;
        // A container name that is taken gives the same code as a taken port, since both messages
        // say that something is already in use.
        QTest::newRow("name taken") << "The container name \"/corvel-xray\" is already in use by container \"3f2a\".\n"
                                    << ErrorCode::ServerPortAlreadyAllocatedError;
        QTest::newRow("publish") << "docker: invalid publish opts format\n" << ErrorCode::ServerDockerFailedError;
        QTest::newRow("no such image") << "Error: No such image: corvel-xray\n" << ErrorCode::ServerDockerFailedError;
    }

    void containerRun()
    {
        QFETCH(QString, output);
        QFETCH(ErrorCode, expected);
        QCOMPARE(ContainerSetupRules::containerRun(output, ErrorCode::NoError), expected);
    }

    // Decides whether a failed docker command means that the container isn't there to be used.
    // Docker's daemon prefix is required, and for "No such container" the name must be the one
    // asked about, both in any letter case.
    void containerMissing_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("missing");
        QTest::newRow("no such container") << "Error response from daemon: No such container: corvel-xray" << true;
        QTest::newRow("any case") << "error RESPONSE from daemon: no such CONTAINER: CORVEL-XRAY" << true;
        QTest::newRow("another container") << "Error response from daemon: No such container: corvel-dns" << false;
        // A stopped container counts as missing too. Docker names it by id here, so this message
        // can't be tied to the container's name.
        QTest::newRow("stopped") << "Error response from daemon: Container 3f2a is not running" << true;
        const QString stopped = "Error response from daemon: Container 3f2a is not running\n";
        // The padding brings the text to exactly 699 characters, and in the next row to 700, where
        // the match must stop. Long output is more than a short daemon reply, even if it holds the
        // same words.
        QTest::newRow("stopped, 699 characters") << stopped + QString(699 - stopped.size(), 'x') << true;
        QTest::newRow("stopped, 700 characters") << stopped + QString(700 - stopped.size(), 'x') << false;
        QTest::newRow("no daemon words") << "No such container: corvel-xray" << false;
    }

    void containerMissing()
    {
        QFETCH(QString, output);
        QFETCH(bool, missing);
        QCOMPARE(ContainerSetupRules::containerMissing(DockerContainer::Xray, output), missing);
    }

    void portCheck_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("transport");
        QTest::newRow("Xray default") << DockerContainer::Xray << QJsonObject{} << QStringList{"443"} << "tcp";
        QTest::newRow("OpenVPN stored") << DockerContainer::OpenVpn
                                        << QJsonObject{{"port", "1194"}, {"transport_proto", "udp"}}
                                        << QStringList{"1194"} << "udp";
        // The ports come from the container type and not from the stored port, and each appears
        // once.
        QTest::newRow("Ipsec fixed ports once") << DockerContainer::Ipsec << QJsonObject{} << QStringList{"500", "4500"}
                                                << "udp";
        QTest::newRow("TProxy with its HTTP port")
            << DockerContainer::TProxy << QJsonObject{{"port", "443"}, {"tproxy_http_port", "8080"}}
            << QStringList{"443", "8080"} << "tcp";
        // With no HTTP port stored, 80 is checked next to the main port.
        QTest::newRow("TProxy, HTTP port empty") << DockerContainer::TProxy << QJsonObject{{"port", "443"}}
                                                 << QStringList{"443", "80"} << "tcp";
        // Both settings name 8443, so the list holds it once and the command doesn't repeat the
        // pattern.
        QTest::newRow("TProxy, HTTP port is the port")
            << DockerContainer::TProxy << QJsonObject{{"port", "8443"}, {"tproxy_http_port", "8443"}}
            << QStringList{"8443"} << "tcp";
    }

    void portCheck()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, fields);
        QFETCH(QStringList, ports);
        QFETCH(QString, transport);
        ContainerConfig config = defaultsOf(container);
        // The row's fields are laid over the defaults as JSON and read back, so they pass through
        // the same keys as stored settings do.
        QJsonObject protocol = config.protocolConfig.toJson();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            protocol.insert(it.key(), it.value());
        config.protocolConfig = ProtocolConfig::fromJson(protocol, ContainerProps::defaultProtocol(container));
        PortCheck check;
        QCOMPARE(ContainerSetupRules::portCheck(container, config, check), ErrorCode::NoError);
        QCOMPARE(check.ports, ports);
        QCOMPARE(check.transport, transport);
    }

    // Port and transport end up inside a shell command, so only a whole number from 1 to 65535 and
    // a known lower-case transport may pass. The refusal has to come before any command is built.
    void portCheckRefusesWhatCouldChangeTheCommand_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("transport");
        QTest::newRow("pattern in the port") << "443|.*" << "tcp";
        QTest::newRow("port 0") << "0" << "tcp";
        QTest::newRow("port 65536") << "65536" << "tcp";
        // Many number parsers accept a leading plus sign, so checking the parsed value alone would
        // let this through. In a grep -E pattern the plus sign has a meaning of its own.
        QTest::newRow("signed port") << "+443" << "tcp";
        QTest::newRow("command in the transport") << "443" << "udp; id";
        QTest::newRow("unknown transport") << "443" << "sctp";
        QTest::newRow("upper case") << "443" << "TCP";
    }

    void portCheckRefusesWhatCouldChangeTheCommand()
    {
        QFETCH(QString, port);
        QFETCH(QString, transport);
        ContainerConfig config = defaultsOf(DockerContainer::OpenVpn);
        config.getOpenVpnProtocolConfig()->serverConfig.port = port;
        config.getOpenVpnProtocolConfig()->serverConfig.transportProto = transport;
        PortCheck check;
        QCOMPARE(ContainerSetupRules::portCheck(DockerContainer::OpenVpn, config, check), ErrorCode::ServerCheckFailed);
        // The result must stay empty on a refusal, so a caller that overlooks the code has no
        // ports to build a command from.
        QVERIFY(check.ports.isEmpty());
    }

    void portCheckCommands_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QStringList>("tails");
        QTest::newRow("tcp") << "tcp" << QStringList{" | grep -i tcp | grep LISTEN"};
        QTest::newRow("udp") << "udp" << QStringList{" | grep -i udp"};
        // For both transports two commands are needed, TCP first, because only the TCP one may
        // filter on LISTEN: UDP sockets have no such state.
        QTest::newRow("both") << "tcpandudp" << QStringList{" | grep -i tcp | grep LISTEN", " | grep -i udp"};
    }

    void portCheckCommands()
    {
        QFETCH(QString, transport);
        QFETCH(QStringList, tails);
        const PortCheck check{{"500", "4500"}, transport};
        // The colon and the closing group pin the whole number: ':500([^0-9]|$)' matches ':500 '
        // but neither ':5000' nor ':4500'. The "|| true" lets the chain go on when which finds no
        // lsof. The text is compared in full, so any change to the command must be made here as
        // well.
        const QString base = "which lsof > /dev/null 2>&1 || true && sudo lsof -i -P -n 2>/dev/null | grep -E "
                             "':500([^0-9]|$)|:4500([^0-9]|$)'";
        QStringList expected;
        for (const QString &tail : tails)
            expected.append(base + tail);
        QCOMPARE(check.commands(), expected);
    }

    // Each row gives the stored fields, the script's output, and only those fields that must
    // differ afterwards. An empty last object means that the output must leave the config as it
    // was.
    void configureOutput_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("before");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QJsonObject>("changed");
        const QString mtLines = "[*] MTProxy configuration\n[*] Secret: " + kSecret
            + "\n[*] FakeTLS: ee00\n[*] tg:// link: tg://proxy?server=p.example&port=443&secret=dd" + kSecret
            + "\n[*] t.me link: https://t.me/proxy?server=p.example&port=443&secret=dd" + kSecret + "\n";
        QTest::newRow("MTProxy") << DockerContainer::MtProxy << QJsonObject{} << mtLines
                                 << QJsonObject{{"mtproxy_secret", kSecret},
                                                {"mtproxy_tg_link", "tg://proxy?server=p.example&port=443&secret=dd" + kSecret},
                                                {"mtproxy_tme_link",
                                                 "https://t.me/proxy?server=p.example&port=443&secret=dd" + kSecret}};
        // Labels with nothing after them must not write empty links over the stored ones.
        QTest::newRow("Telemt, secret only")
            << DockerContainer::Telemt << QJsonObject{}
            << "[*] Telemt configuration\n[*] Secret: " + kSecret + "\n[*] tg:// link: \n[*] t.me link: \n"
            << QJsonObject{{"telemt_secret", kSecret}};
        // The label may be in any letter case, but the value is kept exactly as printed.
        QTest::newRow("secret case ignored") << DockerContainer::Telemt << QJsonObject{}
                                             << "[*] SECRET: " + kSecret + "\n" << QJsonObject{{"telemt_secret", kSecret}};
        // 4 digits instead of 32: a cut or odd value is dropped, so it can't replace a working
        // secret.
        QTest::newRow("short secret") << DockerContainer::MtProxy << QJsonObject{} << "[*] Secret: 0123\n"
                                      << QJsonObject{};
        // Only links in the expected form are taken. An address on another host is ignored even
        // though the line is laid out like the real ones.
        QTest::newRow("links of another host") << DockerContainer::MtProxy << QJsonObject{}
                                               << "[*] evil.example link: https://evil.example/proxy?x=1\n"
                                               << QJsonObject{};
        const QString tLines = "[*] Secret: " + kSecret + "\n[*] Hostname: proxy.example.net\n"
            "[*] tg:// link: tg://webproxy?server=proxy.example.net&secret=" + kSecret
            + "\n[*] t.me link: https://t.me/webproxy?server=proxy.example.net&secret=" + kSecret + "\n";
        QTest::newRow("TProxy, host name filled")
            << DockerContainer::TProxy << QJsonObject{{"tproxy_hostname", ""}} << tLines
            << QJsonObject{{"tproxy_secret", kSecret},
                           {"tproxy_hostname", "proxy.example.net"},
                           {"tproxy_tg_link", "tg://webproxy?server=proxy.example.net&secret=" + kSecret},
                           {"tproxy_tme_link", "https://t.me/webproxy?server=proxy.example.net&secret=" + kSecret}};
        // The host name is only filled in when none is stored, so the user's own choice stays.
        // Secret and links are still taken as printed, which is why the links name
        // proxy.example.net and not mine.example.
        QTest::newRow("TProxy, stored host name kept")
            << DockerContainer::TProxy << QJsonObject{{"tproxy_hostname", "mine.example"}} << tLines
            << QJsonObject{{"tproxy_secret", kSecret},
                           {"tproxy_tg_link", "tg://webproxy?server=proxy.example.net&secret=" + kSecret},
                           {"tproxy_tme_link", "https://t.me/webproxy?server=proxy.example.net&secret=" + kSecret}};
        QTest::newRow("TProxy takes no proxy link") << DockerContainer::TProxy << QJsonObject{{"tproxy_hostname", "h"}}
                                                    << "[*] tg:// link: tg://proxy?server=x\n" << QJsonObject{};
        // The onion name has no label. It is recognised by its form as a line of its own, and the
        // blank lines around it don't matter.
        QTest::newRow("Tor site") << DockerContainer::TorWebSite << QJsonObject{{"site", "old.onion"}}
                                  << "\n" + kOnion + "\n\n" << QJsonObject{{"site", kOnion}};
        QTest::newRow("Tor, error text") << DockerContainer::TorWebSite << QJsonObject{{"site", "old.onion"}}
                                         << "cat: /var/lib/tor/hidden_service/hostname: No such file or directory\n"
                                         << QJsonObject{};
        // The name must fill the whole line. One inside other text may come from a message and not
        // from the host name file.
        QTest::newRow("Tor, name inside a line") << DockerContainer::TorWebSite << QJsonObject{{"site", "old.onion"}}
                                                 << "see " + kOnion + "\n" << QJsonObject{};
        QTest::newRow("Tor, upper case") << DockerContainer::TorWebSite << QJsonObject{{"site", "old.onion"}}
                                         << kOnion.toUpper() + "\n" << QJsonObject{};
        // The line may end in a carriage return, which must be cut off before the comparison and
        // must not reach the stored name.
        QTest::newRow("Tor, carriage return") << DockerContainer::TorWebSite << QJsonObject{{"site", "old.onion"}}
                                              << kOnion + "\r\n" << QJsonObject{{"site", kOnion}};
        QTest::newRow("Xray reads nothing") << DockerContainer::Xray << QJsonObject{} << "[*] Secret: " + kSecret + "\n"
                                            << QJsonObject{};
    }

    void configureOutput()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, before);
        QFETCH(QString, output);
        QFETCH(QJsonObject, changed);
        const Proto proto = ContainerProps::defaultProtocol(container);
        ContainerConfig config = defaultsOf(container);
        QJsonObject fields = config.protocolConfig.toJson();
        for (auto it = before.begin(); it != before.end(); ++it)
            fields.insert(it.key(), it.value());
        config.protocolConfig = ProtocolConfig::fromJson(fields, proto);
        // The starting point is read back after the conversion. A default filled in or a key
        // dropped by fromJson is then already part of it and doesn't show up as a change made by
        // the output.
        const QJsonObject start = config.protocolConfig.toJson();

        InstallController::applyConfigureOutput(container, config, output);
        // Expected is the start plus the row's changes, and the whole object is compared, so a
        // field that changes without being listed fails too.
        QJsonObject expected = start;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(config.protocolConfig.toJson(), expected);
    }

    // A config with a container type but no protocol part has nowhere to put the secret. The call
    // has to leave it untouched instead of reaching into a part that isn't there.
    void configureOutputWithoutTheProtocolPart()
    {
        ContainerConfig config;
        config.container = DockerContainer::MtProxy;
        const ContainerConfig before = config;
        InstallController::applyConfigureOutput(DockerContainer::MtProxy, config, "[*] Secret: " + kSecret + "\n");
        QCOMPARE(config, before);
    }

    void removeScript_data()
    {
        QTest::addColumn<bool>("withVolume");
        QTest::newRow("container only") << false;
        QTest::newRow("with its data volume") << true;
    }

    // The container name must be filled in everywhere, with no placeholder left, because the shell
    // would expand an unset $CONTAINER_NAME to nothing.
    void removeScript()
    {
        QFETCH(bool, withVolume);
        const ScriptVariables vars{{"$CONTAINER_NAME", "corvel-mtproxy"}};
        const QString script = InstallController::composeRemoveScript(vars, withVolume);
        QVERIFY(script.contains("sudo docker rm -fv 'corvel-mtproxy'"));
        QVERIFY(!script.contains("$CONTAINER_NAME"));
        // One comparison covers both rows: the volume line must end the script when asked for and
        // must not when not. Its "|| true" keeps a volume that can't be removed from failing the
        // whole script.
        QCOMPARE(script.endsWith("\nsudo docker volume rm -f corvel-mtproxy-data 2>/dev/null || true"), withVolume);
    }
};

// No GUI is needed, only the core application. The moc output has to be included in this source
// file, since the test class is defined here.
QTEST_GUILESS_MAIN(TestContainerSetupRules)
#include "tst_containersetuprules.moc"
