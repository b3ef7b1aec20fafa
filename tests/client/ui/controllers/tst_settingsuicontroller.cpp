/*
 * Drives the settings UI controller through its slots and checks what a page or window could
 * observe: signals and their order, answers, stored settings and files written. Before each test
 * or data row a new stack is built from the bottom up, and afterwards it is taken down in reverse,
 * while the temporary folder and the shortened IPC waits last for the whole run. Expected state is
 * mostly set up before spies or connections are attached, so what they record belongs to the call
 * under test. Tests share the folder, so they use different file names in it.
 */
#include <QTest>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/settingsuicontroller.h"
#include "common/ipc/ipcclient.h"
#include "common/logging/logger.h"
#include "desktopurlrecorder.h"
#include "testfiles.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringrepositories.h"

using namespace corvel;

namespace {
// Starting at methodOffset leaves out what QObject itself declares, and the names come back in
// declaration order. Only the bare name is kept, so an overload, or the extra entry moc makes for
// a default argument, would show up as a repeated name.
QStringList methodNames(const QMetaObject &meta, QMetaMethod::MethodType type)
{
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == type)
            names << QString::fromLatin1(meta.method(i).name());
    }
    return names;
}
} // namespace

// The settings pages' controller over the real core settings controller,
// store and keyring: its published interface, the signals the window reacts
// to, and backup and restore through files of the test's own folder.
class TestSettingsUiController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringRepositories> m_repositories;
    // Built on raw pointers taken from the repositories, which must therefore outlive it.
    std::unique_ptr<SettingsController> m_core;
    std::unique_ptr<SettingsUiController> m_ui;
    std::unique_ptr<DesktopUrlRecorder> m_desktop;
    QTemporaryDir m_tmp;
    // The process-wide waits as they were before the run, kept so that cleanupTestCase can put
    // them back.
    IpcClient::Waits m_originalWaits;

