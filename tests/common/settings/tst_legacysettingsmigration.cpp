/*
 * Checks how settings move from a legacy store into the current one. The table test and the
 * failure test call migrateLegacySettings on two ini files in the sandbox and judge the outcome
 * through new QSettings objects on the same paths. The last two tests go through SecureQSettings,
 * where constructing the store starts the migration, so the legacy values must be in place before
 * that. Along with the target, the tests check that the legacy store keeps its values.
 */
#include <QTest>

#include "common/settings/legacysettingsmigration.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/settingslocation.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "settingssandbox.h"

using namespace corvel;
using namespace corvel::legacy_migration_ns;

using Values = QVariantMap;

class TestLegacySettingsMigration : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;

    // sync() brings the values to the file before another object works on it. An empty map sets no
    // key, which is how the rows with an empty store come about.
    static void fill(QSettings &settings, const Values &values)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
    }
    // allKeys() gives full names such as "Conf/x" from every group, so the result has the same
    // shape as the map given to fill.
    static Values contents(QSettings &settings)
    {
        Values values;
        for (const QString &key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    }

private slots:
    void init() { m_sandbox = std::make_unique<SettingsSandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void results_data()
    {
        QTest::addColumn<Values>("target");
        QTest::addColumn<Values>("legacy");
        QTest::addColumn<LegacyMigrationResult>("result");
        QTest::addColumn<Values>("targetAfter");

        const Values legacyPlain{{"Conf/autoConnect", true}, {"Servers/serversList", QByteArray("[]")}};
        // Differs from the plain set only by the flag that marks its values as converted.
        Values legacyConverted = legacyPlain;
        legacyConverted.insert("Conf/encrypted", true);

        // With no legacy values the result is the same whether the target holds something or not,
        // and the target stays as it was.
        QTest::newRow("empty legacy") << Values{{"Conf/x", 1}} << Values{} << NothingToMigrate << Values{{"Conf/x", 1}};
        QTest::newRow("both empty") << Values{} << Values{} << NothingToMigrate << Values{};
        // One value in the target is enough to stop the migration. Nothing is merged, not even
        // keys that the target lacks.
        QTest::newRow("target in use") << Values{{"Conf/x", 1}} << legacyPlain << TargetInUse << Values{{"Conf/x", 1}};
        QTest::newRow("empty target") << Values{} << legacyPlain << Migrated << legacyPlain;
        // A target that only carries the conversion flag counts as empty; the
        // flag goes when the copied values may still be plain.
        QTest::newRow("flag only, legacy plain") << Values{{"Conf/encrypted", true}} << legacyPlain << Migrated
                                                 << legacyPlain;
        // Here the flag is true of the copied values, since the legacy store carries it too, so it
        // is there afterwards.
        QTest::newRow("flag only, legacy converted") << Values{{"Conf/encrypted", true}} << legacyConverted
                                                     << Migrated << legacyConverted;
    }
    void results()
    {
        QFETCH(Values, target);
        QFETCH(Values, legacy);
        QFETCH(LegacyMigrationResult, result);
        QFETCH(Values, targetAfter);

        QSettings targetStore(m_sandbox->path() + "/target.conf", QSettings::IniFormat);
        QSettings legacyStore(m_sandbox->path() + "/legacy.conf", QSettings::IniFormat);
        fill(targetStore, target);
        fill(legacyStore, legacy);

        QCOMPARE(migrateLegacySettings(targetStore, legacyStore), result);
        QSettings targetReread(m_sandbox->path() + "/target.conf", QSettings::IniFormat);
        // Both sides are compared in their JSON form, so a byte array and a text with the same
        // content count as equal.
        QCOMPARE(QJsonValue::fromVariant(contents(targetReread)), QJsonValue::fromVariant(targetAfter));
        QSettings legacyReread(m_sandbox->path() + "/legacy.conf", QSettings::IniFormat);
        // Holds for every row: the migration copies and does not move, so the legacy store is
        // still complete afterwards.
        QCOMPARE(QJsonValue::fromVariant(contents(legacyReread)), QJsonValue::fromVariant(legacy));
    }

    void unwritableTargetFails()
    {
        const QString targetPath = m_sandbox->path() + "/target.conf";
        QVERIFY(QDir().mkpath(targetPath)); // a folder where the file should be
        QSettings targetStore(targetPath, QSettings::IniFormat);
        QSettings legacyStore(m_sandbox->path() + "/legacy.conf", QSettings::IniFormat);
        fill(legacyStore, {{"Conf/autoConnect", true}});
        QCOMPARE(migrateLegacySettings(targetStore, legacyStore), Failed);
        // After a failure the legacy store is the only place that holds the values, so they must
        // still be there.
        QSettings legacyReread(m_sandbox->path() + "/legacy.conf", QSettings::IniFormat);
        QCOMPARE(legacyReread.value("Conf/autoConnect").toBool(), true);
    }

    void productStoreTakesOverTheLegacyStoreAtStart()
    {
        {
            // The inner scope closes the legacy store before the product store below is made,
            // which looks for it while being constructed.
            QSettings legacy(kLegacySettingsOrganization, kSettingsApplication);
            fill(legacy, {{"Conf/autoConnect", true}, {"Servers/serversList", QByteArray("[{\"hostName\":\"h\"}]")}});
        }
        auto keychain = std::make_shared<MemoryCredentialStore>();
        SecureQSettings store(kSettingsOrganization, kSettingsApplication, keychain);
        QCOMPARE(store.value("Conf/autoConnect").toBool(), true);
        QCOMPARE(store.value("Servers/serversList").toByteArray(), QByteArray("[{\"hostName\":\"h\"}]"));
        // The copied plain list was then converted.
        QVERIFY(QSettings(kSettingsOrganization, kSettingsApplication)
                    .value("Servers/serversList")
                    .toByteArray()
                    .startsWith("EncData"));
        // Only the new copy is converted; the legacy list keeps its plain form.
        QCOMPARE(QSettings(kLegacySettingsOrganization, kSettingsApplication).value("Servers/serversList").toByteArray(),
                 QByteArray("[{\"hostName\":\"h\"}]"));
    }

    void otherStoresDoNotMigrate()
    {
        {
            QSettings legacy(kLegacySettingsOrganization, kSettingsApplication);
            fill(legacy, {{"Conf/autoConnect", true}});
        }
        // The organization is the product's and only the application name differs, so a match on
        // the organization alone must not start the migration.
        SecureQSettings store(kSettingsOrganization, "Another App", std::make_shared<MemoryCredentialStore>());
        QVERIFY(!store.contains("Conf/autoConnect"));
    }
};

QTEST_GUILESS_MAIN(TestLegacySettingsMigration)
#include "tst_legacysettingsmigration.moc"
