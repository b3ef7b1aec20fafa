/*
 * Checks the builders for a client's inbound and outbound JSON, and EnsureInboundAuth, which edits
 * a config in place and returns the credentials and port it settled on. The early slots compare
 * builder output with fixed JSON. The later ones build a config, keep a copy, call
 * EnsureInboundAuth and check both the result and what changed in the config. Some of them open
 * real local sockets, and one lowers the descriptor limit of the whole process, so it has to
 * restore that before the next slot runs.
 */
#include <QTest>

#include <QRegularExpression>
#include <QTcpServer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

#include "client/config/sharelinks/inboundauth.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "jsontestutil.h"

using namespace corvel;

class TestXrayOutboundBuilders : public QObject
{
    Q_OBJECT
private slots:
    void buildsPieces()
    {
        COMPARE_JSON(buildDefaultInbound(),
                     R"({"listen":"127.0.0.1","port":10808,"protocol":"socks","settings":{"udp":true}})");
        // The empty stream settings and mux are written as {}, not left out.
        COMPARE_JSON(buildOutboundEntry("PROXY", "trojan", QJsonObject{{"a", 1}}, {}, {}, "0.0.0.0"),
                     R"({"sendThrough":"0.0.0.0","protocol":"trojan","settings":{"a":1},"tag":"PROXY",)"
                     R"("streamSettings":{},"mux":{}})");
        // The initialisers are positional, with the port last here but second in the trojan entry
        // below. A port of -1 passes through unchanged.
        COMPARE_JSON(buildShadowsocksOutboundSettings({{"a.example", "aes-128-gcm", "p1", 8388},
                                                       {"b.example", "none", "p2", -1}}),
                     R"({"servers":[{"address":"a.example","port":8388,"method":"aes-128-gcm","password":"p1"},)"
                     R"({"address":"b.example","port":-1,"method":"none","password":"p2"}]})");
        COMPARE_JSON(buildTrojanOutboundSettings({{"t.example", 443, "pw"}}),
                     R"({"servers":[{"address":"t.example","port":443,"password":"pw"}]})");
    }

    void findsFirstSocksInbound_data()
    {
        QTest::addColumn<QString>("inbounds");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << R"([{"protocol":"http"}])" << -1;
        QTest::newRow("empty") << "[]" << -1;
        // The number, the bare text, the null protocol and the object without a protocol take
        // indexes 0 to 3 and are skipped. "SOCKS" at index 4 matches regardless of case and wins
        // over the later "socks" at 5.
        QTest::newRow("capitals, after junk")
            << R"([1, "socks", {"protocol":null}, {"tag":"x"}, {"protocol":"SOCKS"}, {"protocol":"socks"}])" << 4;
    }
    void findsFirstSocksInbound()
    {
        QFETCH(QString, inbounds);
        QFETCH(int, expected);
        QCOMPARE(findSocksInbound(QJsonDocument::fromJson(inbounds.toUtf8()).array()), expected);
    }

    void randomHexStringHasTwoDigitsPerByte()
    {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
        // Zero and negative counts must give an empty text, which the pattern also accepts.
        // Otherwise the length is twice the count, for example 3 gives 6 and 33 gives 66.
        for (int n : {0, -3, 1, 3, 4, 5, 8, 16, 33}) {
            const QString text = randomHexString(n);
            QCOMPARE(text.size(), qMax(0, 2 * n));
            QVERIFY(hex.match(text).hasMatch());
        }
        // Two texts of 16 random bytes agree by chance so rarely that equality would mean the
        // generator repeats itself.
        QVERIFY(randomHexString(16) != randomHexString(16));
    }

    void configWithoutSocksInboundStaysUnchanged()
    {
        QJsonObject config = jsonObject(R"({"inbounds":[{"protocol":"http","port":1}],"outbounds":[]})");
        const QJsonObject before = config;
        // With no socks inbound to protect, the result has empty credentials and port 10808, the
        // same port buildDefaultInbound uses.
        const InboundAuth auth = EnsureInboundAuth(config);
        QCOMPARE(config, before);
        QCOMPARE(auth.user, QString());
        QCOMPARE(auth.password, QString());
        QCOMPARE(auth.port, 10808);
    }

    void defaultInboundGetsFreshCredentialsAndPort()
    {
        QJsonObject config = buildClientConfig(QJsonObject{{"protocol", "freedom"}});
        const InboundAuth auth = EnsureInboundAuth(config);
        // The lengths are in characters: 16 and 32 hex digits stand for 8 and 16 bytes.
        QCOMPARE(auth.user.size(), 16);
        QCOMPARE(auth.password.size(), 32);
        // This range also makes the cast to quint16 further down lossless.
        QVERIFY(auth.port > 0 && auth.port < 65536);
        const QJsonObject inbound = config["inbounds"][0].toObject();
        QCOMPARE(inbound["port"].toInt(), auth.port);
        // The udp setting that was already there must survive next to the added auth and accounts.
        COMPARE_JSON(inbound["settings"].toObject(),
                     QStringLiteral(R"({"udp":true,"auth":"password","accounts":[{"user":"%1","pass":"%2"}]})")
                         .arg(auth.user, auth.password));
        // The picked port was free and released again.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, quint16(auth.port)));
    }

