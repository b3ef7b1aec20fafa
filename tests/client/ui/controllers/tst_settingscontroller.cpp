#include <QtTest>

#include <functional>

#include "client/ui/controllers/settingscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "platform/autostart/autostartentry.h"
#include "platform/fileversion/fileversion.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

namespace {
using Read = std::function<QVariant(const SettingsController &)>;
using Write = std::function<void(SettingsController &, const QVariant &)>;

QString entryText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

Q_DECLARE_METATYPE(Read)
Q_DECLARE_METATYPE(Write)

// The settings values behind the settings pages, over the real repositories,
// the user's autostart entry and the version resource.
class TestSettingsController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;

    std::unique_ptr<SettingsController> controller()
    {
        return std::make_unique<SettingsController>(m_servers.get(), m_appSettings.get());
    }
    // What a restart of the client reads.
    void restart()
    {
        m_appSettings.reset();
        m_servers.reset();
        m_settings->reopen();
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        platform::setConfiguredFileVersion(QString());
    }

    void cleanup()
    {
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    void forwarders_data()
    {
        QTest::addColumn<Read>("read");
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("changed");

        auto flag = [](const char *tag, const char *key, bool defaultValue, bool (SettingsController::*get)() const,
                       void (SettingsController::*set)(bool)) {
            QTest::newRow(tag) << Read([get](const SettingsController &c) { return QVariant((c.*get)()); })
                               << Write([set](SettingsController &c, const QVariant &v) { (c.*set)(v.toBool()); })
                               << QString(key) << QVariant(defaultValue) << QVariant(!defaultValue);
        };
        flag("auto connect", "Conf/autoConnect", false, &SettingsController::isAutoConnectEnabled,
             &SettingsController::toggleAutoConnect);
        flag("update check", "Conf/autoUpdateCheck", true, &SettingsController::isAutoUpdateCheckEnabled,
             &SettingsController::toggleAutoUpdateCheckEnabled);
        flag("news notifications", "Conf/newsNotifications", true, &SettingsController::isNewsNotificationsEnabled,
             &SettingsController::toggleNewsNotificationsEnabled);
        flag("screenshots", "Conf/screenshotsEnabled", true, &SettingsController::isScreenshotsEnabled,
             &SettingsController::toggleScreenshotsEnabled);
        flag("kill switch", "Conf/killSwitchEnabled", true, &SettingsController::isKillSwitchEnabled,
             &SettingsController::toggleKillSwitch);
        flag("strict kill switch", "Conf/strictKillSwitchEnabled", false,
             &SettingsController::isStrictKillSwitchEnabled, &SettingsController::toggleStrictKillSwitch);

        auto text = [](const char *tag, const char *key, const char *defaultValue, QString (SettingsController::*get)() const,
                       void (SettingsController::*set)(const QString &), const char *changed) {
            QTest::newRow(tag) << Read([get](const SettingsController &c) { return QVariant((c.*get)()); })
                               << Write([set](SettingsController &c, const QVariant &v) { (c.*set)(v.toString()); })
                               << QString(key) << QVariant(QString(defaultValue)) << QVariant(QString(changed));
        };
        text("primary DNS", "Conf/primaryDns", "1.1.1.1", &SettingsController::getPrimaryDns,
             &SettingsController::setPrimaryDns, "9.9.9.9");
        text("secondary DNS", "Conf/secondaryDns", "1.0.0.1", &SettingsController::getSecondaryDns,
             &SettingsController::setSecondaryDns, "149.112.112.112");

        QTest::newRow("home ad label")
            << Read([](const SettingsController &c) { return QVariant(c.isHomeAdLabelVisible()); })
            << Write([](SettingsController &c, const QVariant &) { c.disableHomeAdLabel(); })
            << QString("Conf/homeAdLabelVisible") << QVariant(true) << QVariant(false);
        QTest::newRow("language")
            << Read([](const SettingsController &c) { return QVariant(c.getAppLanguage().name()); })
            << Write([](SettingsController &c, const QVariant &v) { c.changeAppLanguage(QLocale(v.toString())); })
            << QString("Conf/appLanguage") << QVariant(QLocale::system().name()) << QVariant(QString("ru_RU"));
    }

    void forwarders()
    {
        QFETCH(Read, read);
        QFETCH(Write, write);
        QFETCH(QString, key);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, changed);

        auto settings = controller();
        QCOMPARE(read(*settings), defaultValue);
        write(*settings, changed);
        QCOMPARE(read(*settings), changed);
        QVERIFY(m_settings->store()->contains(key));

        settings.reset();
        restart();
        QCOMPARE(read(*controller()), changed);
    }

