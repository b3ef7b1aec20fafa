/*
 * Checks how OpenVpnLaunch turns the arguments of a service into a full OpenVPN command line, and
 * how it picks a DNS server out of the environment a hook sees. Each completion row gives only the
 * incoming arguments; the expected list is built around them, so a reordered, dropped or rewritten
 * argument fails the comparison. The DNS rows list plain option texts, which the test numbers into
 * environment variables before it asks for the server.
 */
#include <QTest>

#include "tools/openvpn-wrapper/openvpnlaunch.h"

using namespace corvel;

namespace {

// The space in the folder name is deliberate: it makes the quotes around the hook's path in
// hooks() matter.
const QString kHook = QStringLiteral("/opt/Kestrel Yard/openvpn");
const QString kDnsStore = QStringLiteral("/run/a test/interface-dns");

OpenVpnLaunch launch()
{
    return OpenVpnLaunch(kHook, kDnsStore);
}

QStringList hooks()
{
    // The hook is one string that holds a program and its arguments, so the path needs its own
    // quotes. The store folder also has a space but stays bare, because it is a list element of
    // its own.
    const QString hook = "\"" + kHook + "\" --ky-interface-dns";
    // OpenVPN hands its hooks none of its own environment: the store's folder goes by name.
    return { "--mark", "1264123904", "--setenv", "KY_INTERFACE_DNS_DIR", kDnsStore, "--script-security", "2", "--up", hook + " up", "--down", hook + " down" };
}

} // namespace

// The launch the service checked, completed with what OpenVPN needs to run
// here; the service's arguments pass as they are, the owned link among them.
class TestOpenVpnLaunch : public QObject
{
    Q_OBJECT
private slots:
    void completion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the service's launch")
                << QStringList { "--config", "stdin", "--management", "/proc/self/fd/3", "unix", "--management-client",
                                 "--dev", "kytap0003", "--dev-type", "tun", "--disable-dco", "--verb", "3",
                                 "--route-delay", "0" };
        QTest::newRow("without the route delay")
                << QStringList { "--config", "stdin", "--management", "/proc/self/fd/3", "unix", "--management-client",
                                 "--dev", "kytap0003", "--dev-type", "tun", "--disable-dco", "--verb", "3" };
        // An empty launch still gets the leading directive and the hooks.
        QTest::newRow("nothing") << QStringList();
    }
    void completion()
    {
        QFETCH(QStringList, arguments);
        const QStringList ignoredDirectives { "--ignore-unknown-option", "block-outside-dns" };
        // Order counts here: the ignore directive comes first, then the service's arguments
        // untouched, then the hooks.
        QCOMPARE(launch().completed(arguments), ignoredDirectives + arguments + hooks());
    }

    void profileDnsServer_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("server");
        QTest::newRow("first DNS option") << QStringList { "dhcp-option DOMAIN lab", "dhcp-option DNS 10.214.0.53",
                                                           "dhcp-option DNS 10.214.0.54" }
                                          << "10.214.0.53";
        // The IPv6 server comes first, so taking the first DNS option without looking at its kind
        // would fail this row.
        QTest::newRow("IPv6 server skipped") << QStringList { "dhcp-option DNS fd00::53", "dhcp-option DNS 10.0.0.53" }
                                             << "10.0.0.53";
        QTest::newRow("none") << QStringList { "dhcp-option DOMAIN lab" } << QString();
        QTest::newRow("not an address") << QStringList { "dhcp-option DNS resolver" } << QString();
        QTest::newRow("no options") << QStringList() << QString();
    }
    void profileDnsServer()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, server);
        QProcessEnvironment environment;
        // Variable numbers start at 1: the option at index 0 becomes foreign_option_1.
        for (int i = 0; i < options.size(); ++i)
            environment.insert(QStringLiteral("foreign_option_%1").arg(i + 1), options.at(i));
        const std::optional<QHostAddress> found = OpenVpnLaunch::profileDnsServer(environment);
        QCOMPARE(found ? found->toString() : QString(), server);
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnLaunch)
#include "tst_openvpnlaunch.moc"
