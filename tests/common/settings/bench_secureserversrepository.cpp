#include <QTest>

#include "common/settings/inisettingswriter.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "common/settings/settingsfilesnapshot.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "settingssandbox.h"

#include <QSaveFile>

#include <ctime>

using namespace corvel;

namespace {
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and thread CPU time of one call, in milliseconds.
struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
    // Adds one of `count` measurements to their mean.
    void addShare(const Cost &one, int count)
    {
        wallMs += one.wallMs / count;
        cpuMs += one.cpuMs / count;
    }
};
template<typename Work>
Cost costOf(Work &&work)
{
    QElapsedTimer wall;
    const double cpuStart = threadCpuMs();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpuStart};
}

// The server list written and synced through QSettings' own writer.
Cost qsettingsWriteCost(QSettings &settings, const QByteArray &list)
{
    return costOf([&] {
        settings.setValue("Servers/serversList", list);
        settings.sync();
    });
}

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

    // The file's writer against QSettings' writer on the same values: the
    // stored list of 1,000 servers with one byte changed each time, written
    // and synced. Printed as per-write figures and their ratio.
    void wholeListWriteAgainstQSettings()
    {
        const QString stored = QSettings(kOrg, kApp).fileName();
        const std::optional<SettingsFileSnapshot> snapshot = SettingsFileSnapshot::read(stored);
        QVERIFY(snapshot && snapshot->values().contains("Servers/serversList"));
        QMap<QString, QVariant> values = snapshot->values();
        QByteArray list = values.value("Servers/serversList").toByteArray();
        QVERIFY(!list.isEmpty());

        constexpr int kWrites = 20;
        const QString qsettingsFile = QFileInfo(stored).dir().filePath("qsettings-write.ini");
        const QString ownFile = QFileInfo(stored).dir().filePath("own-write.ini");
        Cost qsettings;
        Cost own;
        Cost text;
        IniSettingsWriter writer;
        QSettings reference(qsettingsFile, QSettings::IniFormat);
        for (int n = 0; n < kWrites; ++n) {
            list[n % list.size()] = char(n);
            values["Servers/serversList"] = list;
            const Cost byQSettings = qsettingsWriteCost(reference, list);
            // Written as the store writes it: in pieces, the list's kept
            // escape not copied into one text first.
            const Cost byWriter = costOf([&] {
                QSaveFile file(ownFile);
                QVERIFY(file.open(QIODevice::WriteOnly));
                std::optional<QByteArrayList> pieces;
                text.addShare(costOf([&] { pieces = writer.serializeInPieces(values); }), kWrites);
                QVERIFY(pieces);
                for (const QByteArray &piece : *pieces)
                    QCOMPARE(file.write(piece), piece.size());
                QVERIFY(file.commit());
            });
            qsettings.addShare(byQSettings, kWrites);
            own.addShare(byWriter, kWrites);
        }
        qInfo("FIGURE: whole-list write at 1,000 servers: %.2f ms wall, %.2f ms CPU (QSettings %.2f ms wall, "
              "%.2f ms CPU); ratio to QSettings %.2f wall, %.2f CPU",
              own.wallMs, own.cpuMs, qsettings.wallMs, qsettings.cpuMs, own.wallMs / qsettings.wallMs,
              own.cpuMs / qsettings.cpuMs);
        // The writer's own share; the rest is the file system's (the write
        // into the page cache, the sync and the rename), as for QSettings.
        qInfo("FIGURE: of it the file's text (escaping the changed list): %.2f ms wall, %.2f ms CPU; ratio to "
              "QSettings' whole write %.2f wall, %.2f CPU",
              text.wallMs, text.cpuMs, text.wallMs / qsettings.wallMs, text.cpuMs / qsettings.cpuMs);
    }

    // One server added to 1,000 through the repository (encryption and the
    // synced write included), and 1,000 additions one after another from an
    // empty list, both against the same work done through QSettings' writer.
    void addingServersAgainstQSettings()
    {
        SecureQSettings store(kOrg, kApp, m_keychain);
        SecureServersRepository repository(&store);
        QCOMPARE(repository.serversCount(), 1000);
        constexpr int kAdds = 10;
        Cost one;
        for (int n = 0; n < kAdds; ++n) {
            const Cost add = costOf([&] { repository.addServer("", server(2000 + n), ServerConfigType::SelfHosted); });
            one.addShare(add, kAdds);
        }

        // The same list written through QSettings: the encrypted list as the
        // store holds it, changed and synced once per addition.
        const QString stored = QSettings(kOrg, kApp).fileName();
        QByteArray list = SettingsFileSnapshot::read(stored)->values().value("Servers/serversList").toByteArray();
        QSettings reference(QFileInfo(stored).dir().filePath("qsettings-add.ini"), QSettings::IniFormat);
        Cost qsettingsOne;
        for (int n = 0; n < kAdds; ++n) {
            list.append(char(n));
            qsettingsOne.addShare(qsettingsWriteCost(reference, list), kAdds);
        }
        qInfo("FIGURE: adding one server to 1,000: %.2f ms wall, %.2f ms CPU; QSettings' write alone %.2f ms wall, "
              "%.2f ms CPU; ratio %.2f wall, %.2f CPU",
              one.wallMs, one.cpuMs, qsettingsOne.wallMs, qsettingsOne.cpuMs, one.wallMs / qsettingsOne.wallMs,
              one.cpuMs / qsettingsOne.cpuMs);

        if (!qEnvironmentVariableIsSet("KY_BENCH_FULL"))
            return;
        const QString emptyApp = QStringLiteral("Bench Empty");
        SecureQSettings fresh(kOrg, emptyApp, m_keychain);
        SecureServersRepository growing(&fresh);
        const Cost thousand = costOf([&] {
            for (int n = 0; n < 1000; ++n)
                growing.addServer("", server(n), ServerConfigType::SelfHosted);
        });
        QCOMPARE(growing.serversCount(), 1000);
        qInfo("FIGURE: 1,000 additions one after another: %.0f ms wall, %.0f ms CPU", thousand.wallMs,
              thousand.cpuMs);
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
