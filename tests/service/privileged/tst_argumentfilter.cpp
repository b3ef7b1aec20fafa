#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "service/privileged/argumentfilter.h"
#include "service/privileged/managementsocket.h"
#include "support/managementsocketfixture.h"
#include "tests/support/fixtureunavailable.h"

using corvel::PermittedProcess;
using namespace corvel::processtest;

class TestArgumentFilter : public QObject
{
    Q_OBJECT

private slots:
    void filtersPerProgram_data();
    void filtersPerProgram();
    void listsRefusedWhole_data();
    void listsRefusedWhole();
    void managementSocketIsTheCallersOwn_data();
    void managementSocketIsTheCallersOwn();
};

namespace {

const QString kLink = QStringLiteral("kytap0003");
const QString managementSocket = QStringLiteral("/run/user/1000/kestrelyard/openvpn-7-1");

QStringList launchList()
{
    return { "--config", "/etc/ky/profile.ovpn", "--management", managementSocket, "unix", "--management-client",
             "--dev", kLink, "--dev-type", "tun", "--disable-dco", "--verb", "3", "--route-delay", "0" };
}

QStringList replaced(QStringList list, int index, const QString &text)
{
    list[index] = text;
    return list;
}

} // namespace

void TestArgumentFilter::filtersPerProgram_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    const int openVpn = int(PermittedProcess::OpenVpn);
    const int tun2socks = int(PermittedProcess::Tun2Socks);

    QTest::newRow("openvpn launch list passes whole") << openVpn << launchList() << launchList();
    QTest::newRow("openvpn options in any order and repeated")
        << openVpn << QStringList { "--verb", "3", "--disable-dco", "--verb", "3" }
        << QStringList { "--verb", "3", "--disable-dco", "--verb", "3" };
    QTest::newRow("openvpn verb unix: the unix becomes the socket kind")
        << openVpn << QStringList { "--disable-dco", "--verb", "unix" } << QStringList { "--disable-dco", "unix" };
    QTest::newRow("openvpn verb unix after a socket kind is dropped")
        << openVpn << QStringList { "unix", "--verb", "unix" } << QStringList { "unix" };
    QTest::newRow("openvpn verb as last argument") << openVpn << QStringList { "--disable-dco", "--verb" }
                                                   << QStringList { "--disable-dco" };
    QTest::newRow("openvpn second socket kind dropped") << openVpn << QStringList { "unix", "unix" }
                                                        << QStringList { "unix" };
    QTest::newRow("openvpn other socket kinds refused, next one taken")
        << openVpn << QStringList { "tcp", "UNIX", "unix" } << QStringList { "unix" };
    QTest::newRow("openvpn management ports refused")
        << openVpn << QStringList { "50123", "1194", "" } << QStringList {};
    QTest::newRow("openvpn option in other case is positional")
        << openVpn << QStringList { "--CONFIG", "/x", "--Verb", "unix" } << QStringList { "unix" };
    QTest::newRow("openvpn link of another name drops option and text")
        << openVpn << QStringList { "--dev", "tun0" } << QStringList {};
    QTest::newRow("openvpn link with a line feed")
        << openVpn << QStringList { "--dev", kLink + "\n" } << QStringList {};
    QTest::newRow("openvpn link with CR LF")
        << openVpn << QStringList { "--dev", kLink + "\r\n" } << QStringList {};
    QTest::newRow("openvpn link with a NUL")
        << openVpn << QStringList { "--dev", kLink + QChar(u'\0') } << QStringList {};
    QTest::newRow("openvpn link in upper case")
        << openVpn << QStringList { "--dev", kLink.toUpper() } << QStringList {};
    QTest::newRow("openvpn device of another type")
        << openVpn << QStringList { "--dev-type", "tap" } << QStringList {};
    QTest::newRow("openvpn options of another system's are dropped")
        << openVpn << QStringList { "--dev-node", "{1B2C3D4E-5F60-4A1B-8C2D-3E4F5A6B7C8D}", "--windows-driver",
                                    "tap-windows6", "--ip-win32", "netsh" }
        << QStringList {};
    QTest::newRow("openvpn empty config value: option dropped")
        << openVpn << QStringList { "--config", "", "--management-client" } << QStringList { "--management-client" };
    QTest::newRow("openvpn refused value examined as option")
        << openVpn << QStringList { "--dev-type", "--disable-dco" } << QStringList { "--disable-dco" };
    QTest::newRow("openvpn unknown options dropped")
        << openVpn << QStringList { "--script-security", "2", "--up", "/bin/sh" } << QStringList {};

    // The management channel: a Unix socket in "kestrelyard" of a runtime
    // folder, never OpenVPN's TCP form, where whoever connects first to the
    // port is taken for the client.
    const QStringList tail { "unix", "--management-client" };
    const auto management = [&tail](const QString &path) { return QStringList { "--management", path } + tail; };
    QTest::newRow("openvpn management socket") << openVpn << management(managementSocket) << management(managementSocket);
    QTest::newRow("openvpn management on 127.0.0.1 and a port")
        << openVpn << QStringList { "--management", "127.0.0.1", "50123", "--management-client" }
        << QStringList { "--management-client" };
    QTest::newRow("openvpn management path relative") << openVpn << management("kestrelyard/openvpn-7-1") << tail;
    QTest::newRow("openvpn management path with ..")
        << openVpn << management("/run/user/1000/kestrelyard/../../0/kestrelyard/openvpn-7-1") << tail;
    QTest::newRow("openvpn management path with .")
        << openVpn << management("/run/user/1000/./kestrelyard/openvpn-7-1") << tail;
    QTest::newRow("openvpn management path with //")
        << openVpn << management("/run/user//1000/kestrelyard/openvpn-7-1") << tail;
    QTest::newRow("openvpn management path ending in /") << openVpn << management(managementSocket + "/") << tail;
    QTest::newRow("openvpn management path outside kestrelyard")
        << openVpn << management("/run/user/1000/bus") << tail;
    QTest::newRow("openvpn management path without a runtime folder")
        << openVpn << management("/kestrelyard/openvpn-7-1") << tail;
    QTest::newRow("openvpn management path with a NUL")
        << openVpn << management(managementSocket + QChar(u'\0') + "x") << tail;
    const auto pathOfBytes = [](int bytes) { return "/run/" + QString(bytes - 19, u'a') + "/kestrelyard/s"; };
    QTest::newRow("openvpn management path of 4095 bytes")
        << openVpn << management(pathOfBytes(4095)) << management(pathOfBytes(4095));
    QTest::newRow("openvpn management path of 4096 bytes") << openVpn << management(pathOfBytes(4096)) << tail;

    const QString loopbackProxy = QStringLiteral("socks5://ky%20user:p%40ss@127.0.0.1:10808");
    QTest::newRow("tun2socks device and proxy pass")
        << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", loopbackProxy }
        << QStringList { "-device", "tun://ky0", "-proxy", loopbackProxy };
    QTest::newRow("tun2socks proxy elsewhere on the loopback passes")
        << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", "socks5://u:p@127.45.6.7:1" }
        << QStringList { "-device", "tun://ky0", "-proxy", "socks5://u:p@127.45.6.7:1" };
    QTest::newRow("tun2socks other scheme drops both")
        << tun2socks << QStringList { "-device", "fd://3", "-proxy", "socks5://u:p@127.0.0.1:1" }
        << QStringList { "-proxy", "socks5://u:p@127.0.0.1:1" };
    // A proxy off the loopback would be dialled with the service's own mark:
    // nothing of such a list passes.
    for (const QString &proxy : { QStringLiteral("socks5://u:p@203.0.113.7:1080"), QStringLiteral("socks5://u:p@10.8.0.1:1080"),
                                  QStringLiteral("socks5://u:p@128.0.0.1:1080"), QStringLiteral("socks5://u:p@0177.0.0.1:1080"),
                                  QStringLiteral("socks5://u:p@127.1:1080"), QStringLiteral("socks5://u:p@localhost:1080"),
                                  QStringLiteral("socks5://u:p@[::1]:1080"), QStringLiteral("socks5://u:p@127.0.0.1.example:1080"),
                                  QStringLiteral("socks5://u:p@127.0.0.1:1080@203.0.113.7:1080"),
                                  QStringLiteral("socks5://u:p@127.0.0.1: 1080"), QStringLiteral("socks5://u:p@127.0.0.1:70000"),
                                  QStringLiteral("socks5://127.0.0.1:1080"), QStringLiteral("socks5h://u:p@127.0.0.1:1080") }) {
        QTest::addRow("tun2socks list refused for the proxy %s", qPrintable(proxy))
            << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", proxy } << QStringList {};
    }
    QTest::newRow("tun2socks list refused for a second proxy off the loopback")
        << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", loopbackProxy, "-proxy", "socks5://u:p@203.0.113.7:1" }
        << QStringList {};
    QTest::newRow("tun2socks unknown option and its text dropped")
        << tun2socks << QStringList { "-loglevel", "debug", "-device", "tun://a" }
        << QStringList { "-device", "tun://a" };

    QTest::newRow("wireguard gets nothing") << int(PermittedProcess::WireGuard) << launchList() << QStringList {};
    QTest::newRow("program 0 gets nothing") << 0 << launchList() << QStringList {};
    QTest::newRow("program 4 gets nothing") << 4 << QStringList { "-p", "secret", "/tmp/ky/client.p12" } << QStringList {};
    QTest::newRow("program 9 gets nothing") << 9 << launchList() << QStringList {};
    QTest::newRow("program -1 gets nothing") << -1 << QStringList { "1194" } << QStringList {};
}

