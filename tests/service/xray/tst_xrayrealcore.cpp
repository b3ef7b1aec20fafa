#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "platform/kycore/kycore.h"
#include "service/xray/xray.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/service/xray/jsonfilecheck.h"
#include "tests/support/buildpath.h"

using corvel::Xray;

// The runner over the product's core library, whose engine runs in a process
// of its own: the engine's sockets never reach a callback and it writes no
// phase lines, so the attempt record must claim neither.
class TestXrayRealCore : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    corvel::InMemoryRouteTable loopbackUplink;

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // The loopback interface stands for the uplink: the checks before the
        // core is configured send nothing.
        corvel::NetworkInterfaceRow row;
        row.index = quint32(QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")));
        row.name = QStringLiteral("lo");
        row.type = corvel::iftype::kEthernet;
        row.hardware = true;
        row.operationalUp = true;
        corvel::Ipv4InterfaceRow ipv4;
        ipv4.index = row.index;
        ipv4.connected = true;
        loopbackUplink.addInterface(row, ipv4);
        corvel::Ipv4Route route;
        route.nextHop = qToBigEndian(QHostAddress(QStringLiteral("127.0.0.2")).toIPv4Address());
        route.interfaceIndex = row.index;
        loopbackUplink.addRoute(route);
        corvel::XrayEnvironment env;
        env.routes = &loopbackUplink;
        env.logFolder = [this] { return folder.path(); };
        // The library this test links and asks directly too.
        env.coreLibrary = ky::test::buildPath("KY_CORE_LIBRARY");
        Xray::instance().setEnvironment(env);
    }

    void cleanupTestCase() { Xray::instance().stopXray(); }

    void theRecordClaimsNoReportTheCoreDoesNotMake()
    {
        QCOMPARE(corvel_xray_reports_v1(), uint32_t(0));
        // Asked anyway, the library says it cannot.
        char *refusal = corvel_xray_setsockcallback(&Xray::onCoreSocket, &Xray::instance());
        QVERIFY(refusal);
        QVERIFY(QByteArray(refusal).contains("no socket callbacks"));
        corvel_xray_free(refusal);

        // Whether the engine runs a document without a proxy or not, the
        // record was written before it was asked.
        Xray::instance().startXray(QStringLiteral("{}"));
        for (const QJsonObject &record :
             { Xray::instance().diagnosticsRecord(), readJsonObject(folder.filePath("ky-xray-core-last-attempt.json")) }) {
            QCOMPARE(record.value("socketCallbacksSupported").toBool(true), false);
            QCOMPARE(record.value("phaseLinesSupported").toBool(true), false);
            QCOMPARE(record.value("controllerRegistrationCalls").toInt(-1), 0);
            QCOMPARE(record.value("socketBindings").toArray().size(), 0);
        }
        QCOMPARE(Xray::instance().registrationCalls(), 0);
        QVERIFY(Xray::instance().stopXray());
    }
};

QTEST_GUILESS_MAIN(TestXrayRealCore)
#include "tst_xrayrealcore.moc"