    void accountsAreKeptOnlyWhenComplete_data()
    {
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<bool>("kept");
        QTest::newRow("complete first") << R"([{"user":"u","pass":"p"},{"user":"v"}])" << true;
        // Only the first account decides. The complete second one does not save the list, just as
        // the incomplete second one in the row above does not spoil it.
        QTest::newRow("first lacks pass") << R"([{"user":"u"},{"user":"v","pass":"q"}])" << false;
        QTest::newRow("empty user") << R"([{"user":"","pass":"p"}])" << false;
        QTest::newRow("not an object") << R"(["u:p"])" << false;
    }
    void accountsAreKeptOnlyWhenComplete()
    {
        QFETCH(QString, accounts);
        QFETCH(bool, kept);
        const QJsonArray given = QJsonDocument::fromJson(accounts.toUtf8()).array();
        // The target sits in the middle, spelled "Socks", between another protocol and a second
        // socks inbound. This shows that only the first match is edited and that the order of the
        // array is kept.
        QJsonObject config{
            {"inbounds",
             QJsonArray{QJsonObject{{"protocol", "dokodemo-door"}},
                        QJsonObject{{"protocol", "Socks"}, {"port", 1080},
                                    {"settings", QJsonObject{{"accounts", given}, {"udp", true}}}},
                        QJsonObject{{"protocol", "socks"}, {"port", 1081}}}}};
        const QJsonObject before = config;
        const InboundAuth auth = EnsureInboundAuth(config);

        const QJsonArray inbounds = config["inbounds"].toArray();
        QCOMPARE(inbounds.at(0), before["inbounds"][0]);
        QCOMPARE(inbounds.at(2), before["inbounds"][2]);
        const QJsonObject settings = inbounds.at(1)["settings"].toObject();
        QCOMPARE(settings["auth"].toString(), QStringLiteral("password"));
        QCOMPARE(settings["udp"].toBool(), true);
        // The configured port is replaced in both cases, even when the accounts are kept.
        QVERIFY(inbounds.at(1)["port"].toInt() != 1080);
        if (kept) {
            QCOMPARE(settings["accounts"].toArray(), given);
            QCOMPARE(auth.user, QStringLiteral("u"));
            QCOMPARE(auth.password, QStringLiteral("p"));
        } else {
            // Generated credentials replace the whole list, so in the "first lacks pass" row the
            // account of "v" is gone as well.
            const QJsonArray generated{QJsonObject{{"user", auth.user}, {"pass", auth.password}}};
            QCOMPARE(settings["accounts"].toArray(), generated);
            QCOMPARE(auth.user.size(), 16);
            QCOMPARE(auth.password.size(), 32);
        }
    }

    void failureToBindLeavesConfigUnchanged()
    {
        // With every file descriptor taken no socket can be opened.
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        rlimit lowered = original;
        // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft
        // one again without privileges, and a limit of 256 keeps the loop below short.
        lowered.rlim_cur = 256;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        QList<int> taken;
        // Opens until the call fails, which leaves no descriptor for the socket that
        // EnsureInboundAuth needs.
        for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY))
            taken << fd;

        QJsonObject config = buildClientConfig({});
        const QJsonObject before = config;
        // Stays empty if nothing is thrown, so the comparison below then fails.
        QString message;
        try {
            EnsureInboundAuth(config);
        } catch (const std::runtime_error &error) {
            message = QString::fromUtf8(error.what());
        }
        // Descriptors and limit are restored before any check, because a failing QCOMPARE returns
        // from the slot at once and would leave later slots unable to open files or sockets.
        for (int fd : taken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &original);

        QCOMPARE(message, QStringLiteral("Failed to bind a local TCP port on 127.0.0.1 for SOCKS inbound "
                                         "(QTcpServer::listen failed; possible permission or OS network error)."));
        // A failed call must not leave half of its edits behind, such as new accounts with the old
        // port.
        QCOMPARE(config, before);
    }

    void eachCallPicksAPortAfresh()
    {
        // Holding the port of the first call makes the second one differ.
        QJsonObject config = buildClientConfig({});
        const InboundAuth first = EnsureInboundAuth(config);
        QTcpServer holder;
        // The holder must keep listening until the second call is over, or the same port could be
        // handed out again.
        QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(first.port)));
        const InboundAuth second = EnsureInboundAuth(config);
        QVERIFY(second.port != first.port);
        // The first call stored a complete account in the config, so the second keeps it and only
        // the port changes.
        QCOMPARE(second.user, first.user);
    }
};

// Runs the slots under QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXrayOutboundBuilders)
#include "tst_xrayoutboundbuilders.moc"