void TestArgumentFilter::filtersPerProgram()
{
    QFETCH(int, program);
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);

    QCOMPARE(corvel::sanitizeArguments(static_cast<PermittedProcess>(program), input), expected);
}

// A list refused whole fails the start instead of starting the program
// with what the filter kept of it.
void TestArgumentFilter::listsRefusedWhole_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<bool>("refused");

    const int tun2socks = int(PermittedProcess::Tun2Socks);
    const QString loopbackProxy = QStringLiteral("socks5://u:p@127.0.0.1:10808");
    QTest::newRow("tun2socks on the loopback") << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", loopbackProxy }
                                               << false;
    QTest::newRow("tun2socks without a proxy") << tun2socks << QStringList { "-device", "tun://ky0" } << false;
    QTest::newRow("tun2socks off the loopback")
        << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", "socks5://u:p@203.0.113.7:1080" } << true;
    QTest::newRow("tun2socks with a second proxy off the loopback")
        << tun2socks << QStringList { "-proxy", loopbackProxy, "-proxy", "socks5://u:p@10.8.0.1:1" } << true;
    QTest::newRow("tun2socks with a proxy of another scheme") << tun2socks
                                                              << QStringList { "-proxy", "http://127.0.0.1:8080" } << true;
    QTest::newRow("tun2socks with a proxy option and no value") << tun2socks << QStringList { "-proxy" } << false;
    QTest::newRow("openvpn with an unknown option") << int(PermittedProcess::OpenVpn)
                                                    << QStringList { "--up", "/bin/sh" } << false;
}

