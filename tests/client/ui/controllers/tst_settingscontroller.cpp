/*
 * Checks the values behind the settings pages against real repositories over a temporary settings
 * store, from plain switches to autostart, backup and restore, clearing and logging. Tests make a
 * controller on demand, so a second one can stand for the next start of the program; restart goes
 * further and reopens the store as well. Restoring is tested with the split-tunnelling controllers
 * connected, since they have to follow what a backup changes. The logging tests use a recording
 * service on the test's own thread and make the blocking calls from a worker.
 */
#include <QTest>

#include <functional>
#include <tuple>

#include "client/ui/controllers/appsplittunnelingcontroller.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/splittunnelingwiring.h"
#include "common/ipc/ipcclient.h"
#include "common/logging/logger.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "platform/autostart/autostartentry.h"
#include "platform/fileversion/fileversion.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"
#include "recordingipcservice.h"
#include "tests/common/ipc/workerthread.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {
using Read = std::function<QVariant(const SettingsController &)>;
using Write = std::function<void(SettingsController &, const QVariant &)>;

// Serves as the password of the stored server and as the text that backupDocument looks for, so
// the two cannot drift apart.
const QString kSecret = QStringLiteral("s3cret-ssh-password");
// The application that restore puts on the list before restoring; whether it is still there
// afterwards shows if the list was kept.
const InstalledAppInfo kApp{QStringLiteral("Browser"), QString(), QStringLiteral("C:/browser.exe")};

// One self-hosted server whose SSH password is the secret a backup carries.
QByteArray serverList()
{
    const QJsonObject server{{"hostName", "192.0.2.10"}, {"userName", "root"}, {"password", kSecret},
                             {"port", 22}, {"description", "Home"}, {"storageServerId", "7d0c1a56-0000-4000-8000-000000000001"},
                             {"containers", QJsonArray()}, {"defaultContainer", "ky-none"}};
    return QJsonDocument(QJsonArray{server}).toJson();
}

// A JSON object of one text member of the given size.
QByteArray largeBackup(qsizetype bytes)
{
    // Produces well-formed JSON with a key that a restore knows, so a refusal is about the size
    // and not the form. The total is a little above the given number because of the keys around
    // the filler.
    return QByteArray(R"({"Conf/primaryDns":"9.9.9.9","Conf/gatewayEndpoint":")") + QByteArray(bytes, 'a') + "\"}";
}

// Returns an empty text when the file cannot be opened, so a missing entry makes the comparison
// fail with a readable message.
QString entryText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

Q_DECLARE_METATYPE(Read)
Q_DECLARE_METATYPE(Write)

// The settings controller wired to both split-tunnelling controllers, as the
// window has them.
class WiredControllers
{
public:
    WiredControllers(std::unique_ptr<SettingsController> controller, SecureAppSettingsRepository *repository)
        : m_settings(std::move(controller)), m_sites(repository), m_apps(repository)
    {
        // The context object is the last member and therefore the first to be destroyed, so
        // connections tied to it end while the three controllers still exist.
        connectSettingsToSplitTunneling(m_settings.get(), &m_sites, &m_apps, &m_context);
    }
    // Hands out references, so a structured binding at the caller works on the members themselves.
    // Nothing is copied or moved out, and the bindings are valid only as long as this object
    // lives.
    std::tuple<std::unique_ptr<SettingsController> &, IpSplitTunnelingController &, AppSplitTunnelingController &> parts()
    {
        return {m_settings, m_sites, m_apps};
    }

private:
    std::unique_ptr<SettingsController> m_settings;
    IpSplitTunnelingController m_sites;
    AppSplitTunnelingController m_apps;
    QObject m_context;
};

