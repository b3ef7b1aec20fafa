#include <QTest>

#include "tools/openvpn-wrapper/openvpnlaunch.h"

using namespace corvel;

namespace {

const QUuid kGuid = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"));
const QString kHook = QStringLiteral("/opt/Kestrel Yard/openvpn");
const QString kDnsStore = QStringLiteral("/run/a test/interface-dns");

OpenVpnLaunch launch()
{
    return OpenVpnLaunch([](const QUuid &guid) { return guid == kGuid ? QStringLiteral("kytap0") : QString(); }, kHook,
                         kDnsStore);
}

QStringList hooks()
{
    const QString hook = "\"" + kHook + "\" --ky-interface-dns";
    // OpenVPN hands its hooks none of its own environment: the store's folder goes by name.
    return { "--mark", "1264123904", "--setenv", "KY_INTERFACE_DNS_DIR", kDnsStore, "--script-security", "2", "--up", hook + " up", "--down", hook + " down" };
}

} // namespace

// The Windows launch turned into one Debian's OpenVPN runs on the owned link.
class TestOpenVpnLaunch : public QObject
{
    Q_OBJECT
private slots:
    void translation_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("translated"); // without the hooks; empty: refused

        const QStringList service { "--config", "stdin", "--management", "/proc/self/fd/3", "unix", "--management-client",
                                    "--dev-node", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", "--windows-driver",
                                    "tap-windows6", "--disable-dco", "--verb", "3", "--route-delay", "0" };
        QTest::newRow("the service's launch")
                << service
                << QStringList { "--config", "stdin", "--management", "/proc/self/fd/3", "unix", "--management-client",
                                 "--dev", "kytap0", "--dev-type", "tun", "--disable-dco", "--verb", "3",
                                 "--route-delay", "0" };
        QTest::newRow("ip-win32 dropped") << QStringList { "--config", "stdin", "--ip-win32", "netsh" }
                                          << QStringList { "--config", "stdin" };
        QTest::newRow("unknown adapter") << QStringList { "--dev-node", QUuid::createUuid().toString() } << QStringList();
        QTest::newRow("adapter that is no GUID") << QStringList { "--dev-node", "tun0" } << QStringList();
        QTest::newRow("dev-node without value") << QStringList { "--config", "stdin", "--dev-node" } << QStringList();
        QTest::newRow("windows-driver without value") << QStringList { "--windows-driver" } << QStringList();
    }
    void translation()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, translated);
        const std::optional<QStringList> result = launch().translate(arguments);
        if (translated.isEmpty()) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);
        const QStringList windowsOnlyDirectives { "--ignore-unknown-option", "block-outside-dns" };
        QCOMPARE(*result, windowsOnlyDirectives + translated + hooks());
    }

    void profileDnsServer_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("server");
        QTest::newRow("first DNS option") << QStringList { "dhcp-option DOMAIN lab", "dhcp-option DNS 10.214.0.53",
                                                           "dhcp-option DNS 10.214.0.54" }
                                          << "10.214.0.53";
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
        for (int i = 0; i < options.size(); ++i)
            environment.insert(QStringLiteral("foreign_option_%1").arg(i + 1), options.at(i));
        const std::optional<QHostAddress> found = OpenVpnLaunch::profileDnsServer(environment);
        QCOMPARE(found ? found->toString() : QString(), server);
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnLaunch)
#include "tst_openvpnlaunch.moc"