void TestArgumentFilter::listsRefusedWhole()
{
    QFETCH(int, program);
    QFETCH(QStringList, input);
    QFETCH(bool, refused);
    QCOMPARE(corvel::refusesArgumentList(static_cast<PermittedProcess>(program), input), refused);
    if (refused)
        QCOMPARE(corvel::sanitizeArguments(static_cast<PermittedProcess>(program), input), QStringList());
}

// Where the management path the filter let through leads: root's OpenVPN is
// handed only the caller's own socket in the caller's runtime folder, found
// without a link on the way. The caller is a user made up for the test.
void TestArgumentFilter::managementSocketIsTheCallersOwn_data()
{
    QTest::addColumn<QString>("path"); // below the test's folder
    QTest::addColumn<bool>("opened");

    QTest::newRow("the caller's own socket") << "run/4242/kestrelyard/own" << true;
    QTest::newRow("another user's socket in the caller's folder") << "run/4242/kestrelyard/other" << false;
    QTest::newRow("another user's socket in their runtime folder") << "run/4243/kestrelyard/theirs" << false;
    QTest::newRow("a link to the caller's socket") << "run/4242/kestrelyard/link" << false;
    QTest::newRow("a link on the way") << "run/linked/kestrelyard/own" << false;
    QTest::newRow("a regular file") << "run/4242/kestrelyard/file" << false;
    QTest::newRow("a named pipe") << "run/4242/kestrelyard/fifo" << false;
    QTest::newRow("a folder") << "run/4242/kestrelyard/folder" << false;
    QTest::newRow("nothing there") << "run/4242/kestrelyard/none" << false;
    QTest::newRow("outside the runtime folder") << "run/4242/own" << false;
    QTest::newRow("runtime folder others may enter") << "open/kestrelyard/own" << false;
    QTest::newRow("runtime folder of root") << "rooted/kestrelyard/own" << false;
    QTest::newRow("relative") << "kestrelyard/own" << false;
    QTest::newRow("with ..") << "run/4243/../4242/kestrelyard/own" << false;
}

