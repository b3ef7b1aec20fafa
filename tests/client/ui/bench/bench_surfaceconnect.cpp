#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "client/ui/corecontroller.h"
#include "common/settings/secureserversrepository.h"
#include "common/settings/serverlist.h"
#include "common/vpnkey/vpnkey.h"
#include "serverrecords.h"
#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/client/ui/bench/qmlbenchruns.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

// A connect through the window's connect road, from the click to
// openConnection, with the stub answering every call at once over loopback
// TLS (the job ready in its first answer) and a real `vpn://` key imported by
// the client's own import into its keyring-backed store of 100 servers; 30
// connects, each removing the profile the one before imported. Prints the
// median and 95th percentile of the whole and the median of each phase (the
// goal is a median within 200 ms).
class BenchSurfaceConnect : public QObject
{
    Q_OBJECT

    static constexpr int kConnects = 30;
    static constexpr int kStoredServers = 100;
    static constexpr int kWaitMs = 30000;

    BackendStubs m_stubs;
    QTemporaryDir m_tmp; // the service's pipe would be here: none listens
    std::unique_ptr<KeyringSettings> m_settings;
    QQmlApplicationEngine m_engine;
    std::unique_ptr<corvel::CoreController> m_core;
    std::unique_ptr<QObject> m_bench;
    QVariantMap m_phases;

    // Stored servers of two kinds, every one a record of its own.
    bool storeServers()
    {
        QJsonArray stored;
        for (int i = 0; i < kStoredServers; ++i) {
            QJsonObject record = records::native(i % 2 ? records::openVpnContainer(true)
                                                       : records::xrayContainer(QStringLiteral("reality")));
            record.insert(QStringLiteral("name"), QStringLiteral("Stored %1").arg(i));
            stored.append(record);
        }
        const ServerList list = ServerList::fromStored(stored, {}, 0);
        return m_settings->store()->setValues({ { SecureServersRepository::kServersListKey, list.toStoredText() },
                                                { SecureServersRepository::kDefaultServerIdKey, list.ids().first() } });
    }

private slots:
    void initTestCase()
    {
        const QString key = corvel::exportVpnKey(records::native(records::importableXrayContainer(QStringLiteral("reality"))));
        const QString reason = startAnsweringStubs(
            m_stubs,
            { { "GET", "/api/entitlement", "{\"active\":true,\"subscription\":null}" },
              { "POST", "/api/devices", "{\"ok\":true}" },
              { "GET", "/api/connect-candidates",
                "{\"candidates\":[{\"node\":\"SG01\",\"country\":\"SG\",\"protocol\":\"xray-reality\","
                "\"transport\":\"tcp\"}]}" },
              { "POST", "/api/provision-exact",
                QJsonDocument(QJsonObject { { "job_id", 7 }, { "status", "ready" }, { "config", key },
                                            { "expires_at", "2099-01-01T00:00:00Z" } })
                    .toJson(QJsonDocument::Compact) } });
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        QVERIFY(storeServers());

        // The client's object graph publishes the import and the server list
        // the window hands the account; the rest stays on the mocks.
        m_core = std::make_unique<corvel::CoreController>(nullptr, m_settings->store(), &m_engine);
        const auto published = [this](const char *name) { return m_engine.rootContext()->contextProperty(name); };
        QString error;
        m_bench = prepareQmlBench(m_engine, m_stubs, QStringLiteral("SurfaceConnectBench.qml"), &error,
                                  { { "imports", published("ImportController") },
                                    { "servers", published("ServersUiController") } });
        QVERIFY2(m_bench, qPrintable(error));
    }

    void cleanupTestCase()
    {
        m_bench.reset();
        m_core.reset();
    }

    void connectToOpenConnection()
    {
        QHash<QString, QList<double>> phases;
        connect(m_bench.get(), SIGNAL(opened(QVariant)), this, SLOT(record(QVariant)));
        const QList<double> times =
            timeQmlBenchRuns(m_bench.get(), "connect", SIGNAL(opened(QVariant)), kConnects, kWaitMs, [&] {
                for (auto it = m_phases.cbegin(); it != m_phases.cend(); ++it)
                    phases[it.key()] << it.value().toDouble();
            });
        QVERIFY2(times.size() == kConnects, qPrintable(m_bench->property("failure").toString()));
        reportRuns("connect click to openConnection", times);
        for (const char *phase : { "checking", "registering", "selecting", "provisioning", "importing" }) {
            const QList<double> values = phases.value(QString::fromLatin1(phase));
            if (values.size() >= 2)
                qInfo("  %s: median %.1f ms", phase, medianOf(values));
        }
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/provision-exact"), kConnects);
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/devices"), 1);
        // Each connect imported one profile and removed the one before.
        const SecureServersRepository servers(m_settings->store());
        QCOMPARE(servers.serverIds().size(), kStoredServers + 1);
        QCOMPARE(servers.defaultServerId(), servers.serverIds().last());
    }

public slots:
    void record(const QVariant &phases) { m_phases = phases.toMap(); }
};

QTEST_MAIN(BenchSurfaceConnect)
#include "bench_surfaceconnect.moc"
