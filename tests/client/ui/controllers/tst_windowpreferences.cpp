/*
 * Stores and reads the window's preferences through WindowPreferences and compares three views:
 * the returned truth value, what read() gives back, and what a second QSettings finds in the file.
 * Before a case runs, init() makes a new sandbox folder and an application name from the row's
 * tag, so values of one row do not reach the next. The last case blocks the file to see what a
 * failed store leaves behind.
 */
#include <QDir>
#include <QSettings>
#include <QTest>

#include "client/ui/controllers/windowpreferences.h"
#include "settingssandbox.h"

using namespace corvel;

// The window's preferences in a real settings file of the test's own folder.
class TestWindowPreferences : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;

    // Follows the layout QSettings uses on Linux, organisation folder and application file: the
    // row "language" gives "Preferences Test/Window language.conf".
    QString settingsFile() const
    {
        return QDir(m_sandbox->path()).filePath(QCoreApplication::organizationName() + "/"
                                                + QCoreApplication::applicationName() + ".conf");
    }
    // What the file holds, read apart from the process's settings cache.
    QVariant inFile(const QString &key) const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(WindowPreferences::kGroup + key);
    }

private slots:
    void initTestCase() { QCoreApplication::setOrganizationName(QStringLiteral("Preferences Test")); }

    void init()
    {
        m_sandbox = std::make_unique<SettingsSandbox>();
        // A name of its own per case: the process keeps one cache per file.
        QCoreApplication::setApplicationName(QStringLiteral("Window %1").arg(QTest::currentDataTag()));
    }

    void storeAndRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("readBack"); // read with the fallback "fallback"

        for (const QString &key : WindowPreferences::allowedKeys()) {
            // Two keys accept a limited set of values, so they get a valid one. The others get a
            // text holding their own name, which would reveal a value stored under the wrong key.
            const QString value = key == "languagePreferenceV2" ? "ja" : key == "trafficMode" ? "global" : "v:" + key;
            QTest::addRow("%s", qPrintable(key)) << key << value << true << value;
        }
        QTest::newRow("key outside the list") << "trafficmode" << "global" << false << "fallback";
        QTest::newRow("empty key") << "" << "x" << false << "fallback";
        QTest::newRow("nested key") << "trafficMode/x" << "x" << false << "fallback";
        // A language outside the list is refused and nothing is stored, whereas an unknown
        // trafficMode below is stored as "smart" and counts as success.
        QTest::newRow("language in the wrong case") << "languagePreferenceV2" << "zh-hant" << false << "fallback";
        QTest::newRow("language") << "languagePreferenceV2" << "zh-Hant" << true << "zh-Hant";
        QTest::newRow("no language") << "languagePreferenceV2" << "" << false << "fallback";
        // An empty value is still a stored one, so the fallback must not take its place.
        QTest::newRow("empty text") << "accountDeletionRequestId" << "" << true << "";
        QTest::newRow("JSON text") << "favorites" << "[\"SG01\",\"JP02\"]" << true << "[\"SG01\",\"JP02\"]";
        QTest::newRow("smart traffic") << "trafficMode" << "smart" << true << "smart";
        QTest::newRow("global traffic") << "trafficMode" << "global" << true << "global";
        QTest::newRow("traffic in the wrong case") << "trafficMode" << "Global" << true << "smart";
        QTest::newRow("unknown traffic") << "trafficMode" << "split" << true << "smart";
        QTest::newRow("no traffic") << "trafficMode" << "" << true << "smart";
    }
    void storeAndRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, stored);
        QFETCH(QString, readBack);

        QCOMPARE(WindowPreferences::store(key, value), stored);
        QCOMPARE(WindowPreferences::read(key, "fallback"), readBack);
        // Shows that "Global" is turned into "smart" when it is stored, not merely when it is
        // read.
        QCOMPARE(inFile(key), stored ? QVariant(readBack) : QVariant());
        if (!stored)
            QVERIFY(!QFile::exists(settingsFile()));
    }

    void aKeyOutsideTheListIsStillRead()
    {
        // The list of keys limits store() but not read(), so a value that got into the file by
        // another way can still be read.
        QSettings().setValue(WindowPreferences::kGroup + "legacyKey", "written elsewhere");
        QCOMPARE(WindowPreferences::read("legacyKey", "fallback"), QString("written elsewhere"));
        QCOMPARE(WindowPreferences::read("absent", "fallback"), QString("fallback"));
        QCOMPARE(WindowPreferences::read("absent", QString()), QString());
    }

    // The user's file cannot be written (its place is taken by a folder, which
    // not even root can open as a file); the value it had comes from the
    // organisation's file beside it.
    void aStoreThatCannotWriteKeepsTheOldValue()
    {
        QSettings organization(QDir(m_sandbox->path()).filePath(QCoreApplication::organizationName() + ".conf"),
                               QSettings::IniFormat);
        organization.setValue(WindowPreferences::kGroup + "trafficMode", "global");
        organization.sync();
        QVERIFY(QDir().mkpath(settingsFile()));
        QCOMPARE(WindowPreferences::read("trafficMode", "smart"), QString("global"));

        QVERIFY(!WindowPreferences::store("trafficMode", "smart"));

        // The refused "smart" could linger in the settings cache. The fallback is "smart" too, so
        // "global" can come from nowhere but the earlier value.
        QCOMPARE(WindowPreferences::read("trafficMode", "smart"), QString("global"));
        // This key had no value before, so after the failed store the fallback has to come back,
        // not "SG01".
        QVERIFY(!WindowPreferences::store("node", "SG01"));
        QCOMPARE(WindowPreferences::read("node", "none"), QString("none"));
    }
};

QTEST_GUILESS_MAIN(TestWindowPreferences)
#include "tst_windowpreferences.moc"