void TestArgumentFilter::managementSocketIsTheCallersOwn()
{
    QFETCH(QString, path);
    QFETCH(bool, opened);
    if (::geteuid() != 0)
        KY_FIXTURE_UNAVAILABLE("needs root to lay out files of other users and read as one");

    constexpr uid_t caller = 4242;
    constexpr uid_t other = 4243;
    QTemporaryDir base(QStringLiteral("/tmp/ky-management-XXXXXX"));
    QVERIFY(base.isValid());
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    const auto at = [&base](const QString &name) { return base.filePath(name); };
    QVERIFY(makeFolder(at("run"), 0755, 0));
    QVERIFY(makeFolder(at("run/4242"), 0700, caller));
    QVERIFY(makeFolder(at("run/4242/kestrelyard"), 0700, caller));
    QVERIFY(makeFolder(at("run/4242/kestrelyard/folder"), 0700, caller));
    QVERIFY(makeFolder(at("run/4243"), 0700, other));
    QVERIFY(makeFolder(at("run/4243/kestrelyard"), 0700, other));
    QVERIFY(makeFolder(at("open"), 0755, caller));
    QVERIFY(makeFolder(at("open/kestrelyard"), 0755, caller));
    QVERIFY(makeFolder(at("rooted"), 0700, 0));
    QVERIFY(makeFolder(at("rooted/kestrelyard"), 0711, caller));
    const QList<int> listeners { listenAt(at("run/4242/kestrelyard/own"), caller),
                                 listenAt(at("run/4242/kestrelyard/other"), other),
                                 listenAt(at("run/4243/kestrelyard/theirs"), other),
                                 listenAt(at("run/4242/own"), caller), listenAt(at("open/kestrelyard/own"), caller),
                                 listenAt(at("rooted/kestrelyard/own"), caller) };
    const auto closeListeners = qScopeGuard([&listeners] {
        for (const int fd : listeners)
            ::close(fd);
    });
    QVERIFY(!listeners.contains(-1));
    QVERIFY(QFile::link(at("run/4242/kestrelyard/own"), at("run/4242/kestrelyard/link")));
    QVERIFY(::lchown(QFile::encodeName(at("run/4242/kestrelyard/link")).constData(), caller, gid_t(-1)) == 0);
    QVERIFY(QFile::link(at("run/4242"), at("run/linked")));
    QFile file(at("run/4242/kestrelyard/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(::chown(QFile::encodeName(file.fileName()).constData(), caller, gid_t(-1)) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(at("run/4242/kestrelyard/fifo")).constData(), 0600) == 0);
    QVERIFY(::chown(QFile::encodeName(at("run/4242/kestrelyard/fifo")).constData(), caller, gid_t(-1)) == 0);

    corvel::CallerIdentity identity;
    identity.userId = caller;
    identity.groupId = caller;
    identity.groups = { caller };
    corvel::ManagementSocketHandle socket;
    const QString named = path.startsWith(QLatin1String("run/")) || path.startsWith(QLatin1String("open/"))
                                  || path.startsWith(QLatin1String("rooted/"))
                          ? at(path)
                          : path;
    // The filter lets through only what has the path's form; the check
    // behind it holds whatever the form.
    QCOMPARE(socket.open(named, identity), opened);
    QCOMPARE(socket.descriptor() >= 0, opened);
    if (!opened)
        return;

    // The descriptor is the very socket: a connect through it reaches its listener.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray through = QFile::encodeName(QStringLiteral("/proc/self/fd/%1").arg(socket.descriptor()));
    ::memcpy(address.sun_path, through.constData(), size_t(through.size()));
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(client);
    QVERIFY(hasConnected(listeners.first()));
}

QTEST_APPLESS_MAIN(TestArgumentFilter)
#include "tst_argumentfilter.moc"