private slots:
    void initTestCase()
    {
        // With an invalid folder filePath returns an empty string, so the tests would have no
        // usable paths. A failure here keeps the test functions from running.
        QVERIFY(m_tmp.isValid());
        // No service runs here: its calls give up quickly.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        m_originalWaits = IpcClient::waits();
        // Only the first wait is shortened, to 200; the other two are passed on unchanged.
        IpcClient::setWaits({200, m_originalWaits.createProcessMs, m_originalWaits.processReplicaMs});
    }

    void cleanupTestCase() { IpcClient::setWaits(m_originalWaits); }

    void init()
    {
        m_repositories = std::make_unique<KeyringRepositories>();
        // Checked before the controllers are made, because they are handed pointers that come out
        // of the repositories.
        if (!m_repositories->available())
            KY_FIXTURE_UNAVAILABLE(m_repositories->unavailableReason());
        m_core = std::make_unique<SettingsController>(m_repositories->servers.get(),
                                                      m_repositories->appSettings.get());
        m_ui = std::make_unique<SettingsUiController>(m_core.get(), nullptr);
        m_desktop = std::make_unique<DesktopUrlRecorder>();
    }

    // Reverse of the order in init, so no controller is left pointing at something already
    // destroyed. Qt Test calls this after a failed test too, and resetting an empty pointer does
    // nothing.
    void cleanup()
    {
        m_desktop.reset();
        m_ui.reset();
        m_core.reset();
        m_repositories.reset();
    }

    // Pins names and order alike, so adding, renaming or moving a signal, slot or property in the
    // controller means updating these lists too.
    void publishedInterfaceOrder()
    {
        const QMetaObject &meta = SettingsUiController::staticMetaObject;
        QCOMPARE(methodNames(meta, QMetaMethod::Signal),
                 (QStringList{"primaryDnsChanged", "secondaryDnsChanged", "loggingStateChanged",
                              "killSwitchEnabledChanged", "strictKillSwitchEnabledChanged", "restoreBackupFinished",
                              "changeSettingsFinished", "errorOccurred", "saveFile", "importBackupFromOutside",
                              "corvelDnsToggled", "loggingDisableByWatcher", "appLanguageChanged",
                              "resetLanguageToSystem", "onNotificationStateChanged", "devModeEnabled",
                              "gatewayEndpointChanged", "devGatewayEnvChanged", "activityPaused", "activityResumed",
                              "isHomeAdLabelVisibleChanged", "autoStartChanged", "startMinimizedChanged"}));
        QCOMPARE(methodNames(meta, QMetaMethod::Slot),
                 (QStringList{"toggleCorvelDns", "isCorvelDnsEnabled", "getPrimaryDns", "setPrimaryDns",
                              "getSecondaryDns", "setSecondaryDns", "isLoggingEnabled", "toggleLogging",
                              "openLogsFolder", "openServiceLogsFolder", "exportLogsFile", "exportServiceLogsFile",
                              "clearLogs", "backupAppConfig", "restoreAppConfig", "restoreAppConfigFromData",
                              "getAppVersion", "clearSettings", "isAutoConnectEnabled", "toggleAutoConnect",
                              "isAutoStartEnabled", "toggleAutoStart", "isStartMinimizedEnabled",
                              "toggleStartMinimized", "isNewsNotificationsEnabled", "toggleNewsNotificationsEnabled",
                              "isAutoUpdateCheckEnabled", "toggleAutoUpdateCheckEnabled", "isScreenshotsEnabled",
                              "toggleScreenshotsEnabled", "isCameraPresent", "isKillSwitchEnabled",
                              "toggleKillSwitch", "isStrictKillSwitchEnabled", "toggleStrictKillSwitch",
                              "isNotificationPermissionGranted", "requestNotificationPermission",
                              "getInstallationUuid", "enableDevMode", "isDevModeEnabled", "resetGatewayEndpoint",
                              "setGatewayEndpoint", "getGatewayEndpoint", "isDevGatewayEnv", "toggleDevGatewayEnv",
                              "isOnTv", "isHomeAdLabelVisible", "disableHomeAdLabel"}));
        // 23 signals and 48 slots make 71. A Q_INVOKABLE method that is not a slot would be
        // missing from both lists, and only this total would catch it.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), 71);
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << QString::fromLatin1(meta.property(i).name());
        QCOMPARE(properties, (QStringList{"primaryDns", "secondaryDns", "isLoggingEnabled",
                                          "isNotificationPermissionGranted", "isKillSwitchEnabled",
                                          "strictKillSwitchEnabled", "isDevModeEnabled", "gatewayEndpoint",
                                          "isDevGatewayEnv", "isHomeAdLabelVisible", "autoStartEnabled",
                                          "startMinimized"}));
    }

    // The connection follows this flag: no kill switch, nothing strict.
    void killSwitchCarriesTheStrictFlag_data()
    {
        QTest::addColumn<bool>("strictStored");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("strictAnnounced");
        // The announced value is the stored flag and the switch together: strict is stored as
        // true, but the kill switch goes off, so false is announced.
        QTest::newRow("off, strict stored") << true << false << false;
        QTest::newRow("on, strict stored") << true << true << true;
        QTest::newRow("on, not strict") << false << true << false;
    }
    void killSwitchCarriesTheStrictFlag()
    {
        QFETCH(bool, strictStored);
        QFETCH(bool, enable);
        QFETCH(bool, strictAnnounced);
        // Stored through the core and before the spies exist, so the counts below cover
        // toggleKillSwitch alone.
        m_core->toggleStrictKillSwitch(strictStored);
        QSignalSpy changed(m_ui.get(), &SettingsUiController::killSwitchEnabledChanged);
        QSignalSpy strict(m_ui.get(), &SettingsUiController::strictKillSwitchEnabledChanged);
        m_ui->toggleKillSwitch(enable);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(strict.count(), 1);
        QCOMPARE(strict.at(0).at(0).toBool(), strictAnnounced);
        // Only the announcement is masked. In the first row false is announced while the stored
        // flag stays true, so strict mode is still remembered when the kill switch comes back on.
        QCOMPARE(m_ui->isStrictKillSwitchEnabled(), strictStored);
    }

    void restoreAnnouncesInOrder()
    {
        // Turned on before the backup, so the 0 expected below cannot be explained by a flag that
        // was off from the start.
        m_core->toggleCorvelDns(true);
        m_ui->toggleAutoStart(true);
        const QString file = m_tmp.filePath("backup.json");
        m_ui->backupAppConfig(file);
        QVERIFY(QFile::exists(file));

        // Sender and receiver live in the same thread, so the connections are direct and the list
        // shows the exact order of emission. Attaching them after the backup keeps the signals of
        // the set-up out.
        QStringList order;
        connect(m_ui.get(), &SettingsUiController::appLanguageChanged, this, [&order] { order << "language"; });
        // A bool goes through arg as a number, so false gives "product DNS 0".
        connect(m_ui.get(), &SettingsUiController::corvelDnsToggled, this,
                [&order](bool on) { order << QStringLiteral("product DNS %1").arg(on); });
        connect(m_ui.get(), &SettingsUiController::restoreBackupFinished, this, [&order] { order << "finished"; });
        connect(m_ui.get(), &SettingsUiController::autoStartChanged, this, [&order] { order << "autostart"; });
        connect(m_ui.get(), &SettingsUiController::startMinimizedChanged, this, [&order] { order << "minimised"; });
        QSignalSpy errors(m_ui.get(), &SettingsUiController::errorOccurred);
        m_ui->restoreAppConfig(file);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(order, (QStringList{"language", "product DNS 0", "finished", "autostart", "minimised"}));
        QVERIFY(m_ui->isAutoStartEnabled());
    }

    // The file holds every password: the user's alone, and a save that
    // fails leaves the earlier backup whole.
    void backupFileIsPrivateAndWholeOrNothing()
    {
        // 200 entries of more than 100 bytes each come to over 20,000 bytes, well above the
        // 4096-byte limit set further down, so the second save cannot fit.
        QJsonArray servers;
        for (int i = 0; i < 200; ++i) {
            servers.append(QJsonObject{{"hostName", QStringLiteral("192.0.2.%1").arg(i % 250)}, {"userName", "root"},
                                       {"password", QStringLiteral("secret-%1").arg(i)}, {"port", 22},
                                       {"containers", QJsonArray()}, {"defaultContainer", "ky-none"}});
        }
        QVERIFY(m_repositories->store()->setValue("Servers/serversList", QJsonDocument(servers).toJson()));
        const QString file = m_tmp.filePath("private-backup.json");
        QVERIFY(writeTestFile(file, "earlier backup"));
        // Starts the file as 0604, readable by others, so the check for 0600 shows that saving
        // over an existing file narrows its mode rather than keeping it.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

        m_ui->backupAppConfig(file);
        struct stat status{};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        // The mask drops the file type but keeps the set-id and sticky bits: 0100600 becomes 0600.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        const QByteArray saved = readTestFile(file);
        // The password of the last entry, so the list was written through to its end.
        QVERIFY(saved.contains("secret-199"));

        // A file size limit makes the write fail part-way, also for root.
        QVERIFY(writeTestFile(file, "earlier backup"));
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // controller can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        // Only the soft limit is lowered. The hard limit stays as it was, so the soft one can be
        // raised again without privileges.
        rlimit small = original;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        m_ui->backupAppConfig(file);
        // Lifted before the comparison, because a failing QCOMPARE returns at once and would leave
        // the limit on every file this process writes later.
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(readTestFile(file), QByteArray("earlier backup"));
    }

    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // not written for a name without a file
        QTest::addColumn<int>("error");
        QTest::newRow("missing file") << "missing.json" << QByteArray() << int(ErrorCode::OpenError);
        // Resolves to the temporary folder itself, which exists but cannot be opened as a file.
        QTest::newRow("folder") << "." << QByteArray() << int(ErrorCode::OpenError);
        // Valid JSON, but its top level is not an object.
        QTest::newRow("array") << "array.json" << QByteArray("[]") << int(ErrorCode::RestoreBackupInvalidError);
        // Within the JSON bound, but deeper than the settings file reads back.
        QTest::newRow("an application list nested 40 deep")
            << "deep.json"
            << QByteArray(R"({"Conf/autoConnect": false, "Conf/AllApps": [{"appName": "a", "x": )")
                       + QByteArray(40, '[') + QByteArray(40, ']') + "}]}"
            << int(ErrorCode::RestoreBackupInvalidError);
        // 20 << 20 is 20,971,520 characters inside a well-formed object, so it is the size and not
        // the syntax that sets this row apart.
        QTest::newRow("20 MiB") << "large.json"
                                << QByteArray(R"({"Conf/gatewayEndpoint":")") + QByteArray(20 << 20, 'a') + "\"}"
                                << int(ErrorCode::RestoreBackupInvalidError);
    }
    void restoreRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        const QString path = m_tmp.filePath(name);
        if (!content.isEmpty())
            QVERIFY(writeTestFile(path, content));
        // The nested row carries autoConnect as false, so a restore that applied part of the file
        // before refusing it would change the snapshot taken next.
        m_ui->toggleAutoConnect(true);
        const QByteArray before = m_repositories->store()->backupAppConfig();
        QSignalSpy errors(m_ui.get(), &SettingsUiController::errorOccurred);
        QSignalSpy finished(m_ui.get(), &SettingsUiController::restoreBackupFinished);
        m_ui->restoreAppConfig(path);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(int(errors.at(0).at(0).value<ErrorCode>()), error);
        // A refusal reports one error and no completion, and the store must match the snapshot
        // byte for byte.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_repositories->store()->backupAppConfig(), before);
    }

    void clearSettingsAnnouncesTheReset()
    {
        const QString uuid = m_ui->getInstallationUuid();
        // Switched on before the connections are made, so its own signal is not recorded and the
        // final check has a value that must really be reset.
        m_ui->toggleAutoStart(true);
        QStringList order;
        connect(m_ui.get(), &SettingsUiController::autoStartChanged, this, [&order] { order << "autostart"; });
        connect(m_ui.get(), &SettingsUiController::startMinimizedChanged, this, [&order] { order << "minimised"; });
        connect(m_ui.get(), &SettingsUiController::resetLanguageToSystem, this, [&order] { order << "language"; });
        connect(m_ui.get(), &SettingsUiController::changeSettingsFinished, this,
                [&order](const QString &message) { order << message; });
        m_ui->clearSettings();
        QCOMPARE(order, (QStringList{"autostart", "minimised", "language",
                                     "All settings have been reset to default values"}));
        // The installation's identifier outlives the reset, unlike the settings around it.
        QCOMPARE(m_ui->getInstallationUuid(), uuid);
        QVERIFY(!m_ui->isAutoStartEnabled());
    }

    void loggingPropertyWrittenFromQml()
    {
        QQmlEngine engine;
        // Must be set before the component is created, since its onCompleted handler looks the
        // name up. The engine does not take ownership of a context property object, so m_ui
        // remains the owner.
        engine.rootContext()->setContextProperty("SettingsController", m_ui.get());
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { Component.onCompleted: SettingsController.isLoggingEnabled = true }",
                          QUrl());
        // Attached before create(), because Component.onCompleted runs inside that call.
        QSignalSpy changed(m_ui.get(), &SettingsUiController::loggingStateChanged);
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_ui->isLoggingEnabled());
        // Writing the property also records when logging was enabled, not just the flag.
        QVERIFY(m_repositories->appSettings->getLogEnableDate().isValid());
        m_ui->toggleLogging(false);
        QVERIFY(!m_ui->isLoggingEnabled());
    }

    void logExportSavesTheClientLog()
    {
        m_ui->toggleLogging(true);
        // Logging is off again before the test opens the log file itself to add a known line.
        m_ui->toggleLogging(false);
        QFile log(Logger::clientLogFilePath());
        QVERIFY(log.open(QIODevice::Append));
        QVERIFY(log.write("a line to export\n") > 0);
        // Closing flushes the buffered line to disk, where the export can find it.
        log.close();
        const QString file = m_tmp.filePath("client.log");
        m_ui->exportLogsFile(file);
        QVERIFY(readTestFile(file).contains("a line to export"));
        // A successful export also opens exactly one URL on the desktop, which the recorder notes.
        QCOMPARE(m_desktop->opened.size(), 1);
    }

    void constantAnswers()
    {
        QVERIFY(m_ui->isNotificationPermissionGranted());
        QVERIFY(!m_ui->isCameraPresent());
        QVERIFY(!m_ui->isOnTv());
        // Read before the toggle. The toggle must then announce the requested value once, whatever
        // this answer is.
        QVERIFY(!m_ui->isCorvelDnsEnabled());
        QSignalSpy toggled(m_ui.get(), &SettingsUiController::corvelDnsToggled);
        m_ui->toggleCorvelDns(true);
        QCOMPARE(toggled.count(), 1);
        QVERIFY(toggled.at(0).at(0).toBool());
    }
};

// QTEST_MAIN creates the application object before the test slots run. The moc output is included
// after the class because a Q_OBJECT class defined in a .cpp file needs it in the same translation
// unit.
QTEST_MAIN(TestSettingsUiController)
#include "tst_settingsuicontroller.moc"
