#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"
#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tools/tun2socks/tun2socksarguments.h"

using namespace corvel;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

const QStringList kArguments { "-device", "tun://tun2", "-proxy", "socks5://user:secret@127.0.0.1:1" };

// An account with characters that would move a raw URL's parts.
const QString kProxyUser = QStringLiteral("us:er@x");
const QString kProxyPassword = QStringLiteral("p/w%d@127.0.0.9:1?#");
constexpr quint16 kProxyPort = 1080;

// A namespace of its own, entered by the test thread, with microsocks on its
// loopback asking for kProxyUser's account. Both go with the object.
class ProxyInNamespace
{
public:
    ProxyInNamespace() : ns("tun2socks") {}
    ~ProxyInNamespace()
    {
        if (proxy.state() != QProcess::NotRunning) {
            proxy.kill();
            proxy.waitForFinished();
        }
        ns.leave();
    }

    // Empty once the proxy answers, else why not.
    QString start()
    {
        const QString microsocks = QStandardPaths::findExecutable("microsocks");
        if (microsocks.isEmpty())
            return QStringLiteral("microsocks is not installed (scripts/deps.sh test)");
        if (const QString entered = ns.enter(); !entered.isEmpty())
            return entered;
        proxy.setStandardErrorFile(QProcess::nullDevice());
        proxy.start(microsocks, { "-i", "127.0.0.1", "-p", QString::number(kProxyPort), "-u", kProxyUser, "-P",
                                  kProxyPassword });
        if (!proxy.waitForStarted())
            return QStringLiteral("microsocks did not start");
        // The ceiling only bounds a proxy that never comes up.
        const bool listening = QTest::qWaitFor([] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, kProxyPort);
            return probe.waitForConnected(200);
        }, 10000);
        return listening ? QString() : QStringLiteral("microsocks does not listen");
    }

private:
    TestNetworkNamespace ns;
    ky::test::TestProcess proxy;
};

} // namespace

