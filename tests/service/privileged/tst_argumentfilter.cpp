#include <QTest>

#include "service/privileged/argumentfilter.h"

using corvel::PermittedProcess;

class TestArgumentFilter : public QObject
{
    Q_OBJECT

private slots:
    void filtersPerProgram_data();
    void filtersPerProgram();
};

namespace {

const QString guid = QStringLiteral("{1B2C3D4E-5F60-4A1B-8C2D-3E4F5A6B7C8D}");

QStringList launchList()
{
    return { "--config", "/etc/ky/profile.ovpn", "--management", "127.0.0.1", "50123", "--management-client",
             "--dev-node", guid, "--windows-driver", "tap-windows6", "--disable-dco", "--verb", "3",
             "--route-delay", "0", "--ip-win32", "netsh" };
}

QStringList importList(const QString &password = QStringLiteral("secret"))
{
    return { "-f", "-importpfx", "-p", password, "/tmp/ky/client.p12", "NoExport" };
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
    const int certUtil = int(PermittedProcess::CertUtil);

    QTest::newRow("openvpn launch list passes whole") << openVpn << launchList() << launchList();
    QTest::newRow("openvpn options in any order and repeated")
        << openVpn << QStringList { "--verb", "3", "--disable-dco", "--verb", "3" }
        << QStringList { "--verb", "3", "--disable-dco", "--verb", "3" };
    QTest::newRow("openvpn verb 4: the 4 becomes the port")
        << openVpn << QStringList { "--disable-dco", "--verb", "4" } << QStringList { "--disable-dco", "4" };
    QTest::newRow("openvpn verb 4 after a port is dropped")
        << openVpn << QStringList { "1194", "--verb", "4" } << QStringList { "1194" };
    QTest::newRow("openvpn verb as last argument") << openVpn << QStringList { "--disable-dco", "--verb" }
                                                   << QStringList { "--disable-dco" };
    QTest::newRow("openvpn second bare number dropped") << openVpn << QStringList { "1194", "1195" }
                                                        << QStringList { "1194" };
    QTest::newRow("openvpn port 0 and 65536 refused, next one taken")
        << openVpn << QStringList { "0", "65536", "65535" } << QStringList { "65535" };
    QTest::newRow("openvpn port with sign or text refused")
        << openVpn << QStringList { "port", "1e3", "" } << QStringList {};
    QTest::newRow("openvpn option in other case is positional")
        << openVpn << QStringList { "--CONFIG", "/x", "--Verb", "3" } << QStringList { "3" };
    QTest::newRow("openvpn unbraced guid drops option and text")
        << openVpn << QStringList { "--dev-node", "1B2C3D4E-5F60-4A1B-8C2D-3E4F5A6B7C8D" } << QStringList {};
    QTest::newRow("openvpn braced guid with a line feed")
        << openVpn << QStringList { "--dev-node", guid + "\n" } << QStringList {};
    QTest::newRow("openvpn braced guid with CR LF")
        << openVpn << QStringList { "--dev-node", guid + "\r\n" } << QStringList {};
    QTest::newRow("openvpn braced guid with a NUL")
        << openVpn << QStringList { "--dev-node", guid + QChar(u'\0') } << QStringList {};
    QTest::newRow("openvpn braced guid in lower case")
        << openVpn << QStringList { "--dev-node", guid.toLower() } << QStringList { "--dev-node", guid.toLower() };
    QTest::newRow("openvpn empty config value: option dropped")
        << openVpn << QStringList { "--config", "", "--management-client" } << QStringList { "--management-client" };
    QTest::newRow("openvpn refused value examined as option")
        << openVpn << QStringList { "--windows-driver", "--disable-dco" } << QStringList { "--disable-dco" };
    QTest::newRow("openvpn unknown options dropped")
        << openVpn << QStringList { "--script-security", "2", "--up", "/bin/sh" } << QStringList { "2" };

    QTest::newRow("tun2socks device and proxy pass")
        << tun2socks << QStringList { "-device", "tun://ky0", "-proxy", "socks5://127.0.0.1:10808" }
        << QStringList { "-device", "tun://ky0", "-proxy", "socks5://127.0.0.1:10808" };
    QTest::newRow("tun2socks other scheme drops both")
        << tun2socks << QStringList { "-device", "fd://3", "-proxy", "socks5://127.0.0.1:1" }
        << QStringList { "-proxy", "socks5://127.0.0.1:1" };
    QTest::newRow("tun2socks unknown option and its text dropped")
        << tun2socks << QStringList { "-loglevel", "debug", "-device", "tun://a" }
        << QStringList { "-device", "tun://a" };

    QTest::newRow("certutil import form") << certUtil << importList() << importList();
    QTest::newRow("certutil empty password") << certUtil << importList(QString()) << importList(QString());
    QTest::newRow("certutil relative file")
        << certUtil << replaced(importList(), 4, QStringLiteral("client.p12")) << QStringList {};
    QTest::newRow("certutil seventh text") << certUtil << (importList() << QStringLiteral("-user")) << QStringList {};
    QTest::newRow("certutil five texts") << certUtil << importList().mid(0, 5) << QStringList {};
    QTest::newRow("certutil -f changed") << certUtil << replaced(importList(), 0, "-F") << QStringList {};
    QTest::newRow("certutil -importpfx changed")
        << certUtil << replaced(importList(), 1, "-addstore") << QStringList {};
    QTest::newRow("certutil -p changed") << certUtil << replaced(importList(), 2, "-P") << QStringList {};
    QTest::newRow("certutil NoExport changed") << certUtil << replaced(importList(), 5, "Export") << QStringList {};

    QTest::newRow("wireguard gets nothing") << int(PermittedProcess::WireGuard) << launchList() << QStringList {};
    QTest::newRow("program 0 gets nothing") << 0 << launchList() << QStringList {};
    QTest::newRow("program 9 gets nothing") << 9 << importList() << QStringList {};
    QTest::newRow("program -1 gets nothing") << -1 << QStringList { "1194" } << QStringList {};
}

void TestArgumentFilter::filtersPerProgram()
{
    QFETCH(int, program);
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);

    QCOMPARE(corvel::sanitizeArguments(static_cast<PermittedProcess>(program), input), expected);
}

QTEST_APPLESS_MAIN(TestArgumentFilter)
#include "tst_argumentfilter.moc"
