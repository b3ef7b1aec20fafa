#include <QTest>

#include "tools/tun2socks/tun2socksarguments.h"

using corvel::Tun2SocksArguments;

// tun2socks's command line: it dials its proxy at once, with the service's
// own socket mark, so a proxy anywhere but on the loopback is refused before
// anything is opened or dialled.
class TestTun2SocksArguments : public QObject
{
    Q_OBJECT

private slots:
    void proxyOnTheLoopbackIsTaken_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("host");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("port");
        QTest::newRow("the client's form") << "socks5://ky%20user:p%40ss%3A@127.0.0.1:10808" << "127.0.0.1" << 0x7f000001u
                                           << "ky user" << "p@ss:" << 10808;
        QTest::newRow("elsewhere on the loopback") << "socks5://u:p@127.255.0.9:1" << "127.255.0.9" << 0x7fff0009u << "u" << "p"
                                                   << 1;
    }
    void proxyOnTheLoopbackIsTaken()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, host);
        QFETCH(quint32, address);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, port);
        const std::optional<Tun2SocksArguments> parsed = Tun2SocksArguments::parse({ "-device", "tun://ky0", "-proxy", proxy });
        QVERIFY(parsed);
        QCOMPARE(parsed->device, QStringLiteral("ky0"));
        QCOMPARE(parsed->host, host);
        QCOMPARE(parsed->address, address);
        QCOMPARE(parsed->user, user);
        QCOMPARE(parsed->password, password);
        QCOMPARE(int(parsed->port), port);
    }

    void proxyOffTheLoopbackIsRefused_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::newRow("an address of the network") << "socks5://u:p@203.0.113.7:1080";
        QTest::newRow("a private address") << "socks5://u:p@10.8.0.1:1080";
        QTest::newRow("next to the loopback") << "socks5://u:p@128.0.0.1:1080";
        QTest::newRow("octal loopback") << "socks5://u:p@0177.0.0.1:1080";
        QTest::newRow("short form") << "socks5://u:p@127.1:1080";
        QTest::newRow("a number") << "socks5://u:p@2130706433:1080";
        QTest::newRow("a name") << "socks5://u:p@localhost:1080";
        QTest::newRow("IPv6 loopback") << "socks5://u:p@[::1]:1080";
        QTest::newRow("a name that starts like the loopback") << "socks5://u:p@127.0.0.1.example:1080";
        QTest::newRow("a second host behind the account") << "socks5://u:p@127.0.0.1:1@203.0.113.7:1080";
        QTest::newRow("a space before the port") << "socks5://u:p@127.0.0.1: 1080";
        QTest::newRow("a signed port") << "socks5://u:p@127.0.0.1:+1080";
        QTest::newRow("port 0") << "socks5://u:p@127.0.0.1:0";
        QTest::newRow("port past 65535") << "socks5://u:p@127.0.0.1:65536";
        QTest::newRow("no account") << "socks5://127.0.0.1:1080";
        QTest::newRow("an empty password") << "socks5://u:@127.0.0.1:1080";
        QTest::newRow("a path") << "socks5://u:p@127.0.0.1:1080/x";
        QTest::newRow("another scheme") << "socks4://u:p@127.0.0.1:1080";
    }
    void proxyOffTheLoopbackIsRefused()
    {
        QFETCH(QString, proxy);
        QVERIFY(!Tun2SocksArguments::parse({ "-device", "tun://ky0", "-proxy", proxy }));
        QVERIFY(!Tun2SocksArguments::parse({ "-device", "fd://3", "-proxy", proxy }));
    }
};

QTEST_GUILESS_MAIN(TestTun2SocksArguments)
#include "tst_tun2socksarguments.moc"