// The tun2socks stand-in's command line and the behaviours its control file
// switches on, run as the real program. The ones that end before the device
// is opened need no privileges.
class TestTun2SocksStandIn : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString controlPath() const { return m_dir.filePath("control"); }
    void setControl(const QByteArray &line)
    {
        QFile file(controlPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(line + '\n');
        QFile::remove(controlPath() + ".launches");
    }
    Run run(const QStringList &arguments)
    {
        ky::test::TestProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KY_TUN2SOCKS_CONTROL", controlPath());
        process.setProcessEnvironment(env);
        process.start(ky::test::buildPath("KY_TUN2SOCKS_STANDIN"), arguments);
        Run result;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.standardOutput = process.readAllStandardOutput();
        result.standardError = process.readAllStandardError();
        return result;
    }
    void startStandIn(QProcess &standIn, const QString &password)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KY_TUN2SOCKS_CONTROL", controlPath());
        standIn.setProcessEnvironment(env);
        standIn.start(ky::test::buildPath("KY_TUN2SOCKS_STANDIN"), XrayProtocol::tun2socksArguments(kProxyUser, password, kProxyPort));
    }
    static Tun2SocksOutputScanner scan(const Run &run)
    {
        Tun2SocksOutputScanner scanner;
        scanner.reset("tun2");
        scanner.feed(run.standardOutput, Tun2SocksOutputScanner::StandardOutput);
        scanner.feed(run.standardError, Tun2SocksOutputScanner::StandardError);
        return scanner;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void refusesAnyOtherCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("three") << kArguments.mid(0, 3);
        QTest::newRow("five") << kArguments + QStringList { "-loglevel" };
        QTest::newRow("swapped") << QStringList { "-proxy", kArguments.at(3), "-device", kArguments.at(1) };
        QTest::newRow("other scheme") << QStringList { "-device", "tun://tun2", "-proxy", "http://u:p@127.0.0.1:1" };
        QTest::newRow("no account") << QStringList { "-device", "tun://tun2", "-proxy", "socks5://127.0.0.1:1" };
        QTest::newRow("unescaped slash moves the host")
            << QStringList { "-device", "tun://tun2", "-proxy", "socks5://u:p/x@127.0.0.1:1" };
        QTest::newRow("no port") << QStringList { "-device", "tun://tun2", "-proxy", "socks5://u:p@127.0.0.1" };
        QTest::newRow("device name too long") << QStringList { "-device", "tun://" + QString(16, 'a'), "-proxy",
                                                               kArguments.at(3) };
    }
    void refusesAnyOtherCommandLine()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(!Tun2SocksArguments::parse(arguments));
        setControl("exit 0");
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.standardError.startsWith("usage:"));
    }

    void busyLaunchesThenOn()
    {
        setControl("busy 2");
        for (int launch = 1; launch <= 2; ++launch) {
            const Run result = run(kArguments);
            QCOMPARE(result.exitCode, 1);
            const Tun2SocksOutputScanner scanner = scan(result);
            QVERIFY(scanner.patternSeen(Tun2SocksOutputScanner::kResourceBusy));
            QVERIFY(!scanner.stackReady());
        }
        setControl("exit 7");
        QCOMPARE(run(kArguments).exitCode, 7);
    }

    void panicsAreSeenAsFaults_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("networkStackFrame");
        QTest::newRow("panic") << QByteArray("panic") << false;
        QTest::newRow("panic in the network stack") << QByteArray("panic-stack") << true;
    }
    void panicsAreSeenAsFaults()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, networkStackFrame);
        setControl(control);
        const Run result = run(kArguments);
        QCOMPARE(result.exitCode, 2);
        const QSet<QString> seen = scan(result).patternsSeen();
        QVERIFY(seen.contains("panic:"));
        QVERIFY(seen.contains("runtime error:"));
        QVERIFY(seen.contains("invalid memory address"));
        QCOMPARE(seen.contains("gvisor.dev/gvisor"), networkStackFrame);
    }

    // In a namespace of its own with a real SOCKS5 proxy: the link comes up,
    // the account (with characters that would move a raw URL's parts) is
    // proven, and only then the readiness line is printed.
    void bringsTheLinkUpAndProvesTheAccount_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ready");
        QTest::newRow("right account") << kProxyPassword << true;
        QTest::newRow("wrong password") << "wrong" << false;
    }
    void bringsTheLinkUpAndProvesTheAccount()
    {
        QFETCH(QString, password);
        QFETCH(bool, ready);
        ProxyInNamespace proxy;
        if (const QString error = proxy.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);

        setControl("");
        ky::test::TestProcess standIn;
        startStandIn(standIn, password);
        Tun2SocksOutputScanner scanner;
        scanner.reset("tun2");
        const bool sawReady = QTest::qWaitFor([&] {
            scanner.feed(standIn.readAllStandardOutput(), Tun2SocksOutputScanner::StandardOutput);
            return scanner.stackReady() || standIn.state() == QProcess::NotRunning;
        }, 15000) && scanner.stackReady();
        QCOMPARE(sawReady, ready);
        if (ready) {
            const QNetworkInterface link = QNetworkInterface::interfaceFromName("tun2");
            QVERIFY(link.isValid());
            QVERIFY(link.flags().testFlag(QNetworkInterface::IsUp));
            standIn.terminate();
            QVERIFY(standIn.waitForFinished(10000));
            QCOMPARE(standIn.exitCode(), 0);
        } else {
            QVERIFY(standIn.state() == QProcess::NotRunning || standIn.waitForFinished(10000));
            QCOMPARE(standIn.exitCode(), 1);
            QVERIFY(standIn.readAllStandardError().contains("[PROXY]"));
        }
    }

    // The switches that act once the account is proven. The stand-in writes
    // everything of its switch before it honours an end request, so the test
    // ends it as soon as the account is accepted and reads the whole output
    // at the exit: nothing depends on how long anything takes.
    void switchesAfterTheAccount_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("readyPerStream");
        QTest::addColumn<bool>("readyAsOneStream");
        QTest::addColumn<int>("noiseBytes");
        QTest::newRow("ready") << QByteArray() << true << true << 0;
        QTest::newRow("readiness split across the streams") << QByteArray("split") << false << true << 0;
        QTest::newRow("never ready") << QByteArray("never-ready") << false << false << 0;
        QTest::newRow("random bytes") << QByteArray("noise 65536") << false << false << 65536;
    }
    void switchesAfterTheAccount()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, readyPerStream);
        QFETCH(bool, readyAsOneStream);
        QFETCH(int, noiseBytes);
        ProxyInNamespace proxy;
        if (const QString error = proxy.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);

        setControl(control);
        ky::test::TestProcess standIn;
        startStandIn(standIn, kProxyPassword);
        QByteArray standardOutput;
        QVERIFY(QTest::qWaitFor([&] {
            standardOutput += standIn.readAllStandardOutput();
            return standardOutput.contains("account accepted") || standIn.state() == QProcess::NotRunning;
        }, 15000));
        QVERIFY(standardOutput.contains("account accepted"));
        standIn.terminate();
        QVERIFY(standIn.waitForFinished(10000));
        QCOMPARE(standIn.exitStatus(), QProcess::NormalExit);
        QCOMPARE(standIn.exitCode(), 0);
        Run result;
        result.standardOutput = standardOutput + standIn.readAllStandardOutput();
        result.standardError = standIn.readAllStandardError();

        const Tun2SocksOutputScanner perStream = scan(result);
        QCOMPARE(perStream.stackReady(), readyPerStream);
        Tun2SocksOutputScanner oneStream;
        oneStream.reset("tun2");
        oneStream.feed(result.standardOutput + result.standardError, Tun2SocksOutputScanner::StandardOutput);
        QCOMPARE(oneStream.stackReady(), readyAsOneStream);
        // The stand-in's own lines hold no fault; random bytes raise none by chance.
        QCOMPARE(perStream.patternsSeen(), QSet<QString>());
        if (noiseBytes > 0) {
            QVERIFY(result.standardOutput.size() >= noiseBytes);
            QCOMPARE(result.standardError.size(), noiseBytes);
        }
    }
};

QTEST_GUILESS_MAIN(TestTun2SocksStandIn)
#include "tst_tun2socksstandin.moc"