    void productDnsIsNeverOn()
    {
        auto settings = controller();
        QSignalSpy changed(m_appSettings.get(), &SecureAppSettingsRepository::useCorvelDnsChanged);
        settings->toggleCorvelDns(true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_settings->store()->value("Conf/useCorvelDns").toBool());
        QVERIFY(!settings->isCorvelDnsEnabled());
    }

    void autostartWritesTheEntry()
    {
        auto settings = controller();
        const platform::AutostartEntry entry;
        QVERIFY(!settings->isAutoStartEnabled());

        settings->toggleAutoStart(true);
        QVERIFY(settings->isAutoStartEnabled());
        QVERIFY(entry.filePath().startsWith(m_settings->path()));
        const QString expected = QStringLiteral("Exec=\"%1\" --autostart\n").arg(QCoreApplication::applicationFilePath());
        QVERIFY2(entryText(entry.filePath()).contains(expected), qPrintable(entryText(entry.filePath())));

        settings->toggleStartMinimized(true);
        QVERIFY(settings->isStartMinimizedEnabled());

        settings->toggleAutoStart(false);
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!settings->isAutoStartEnabled());
        QVERIFY(!m_appSettings->isStartMinimized());
        QVERIFY(!settings->isStartMinimizedEnabled());
    }

    void startMinimisedNeedsAutostart()
    {
        auto settings = controller();
        settings->toggleStartMinimized(true);
        QVERIFY(m_appSettings->isStartMinimized());
        QVERIFY(!settings->isStartMinimizedEnabled());

        // An entry counts whatever it holds, an empty one too.
        const platform::AutostartEntry entry;
        QVERIFY(QDir().mkpath(QFileInfo(entry.filePath()).absolutePath()));
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(settings->isAutoStartEnabled());
        QVERIFY(settings->isStartMinimizedEnabled());
    }

    void autostartCommand_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("command");
        QTest::newRow("plain") << "/opt/KestrelYard/KestrelYard" << "\"/opt/KestrelYard/KestrelYard\" --autostart";
        QTest::newRow("spaces") << "/opt/Kestrel Yard/KestrelYard" << "\"/opt/Kestrel Yard/KestrelYard\" --autostart";
    }

    void autostartCommand()
    {
        QFETCH(QString, path);
        QFETCH(QString, command);
        QCOMPARE(platform::AutostartEntry::commandFor(path), command);
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("text");
        QTest::newRow("version resource") << "5.0.2.324" << "5.0.2.324";
        QTest::newRow("none") << "" << "5.0.2.323 (Nov 22 2026, )";
    }

    void versionText()
    {
        QFETCH(QString, resource);
        QFETCH(QString, text);
        platform::setConfiguredFileVersion(resource);
        QCOMPARE(controller()->getAppVersion(), text);
    }

    void developerSwitches()
    {
        auto settings = controller();
        QVERIFY(!settings->isDevModeEnabled());
        QCOMPARE(settings->getGatewayEndpoint(), QString());
        settings->toggleDevGatewayEnv(true);
        QVERIFY(settings->isDevGatewayEnv());
        QCOMPARE(settings->getGatewayEndpoint(), QString("Dev endpoint"));
        // The developer mode follows the stored switch at the next start.
        QVERIFY(controller()->isDevModeEnabled());
        settings->toggleDevGatewayEnv(false);
        QCOMPARE(settings->getGatewayEndpoint(), QString());
        settings->enableDevMode();
        QVERIFY(settings->isDevModeEnabled());
    }

    void installationUuidIsCreatedOnRequest()
    {
        auto settings = controller();
        QVERIFY(settings->getInstallationUuid(false).isEmpty());
        const QString created = settings->getInstallationUuid(true);
        QVERIFY(!QUuid(created).isNull());
        QCOMPARE(settings->getInstallationUuid(false), created);
    }
};

QTEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settingscontroller.moc"