// The settings values behind the settings pages, over the real repositories,
// the user's autostart entry and the version resource.
class TestSettingsController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;

    // Makes a new controller over the current repositories. What an earlier controller kept only
    // in memory is lost, while stored values are still there.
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
    // Makes a new store for each test and each row, so the rows of a table cannot influence each
    // other.
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        // The configured version belongs to the process and not to a controller, so a value set by
        // versionText has to be taken back here.
        platform::setConfiguredFileVersion(QString());
    }

    // Takes things down in the reverse order of init, the store last, because the repositories use
    // it.
    void cleanup()
    {
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    // Each row describes one simple setting: how to read it, how to write it, the key it is stored
    // under, its default and a different value. The body in forwarders is the same for all of
    // them.
    void forwarders_data()
    {
        QTest::addColumn<Read>("read");
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("changed");

        // Takes the getter and setter as member pointers and wraps them into the QVariant-based
        // function types. The changed value is the opposite of the default, so writing it is a
        // real change: "kill switch" goes from true to false.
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

        // The counterpart for text settings. There is no natural opposite of a text, so the row
        // has to name the changed value itself.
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

        // This setting can only be switched off, so the writer ignores its argument and the row's
        // changed value has to be false.
        QTest::newRow("home ad label")
            << Read([](const SettingsController &c) { return QVariant(c.isHomeAdLabelVisible()); })
            << Write([](SettingsController &c, const QVariant &) { c.disableHomeAdLabel(); })
            << QString("Conf/homeAdLabelVisible") << QVariant(true) << QVariant(false);
        // Locales are compared by name. The default follows the system, so the expected value is
        // asked for at run time.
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
        // The key is checked by name because existing installations and backups depend on it; a
        // renamed key would still pass the read-back above.
        QVERIFY(m_settings->store()->contains(key));

        // The controller uses the repositories that restart is about to destroy, so it has to go
        // first.
        settings.reset();
        restart();
        QCOMPARE(read(*controller()), changed);
    }

    // The switch is stored and announced, yet the controller goes on answering no. backupDocument
    // relies on the same answer: it switches this on and still expects false in the backup.
    void productDnsIsNeverOn()
    {
        auto settings = controller();
        QSignalSpy changed(m_appSettings.get(), &SecureAppSettingsRepository::useCorvelDnsChanged);
        settings->toggleCorvelDns(true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_settings->store()->value("Conf/useCorvelDns").toBool());
        QVERIFY(!settings->isCorvelDnsEnabled());
    }

    // Autostart is not a stored setting but a file in the user's autostart folder, so the test
    // compares the controller's answer with the file itself.
    void autostartWritesTheEntry()
    {
        auto settings = controller();
        const platform::AutostartEntry entry;
        QVERIFY(!settings->isAutoStartEnabled());

        settings->toggleAutoStart(true);
        QVERIFY(settings->isAutoStartEnabled());
        // The entry has to lie inside the temporary settings folder, otherwise the test would
        // change the real user's autostart.
        QVERIFY(entry.filePath().startsWith(m_settings->path()));
        const QString expected = QStringLiteral("Exec=\"%1\" --autostart\n").arg(QCoreApplication::applicationFilePath());
        QVERIFY2(entryText(entry.filePath()).contains(expected), qPrintable(entryText(entry.filePath())));

        settings->toggleStartMinimized(true);
        QVERIFY(settings->isStartMinimizedEnabled());

        settings->toggleAutoStart(false);
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!settings->isAutoStartEnabled());
        // Asks the repository as well, because the controller answers no whenever there is no
        // entry. Only this line shows that the stored value was cleared together with autostart.
        QVERIFY(!m_appSettings->isStartMinimized());
        QVERIFY(!settings->isStartMinimizedEnabled());
    }

    // The stored wish and the effective answer differ: start-minimised is stored at once but
    // counts only while an autostart entry exists.
    void startMinimisedNeedsAutostart()
    {
        auto settings = controller();
        settings->toggleStartMinimized(true);
        QVERIFY(m_appSettings->isStartMinimized());
        QVERIFY(!settings->isStartMinimizedEnabled());

        // An entry counts whatever it holds, an empty one too.
        const platform::AutostartEntry entry;
        // Opening a file for writing does not create its folder, and no earlier step of this test
        // has made one.
        QVERIFY(QDir().mkpath(QFileInfo(entry.filePath()).absolutePath()));
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(settings->isAutoStartEnabled());
        QVERIFY(settings->isStartMinimizedEnabled());
    }

    // The path is put in quotes in both rows. Without them the path with a space would be split
    // into a program and an argument.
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

    // A version found in the resource is shown unchanged. With an empty one the controller falls
    // back to its built-in text, which has an addition in brackets.
    void versionText_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("text");
        QTest::newRow("version resource") << "5.0.2.324" << "5.0.2.324";
        QTest::newRow("none") << "" << "5.0.2.323 (Nov 22 2026)";
    }

    void versionText()
    {
        QFETCH(QString, resource);
        QFETCH(QString, text);
        platform::setConfiguredFileVersion(resource);
        QCOMPARE(controller()->getAppVersion(), text);
    }

    // Two switches work together here. The gateway switch takes effect at once on the endpoint,
    // which reads "Dev endpoint" while it is on and is empty while it is off. The developer mode
    // of a controller is taken from the stored switch when it is made, or turned on directly with
    // enableDevMode.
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

    // The argument tells whether a missing id may be created. Asking with false on a new store
    // gives an empty text and creates nothing; after one call with true, both forms give the same
    // id.
    void installationUuidIsCreatedOnRequest()
    {
        auto settings = controller();
        QVERIFY(settings->getInstallationUuid(false).isEmpty());
        const QString created = settings->getInstallationUuid(true);
        // QUuid turns a text it cannot read into the null id, so this checks the format as well.
        QVERIFY(!QUuid(created).isNull());
        QCOMPARE(settings->getInstallationUuid(false), created);
    }

    // What a backup holds: every stored setting and the server list in
    // clear, never this device's id, and the five keys the controller adds.
    void backupDocument()
    {
        auto settings = controller();
        // Written straight to the store, since only the stored text matters for the backup and no
        // repository has to read it.
        QVERIFY(m_settings->store()->setValue("Servers/serversList", serverList()));
        settings->toggleAutoConnect(true);
        settings->toggleStrictKillSwitch(true);
        settings->toggleAutoStart(true);
        settings->toggleCorvelDns(true);
        QVERIFY(!settings->getInstallationUuid(true).isEmpty());

        const QByteArray document = settings->backupAppConfig();
        QVERIFY2(document.contains("\n    \""), "indented");
        const QJsonObject backup = QJsonDocument::fromJson(document).object();
        QVERIFY(!backup.contains("Conf/installationUuid"));
        QCOMPARE(backup.value("AppPlatform"), QJsonValue("Linux"));
        QCOMPARE(backup.value("Conf/autoStart"), QJsonValue(true));
        // The kill switch was not touched in this test, yet it is in the backup: the controller
        // adds the effective value, so a default is written out too.
        QCOMPARE(backup.value("Conf/killSwitchEnabled"), QJsonValue(true));
        QCOMPARE(backup.value("Conf/strictKillSwitchEnabled"), QJsonValue(true));
        // Switched on above and still false here, because the backup takes the controller's answer
        // and not the stored value.
        QCOMPARE(backup.value("Conf/useCorvelDns"), QJsonValue(false));
        // Goes through QVariant so that a boolean and its text form both pass.
        QCOMPARE(backup.value("Conf/autoConnect").toVariant().toBool(), true);
        // The server list is one text value inside the document and not a nested array; for an
        // array toString would give an empty text.
        QVERIFY(backup.value("Servers/serversList").toString().contains(kSecret));
    }

    // Restoring a backup: the table's backups against one starting state
    // (application list of one entry, application and site split tunnelling
    // off, autostart and start-minimised on, auto-connect off).
    void restore_data()
    {
        QTest::addColumn<QByteArray>("backup"); // empty: one made here from another state
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("appsEnabled");
        QTest::addColumn<bool>("appsListKept");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<bool>("autoConnect");

        // A fragment without braces that sets one known key. Each row that uses it adds its own
        // part and closes the object, so the rows differ only in what they test.
        const QByteArray dns = R"("Conf/primaryDns":"9.9.9.9")";
        QTest::newRow("made here") << QByteArray() << 0 << true << true << true << true;
        // Autostart is taken from a backup of another platform, but the application list is given
        // up because its programs belong to that platform.
        QTest::newRow("from another platform")
            << "{" + dns + R"(,"AppPlatform":"Android","Conf/autoStart":true})" << 0 << false << false << true << false;
        QTest::newRow("without a platform") << "{" + dns + R"(,"Conf/autoStart":true})" << 0 << false << true << true
                                            << false;
        // The text "True" counts as true, while the number 1 in the next row does not.
        QTest::newRow("apps flag as text")
            << "{" + dns + R"(,"Conf/autoStart":true,"Conf/appsSplitTunnelingEnabled":"True"})" << 0 << true << true
            << true << false;
        QTest::newRow("apps flag as number")
            << "{" + dns + R"(,"Conf/autoStart":true,"Conf/appsSplitTunnelingEnabled":1})" << 0 << false << true
            << true << false;
        // A backup without the key turns autostart off, although it was on before; the missing
        // value is read as false and not as "leave it".
        QTest::newRow("without autostart") << "{" + dns + R"(,"Conf/autoConnect":true})" << 0 << false << true << false
                                           << true;
        // Keys that are not known and values of the wrong type are passed over one by one, and the
        // rest is applied: "yes" does not switch auto-connect on, and 7 does not become a route
        // mode.
        QTest::newRow("unknown keys and wrong types")
            << "{" + dns + R"(,"Conf/autoStart":true,"Conf/autoConnect":"yes","Conf/bogus":1,)"
                   R"("Conf/installationUuid":"00000000-0000-4000-8000-000000000000","Servers/other":"x",)"
                   R"("Conf/routeMode":7,"News/readIds":["a"]})"
            << 0 << false << true << true << false;

        // From here on the backups are refused as a whole. The other columns then repeat the
        // starting state, because a refused backup may change nothing.
        const int invalid = int(ErrorCode::RestoreBackupInvalidError);
        QTest::newRow("array") << QByteArray("[]") << invalid << false << true << true << false;
        QTest::newRow("empty object") << QByteArray("{}") << invalid << false << true << true << false;
        // The platform name alone does not make a backup; at least one setting that the client
        // knows has to be there.
        QTest::newRow("nothing known") << QByteArray(R"({"Conf/bogus":true,"AppPlatform":"Windows"})") << invalid
                                       << false << true << true << false;
        // Ends in the middle of the word true. The complete DNS entry before it must not be
        // applied either.
        QTest::newRow("truncated") << "{" + dns + R"(,"Conf/autoConnect":tr)" << invalid << false << true << true
                                   << false;
        // 20 << 20 is 20 * 1048576, or 20971520 bytes of filler.
        QTest::newRow("20 MiB") << largeBackup(20 << 20) << invalid << false << true << true << false;
        // The bytes 0xff and 0xfe do not occur in UTF-8, so the text is invalid although its JSON
        // structure is complete.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"Conf/gatewayEndpoint\":\"\xff\xfe\"}") << invalid << false
                                       << true << true << false;
        // The brackets match, so the depth is the only thing wrong with this document.
        QTest::newRow("nested 10000 deep")
            << "{" + dns + R"(,"Conf/AllApps":)" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}" << invalid
            << false << true << true << false;
    }

    // Brings the settings into one starting state, restores the row's backup and compares the
    // result. A successful restore is also checked for keys that must not reach the store, and the
    // installation id must survive in either case.
    void restore()
    {
        QFETCH(QByteArray, backup);
        QFETCH(int, error);
        QFETCH(bool, appsEnabled);
        QFETCH(bool, appsListKept);
        QFETCH(bool, autoStart);
        QFETCH(bool, autoConnect);

        WiredControllers wired(controller(), m_appSettings.get());
        auto [settings, sites, apps] = wired.parts();
        const QString uuid = settings->getInstallationUuid(true);

        // An empty column asks for a backup made here. The switches are set one way, saved and
        // then set the other way, so that a value seen after the restore can only come from the
        // backup.
        if (backup.isEmpty()) {
            settings->toggleKillSwitch(false);
            settings->toggleStrictKillSwitch(true);
            settings->toggleAutoConnect(true);
            sites.setRouteMode(RouteMode::VpnAllExceptSites);
            sites.toggleSplitTunneling(true);
            apps.toggleSplitTunneling(true);
            settings->toggleAutoStart(true);
            backup = settings->backupAppConfig();
            settings->toggleKillSwitch(true);
            settings->toggleStrictKillSwitch(false);
            sites.setRouteMode(RouteMode::VpnOnlyForwardSites);
        }
        settings->toggleAutoConnect(false);
        sites.toggleSplitTunneling(false);
        apps.toggleSplitTunneling(false);
        // Added after the backup was made, so that the backup does not contain it. The row "made
        // here" still expects it afterwards: a backup without an application list leaves the
        // present one alone.
        QVERIFY(apps.addApp(kApp));
        settings->toggleAutoStart(true);
        settings->toggleStartMinimized(true);
        // Taken last, when the starting state is complete, as the yardstick for backups that are
        // refused.
        const QByteArray before = m_settings->store()->backupAppConfig();

        QCOMPARE(int(settings->restoreAppConfigFromData(backup)), error);

        QCOMPARE(settings->isAutoStartEnabled(), autoStart);
        // Start-minimised shares the expected value of autostart: it was on before, and it goes
        // off when a restore removes the entry.
        QCOMPARE(settings->isStartMinimizedEnabled(), autoStart);
        QCOMPARE(settings->isAutoConnectEnabled(), autoConnect);
        QCOMPARE(apps.getAppsList().contains(kApp), appsListKept);
        QCOMPARE(m_appSettings->isAppsSplitTunnelingEnabled(), appsEnabled);
        QCOMPARE(settings->getInstallationUuid(false), uuid);
        if (error != 0) {
            // Comparing the whole store catches a partly applied backup, which the single checks
            // above could miss.
            QCOMPARE(m_settings->store()->backupAppConfig(), before);
            return;
        }
        QCOMPARE(m_appSettings->appsRouteMode(), AppsRouteMode::VpnAllExceptApps);
        // currentDataTag returns a plain C string; with a QByteArray on one side the contents are
        // compared and not the pointers.
        const bool madeHere = QTest::currentDataTag() == QByteArray("made here");
        QCOMPARE(settings->isKillSwitchEnabled(), !madeHere);
        QCOMPARE(settings->isStrictKillSwitchEnabled(), madeHere);
        QCOMPARE(m_appSettings->isSitesSplitTunnelingEnabled(), madeHere);
        QCOMPARE(m_appSettings->routeMode(), madeHere ? RouteMode::VpnAllExceptSites : RouteMode::VpnAllSites);
        // Two of these keys belong to the backup format and not to the settings: the platform name
        // is only looked at, and autostart is turned into the entry file. The others are unknown
        // or had a value of the wrong type.
        for (const char *key : {"Conf/bogus", "Servers/other", "Conf/autoStart", "AppPlatform", "News/readIds"})
            QVERIFY2(!m_settings->store()->contains(key), key);
        restart();
        QCOMPARE(controller()->getInstallationUuid(false), uuid);
    }

    // A backup's applications count only where they are programs of this
    // platform: a Windows backup's drive-letter paths are neither taken nor
    // kept, while a backup that an earlier version of this client made here
    // (it named its platform "Windows") gives its list back.
    void restoredApplications_data()
    {
        // Platform name and path decide together. The same local path is accepted under "Linux",
        // under "Windows" and without a name, but not under "Android". Under "Windows" the path
        // tells the two origins apart: a drive letter or a network share gives an empty list.
        QTest::addColumn<QString>("platform"); // empty: none named
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QStringList>("listed"); // the application paths listed after the restore

        const QString here = QStringLiteral("/usr/bin/editor");
        QTest::newRow("this platform") << "Linux" << here << QStringList{here};
        QTest::newRow("none named") << "" << here << QStringList{here};
        QTest::newRow("earlier version here") << "Windows" << here << QStringList{here};
        QTest::newRow("Windows") << "Windows" << "C:/Program Files/Editor/editor.exe" << QStringList();
        QTest::newRow("Windows, backslashes") << "Windows" << "C:\\Editor\\editor.exe" << QStringList();
        QTest::newRow("Windows, a share") << "Windows" << "\\\\host\\share\\editor.exe" << QStringList();
        QTest::newRow("another platform") << "Android" << here << QStringList();
    }

    void restoredApplications()
    {
        QFETCH(QString, platform);
        QFETCH(QString, appPath);
        QFETCH(QStringList, listed);

        WiredControllers wired(controller(), m_appSettings.get());
        auto [settings, sites, apps] = wired.parts();
        apps.setRouteMode(AppsRouteMode::VpnAllExceptApps);
        // This application is in none of the expected lists, so the old list has to go even when
        // nothing from the backup replaces it.
        QVERIFY(apps.addApp({QStringLiteral("Before"), QString(), QStringLiteral("/usr/bin/before")}));

        QJsonObject backup{{"Conf/appsRouteMode", 2},
                           {"Conf/ExceptApps", QJsonArray{QJsonObject{{"appName", "Editor"}, {"packageName", ""},
                                                                      {"appPath", appPath}}}}};
        // Leaves the key out entirely, because a missing platform and an empty one are different
        // inputs.
        if (!platform.isEmpty())
            backup.insert("AppPlatform", platform);
        QCOMPARE(int(settings->restoreAppConfigFromData(QJsonDocument(backup).toJson())), 0);

        const auto paths = [](const QList<InstalledAppInfo> &list) {
            QStringList found;
            for (const InstalledAppInfo &app : list)
                found << app.appPath;
            return found;
        };
        // The controller's list and the stored one are compared separately. The first would stay
        // behind if the restore did not reach the wired controller, the second if the change were
        // not stored.
        QCOMPARE(paths(apps.getAppsList()), listed);
        QCOMPARE(paths(m_appSettings->vpnApps(AppsRouteMode::VpnAllExceptApps)), listed);
    }

    // Clearing takes away servers, switches and the autostart entry but keeps the installation id,
    // so the device remains the same one. The signals are recorded to check their order.
    void clearSettingsKeepsTheInstallation()
    {
        auto settings = controller();
        QStringList order;
        connect(settings.get(), &SettingsController::siteSplitTunnelingRouteModeChanged, settings.get(),
                [&order](RouteMode mode) { order << QStringLiteral("site mode %1").arg(int(mode)); });
        connect(settings.get(), &SettingsController::siteSplitTunnelingToggled, settings.get(),
                [&order](bool on) { order << QStringLiteral("site %1").arg(on); });
        connect(settings.get(), &SettingsController::appSplitTunnelingRouteModeChanged, settings.get(),
                [&order](AppsRouteMode mode) { order << QStringLiteral("app mode %1").arg(int(mode)); });
        connect(settings.get(), &SettingsController::appSplitTunnelingToggled, settings.get(),
                [&order](bool on) { order << QStringLiteral("app %1").arg(on); });
        QVERIFY(m_settings->store()->setValue("Servers/serversList", serverList()));
        // The list went into the store behind the repository's back, so anything it has already
        // read must be dropped before the servers can be cleared through it.
        m_servers->invalidateCache();
        settings->toggleAutoConnect(true);
        settings->toggleAutoStart(true);
        settings->toggleStartMinimized(true);
        const QString uuid = settings->getInstallationUuid(true);

        settings->clearSettings();
        // For sites and then for applications the mode is announced before the switch. The
        // booleans appear as 0 because arg formats them as numbers.
        QCOMPARE(order, (QStringList{"site mode 1", "site 0", "app mode 2", "app 0"}));
        QCOMPARE(settings->getInstallationUuid(false), uuid);
        QCOMPARE(m_servers->serversCount(), 0);
        QVERIFY(!settings->isAutoConnectEnabled());
        QVERIFY(!settings->isAutoStartEnabled());
        QVERIFY(!m_appSettings->isStartMinimized());
    }

    // Logging over a recording service: on opens the client's log and asks
    // the service to log, off closes both, and the 14-day watch (on an
    // injected clock) switches it off and empties both logs.
    void logging()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // On Unix, Qt takes the temporary folder from this variable. It is set before the service
        // and the controller are made, so that paths formed from then on lie in the test's own
        // folder.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        // Declared after the folder, so the variable is put back before the folder is deleted,
        // also when a check fails and returns early.
        const auto restoreTmp = qScopeGuard([&oldTmp] { qputenv("TMPDIR", oldTmp); });
        RecordingIpcService service;
        QVERIFY(service.listen());

        QDateTime now = QDateTime::fromString("2026-03-01T10:00:00", Qt::ISODate);
        auto settings = controller();
        // The controller's clock reads the local variable by reference, so changing now below is
        // enough to let time pass.
        settings->setClock([&now] { return now; });
        // Called directly from this thread, the controller would wait for an answer that only this
        // thread can give.
        WorkerThread worker; // the service calls wait for answers this thread serves

        QVERIFY(worker.run([&] { settings->toggleLogging(true); }));
        QVERIFY(settings->isLoggingEnabled());
        QCOMPARE(m_appSettings->getLogEnableDate(), now);
        QVERIFY(QFile::exists(Logger::clientLogFilePath()));

        QVERIFY(worker.run([&] { settings->toggleLogging(false); }));
        QVERIFY(!settings->isLoggingEnabled());

        // Switched on again while the clock stands still, so the 14 days of the watch count from
        // the same starting time.
        QVERIFY(worker.run([&] { settings->toggleLogging(true); }));
        QFile log(Logger::clientLogFilePath());
        // Puts something into the log, so that the size of 0 at the end proves that it was emptied
        // and not merely unused.
        QVERIFY(log.open(QIODevice::Append) && log.write("a line of the log\n") > 0);
        log.close();
        // One second short of 14 days logging stays on; one second later, at exactly 14 days, it
        // is switched off. The limit itself therefore counts as expired.
        now = now.addDays(14).addSecs(-1);
        QVERIFY(worker.run([&] { settings->checkIfNeedDisableLogs(); }));
        QVERIFY(settings->isLoggingEnabled());
        now = now.addSecs(1);
        QVERIFY(worker.run([&] { settings->checkIfNeedDisableLogs(); }));
        QVERIFY(!settings->isLoggingEnabled());
        QCOMPARE(QFileInfo(Logger::clientLogFilePath()).size(), 0);

        // Calls reach the service asynchronously, so the test waits for the expected five before
        // it compares them.
        QVERIFY(service.waitForCalls(5, 10000));
        QStringList calls;
        for (const RecordedIpcCall &call : service.calls())
            calls << QString::fromLatin1(call.name()) + QLatin1Char(' ') + call.arguments.value(0).toString();
        QCOMPARE(calls, (QStringList{"setLogsEnabled true", "setLogsEnabled false", "setLogsEnabled true",
                                     "setLogsEnabled false", "clearLogs "}));
    }

    // Without the service every logging call still ends, each within the
    // IPC client's wait, and the client's own log follows the setting.
    void loggingWithoutTheService()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        const IpcClient::Waits original = IpcClient::waits();
        // Shortens the first wait to 200 and passes the other two on unchanged, so that the calls
        // below give up quickly. The waits hold for the whole process, so the guard puts them back
        // together with the folder.
        IpcClient::setWaits({200, original.createProcessMs, original.processReplicaMs});
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", oldTmp);
            IpcClient::setWaits(original);
        });

        auto settings = controller();
        WorkerThread worker;
        QVERIFY(worker.run([&] {
            settings->toggleLogging(true);
            settings->clearLogs();
            settings->toggleLogging(false);
        }));
        QVERIFY(!settings->isLoggingEnabled());
        // Switching logging off leaves the date of the last start in place; only the switch itself
        // changes.
        QVERIFY(m_appSettings->getLogEnableDate().isValid());
    }
};

// These tests show no window, so the main made here creates a QCoreApplication and needs no
// display.
QTEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settingscontroller.moc"
