#include <QTest>

#include "common/settings/memorycredentialstore.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "common/settings/settingsfilesnapshot.h"
#include "settingssandbox.h"

using namespace corvel;

namespace {
const QString kOrg = QStringLiteral("Bench Org");
const QString kApp = QStringLiteral("Bench App");

// A self-hosted server of a realistic size: credentials and two containers.
QJsonObject server(int n)
{
    const QJsonObject openVpn{{"container", "corvel-openvpn"},
                              {"openvpn", QJsonObject{{"port", "1194"}, {"transport_proto", "udp"},
                                                      {"last_config", QString(600, QChar('c'))}}}};
    const QJsonObject xray{{"container", "corvel-xray"},
                           {"xray", QJsonObject{{"port", "443"}, {"site", "www.example.com"},
                                                {"last_config", QString(900, QChar('x'))}}}};
    return {{"hostName", QString("10.0.%1.%2").arg(n / 250).arg(n % 250)},
            {"description", QString("Server %1").arg(n)},
            {"userName", "root"},
            {"password", "a long enough password"},
            {"port", 22},
            {"containers", QJsonArray{openVpn, xray}},
            {"defaultContainer", "corvel-xray"}};
}
} // namespace

// Figures for the server list: one change rewrites and encrypts the whole list;
// a start decrypts, parses and classifies it.
class BenchSecureServersRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;
    std::shared_ptr<MemoryCredentialStore> m_keychain;

private slots:
    void init()
    {
        m_sandbox = std::make_unique<SettingsSandbox>();
        m_keychain = std::make_shared<MemoryCredentialStore>();
        SecureQSettings store(kOrg, kApp, m_keychain);
        QJsonArray records;
        for (int n = 0; n < 1000; ++n) {
            QJsonObject record = server(n);
            record.insert("storageServerId", QUuid::createUuid().toString(QUuid::WithoutBraces));
            records.append(record);
        }
        QVERIFY(store.setValue("Servers/serversList", QJsonDocument(records).toJson()));
        QVERIFY(store.setValue("Servers/defaultServerId", records.first()["storageServerId"].toString()));
    }
    void cleanup() { m_sandbox.reset(); }

    void addOneServerToAThousand()
    {
        SecureQSettings store(kOrg, kApp, m_keychain);
        SecureServersRepository repository(&store);
        QCOMPARE(repository.serversCount(), 1000);
        int n = 1000;
        QBENCHMARK {
            repository.addServer("", server(n++), ServerConfigType::SelfHosted);
        }
        QCOMPARE(repository.serversCount(), n);
    }

    // A start: the settings file is read for the first time in this process,
    // the list decrypted, parsed and classified.
    void loadAThousandCold()
    {
        const QString stored = QSettings(kOrg, kApp).fileName();
        const QString coldApp = QStringLiteral("Bench Cold");
        QVERIFY(QFile::copy(stored, QFileInfo(stored).dir().filePath(coldApp + ".conf")));
        QBENCHMARK_ONCE {
            SecureQSettings store(kOrg, coldApp, m_keychain);
            SecureServersRepository repository(&store);
            QCOMPARE(repository.serversCount(), 1000);
        }
    }

    // Of the cold load, the settings library's own share: reading the file
    // and parsing the escaped text of every value, before anything of the
    // store or the repository runs.
    void readTheSettingsFileCold()
    {
        const QString stored = QSettings(kOrg, kApp).fileName();
        const QString coldApp = QStringLiteral("Bench Cold Read");
        QVERIFY(QFile::copy(stored, QFileInfo(stored).dir().filePath(coldApp + ".conf")));
        QBENCHMARK_ONCE {
            QSettings settings(kOrg, coldApp);
            QVERIFY(settings.allKeys().contains("Servers/serversList"));
        }
    }

    // The same read as the store does it at start, without QSettings.
    void readTheSettingsFileSnapshotCold()
    {
        const QString stored = QSettings(kOrg, kApp).fileName();
        const QString cold = QFileInfo(stored).dir().filePath(QStringLiteral("Bench Cold Snapshot.conf"));
        QVERIFY(QFile::copy(stored, cold));
        QBENCHMARK_ONCE {
            const std::optional<SettingsFileSnapshot> snapshot = SettingsFileSnapshot::read(cold);
            QVERIFY(snapshot && snapshot->values().contains("Servers/serversList"));
        }
    }

    // The same with the file already read in this process (a first store
    // read it, as after invalidateCache).
    void loadAThousandFromMemory()
    {
        QCOMPARE(SecureServersRepository(std::make_unique<SecureQSettings>(kOrg, kApp, m_keychain).get())
                         .serversCount(),
                 1000);
        QBENCHMARK {
            SecureQSettings store(kOrg, kApp, m_keychain);
            SecureServersRepository repository(&store);
            QCOMPARE(repository.serversCount(), 1000);
        }
    }
};

QTEST_GUILESS_MAIN(BenchSecureServersRepository)
#include "bench_secureserversrepository.moc"
