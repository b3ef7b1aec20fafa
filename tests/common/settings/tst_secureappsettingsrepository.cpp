/*
 * Drives the application settings repository on top of a SecureQSettings with an in-memory
 * credential store. The tests look at three things: what the getters return, what lies under which
 * key, and which signals are sent. For the keys they go round the repository with plain QSettings
 * on the same names. reopen() drops the repository and its store and builds both again, so that
 * values have to come from storage and not from members. The table tests cover single setters and
 * stored forms, and the last test edits one list from several threads.
 */
#include <QTest>

#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/settingslocation.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "settingssandbox.h"

#include <QtConcurrent/QtConcurrentRun>

#include <functional>

using namespace corvel;

using Action = std::function<void(SecureAppSettingsRepository &)>;
using Sites = QMap<QString, QStringList>;
// Test data columns go through Qt's meta-type system, which has to know this function type before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Action)

namespace {
// reopen() makes the store under this pair; a plain QSettings has to use the same pair to see what
// the repository stored.
const QString kOrg = QStringLiteral("Test Org");
const QString kApp = QStringLiteral("Test App");

// Turns the typed table form into the variant map that the repository takes and returns. Maps are
// sorted by key, so the order of hosts in a table does not matter.
QVariantMap sitesMap(const Sites &sites)
{
    QVariantMap map;
    for (auto it = sites.cbegin(); it != sites.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}
} // namespace

class TestSecureAppSettingsRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;
    // The repository keeps a plain pointer to the store. Members are destroyed in reverse order,
    // so it goes before the store, and the store before the sandbox.
    std::unique_ptr<SecureQSettings> m_store;
    std::unique_ptr<SecureAppSettingsRepository> m_repository;

    void reopen()
    {
        // The old repository must go before the assignment below destroys the store it points to.
        m_repository.reset();
        m_store = std::make_unique<SecureQSettings>(kOrg, kApp, std::make_shared<MemoryCredentialStore>());
        m_repository = std::make_unique<SecureAppSettingsRepository>(m_store.get());
    }
    // Gives an invalid QVariant when the key is missing, which tells "not stored" from "stored
    // empty".
    static QVariant raw(const QString &key) { return QSettings(kOrg, kApp).value(key); }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<SettingsSandbox>();
        reopen();
    }
    void cleanup()
    {
        // Goes from user to used: the repository points into the store, and the store's settings
        // lie in the sandbox.
        m_repository.reset();
        m_store.reset();
        m_sandbox.reset();
    }

    void freshStoreDefaults()
    {
        SecureAppSettingsRepository &r = *m_repository;
        QCOMPARE(r.isAutoUpdateCheckEnabled(), true);
        QCOMPARE(r.isKillSwitchEnabled(), true);
        QCOMPARE(r.isNewsNotificationsEnabled(), true);
        QCOMPARE(r.isScreenshotsEnabled(), true);
        QCOMPARE(r.isHomeAdLabelVisible(), true);
        QCOMPARE(r.isAutoConnect(), false);
        QCOMPARE(r.isStartMinimized(), false);
        QCOMPARE(r.isStrictKillSwitchEnabled(), false);
        QCOMPARE(r.useCorvelDns(), false);
        QCOMPARE(r.isSitesSplitTunnelingEnabled(), false);
        QCOMPARE(r.isAppsSplitTunnelingEnabled(), false);
        QCOMPARE(r.isSaveLogs(), false);
        // Nothing is stored, so the argument comes back as the default; the next line asks with
        // the other value.
        QCOMPARE(r.isDevGatewayEnv(false), false);
        QCOMPARE(r.isDevGatewayEnv(true), true);
        QCOMPARE(r.routeMode(), RouteMode::VpnAllSites);
        QCOMPARE(r.appsRouteMode(), AppsRouteMode::VpnAllApps);
        QCOMPARE(r.primaryDns(), QString("1.1.1.1"));
        QCOMPARE(r.secondaryDns(), QString("1.0.0.1"));
        // The expected locale is built from the system locale's name, because a name such as
        // "de_DE" is also what the setter stores.
        QCOMPARE(r.getAppLanguage(), QLocale(QLocale::system().name()));
        QVERIFY(r.getAllowedDnsServers().isEmpty());
        QVERIFY(r.vpnSites(RouteMode::VpnOnlyForwardSites).isEmpty());
        QVERIFY(r.vpnApps(AppsRouteMode::VpnAllExceptApps).isEmpty());
        QVERIFY(!r.getLogEnableDate().isValid());
        QVERIFY(r.getReadNewsIds().isEmpty());
        QVERIFY(r.xraySavedConfigs().isEmpty());
        QCOMPARE(r.getGatewayEndpoint(false), QString());
        // The one key there is the conversion flag; a getter that saved its default would show up
        // as a second key.
        QCOMPARE(QSettings(kOrg, kApp).allKeys(), QStringList{"Conf/encrypted"}); // reading wrote nothing
    }

    // Every value survives a restart under its key, in the type the getter gives.
    void valuesSurviveARestart()
    {
        // A pointer and not a reference, because reopen() destroys the object and r has to be
        // pointed at the new one.
        SecureAppSettingsRepository *r = m_repository.get();
        const QDateTime enabledAt = QDateTime::fromString("2025-03-01T10:00:00Z", Qt::ISODate);
        // The second app has an empty middle field, which must come back empty without shifting
        // the others.
        const QList<InstalledAppInfo> apps{{"Browser", "org.browser", "C:/b.exe"}, {"Mail", "", "C:/m.exe"}};
        r->setAutoConnect(true);
        r->setKillSwitchEnabled(false);
        r->setPrimaryDns("9.9.9.9");
        r->setAllowedDnsServers({"10.0.0.1", "10.0.0.2"});
        r->setRouteMode(RouteMode::VpnAllExceptSites);
        r->setAppsRouteMode(AppsRouteMode::VpnOnlyForwardApps);
        r->setAppLanguage(QLocale("de_DE"));
        r->setLogEnableDate(enabledAt);
        r->setVpnApps(AppsRouteMode::VpnOnlyForwardApps, apps);
        r->addVpnSite(RouteMode::VpnAllExceptSites, "example.org", {"192.0.2.1"});
        r->setReadNewsIds({"n1"});
        // The length is given because the data starts with a zero byte; without it the array would
        // end there and be empty. The five bytes are 0, 1, 'r', 'a' and 'w'.
        r->setXraySavedConfigs(QByteArray("\x00\x01raw", 5));
        r->disableHomeAdLabel();
        reopen();
        r = m_repository.get();

        QCOMPARE(r->isAutoConnect(), true);
        QCOMPARE(r->isKillSwitchEnabled(), false);
        QCOMPARE(r->primaryDns(), QString("9.9.9.9"));
        QCOMPARE(r->getAllowedDnsServers(), (QStringList{"10.0.0.1", "10.0.0.2"}));
        QCOMPARE(r->routeMode(), RouteMode::VpnAllExceptSites);
        // The mode is stored as its number, so renumbering the enum would change the meaning of
        // existing settings.
        QCOMPARE(raw("Conf/routeMode").toInt(), 2);
        QCOMPARE(r->appsRouteMode(), AppsRouteMode::VpnOnlyForwardApps);
        QCOMPARE(r->getAppLanguage(), QLocale("de_DE"));
        QCOMPARE(raw("Conf/appLanguage").toString(), QString("de_DE"));
        QCOMPARE(r->getLogEnableDate(), enabledAt);
        QCOMPARE(r->vpnApps(AppsRouteMode::VpnOnlyForwardApps), apps);
        // The apps were set for one mode only; the list of another mode must not show them.
        QVERIFY(r->vpnApps(AppsRouteMode::VpnAllApps).isEmpty());
        QCOMPARE(r->vpnSites(RouteMode::VpnAllExceptSites), sitesMap({{"example.org", {"192.0.2.1"}}}));
        QVERIFY(raw("Conf/ExceptSites").isValid());
        QCOMPARE(r->getReadNewsIds(), QStringList{"n1"});
        QCOMPARE(r->xraySavedConfigs(), QByteArray("\x00\x01raw", 5));
        QCOMPARE(r->isHomeAdLabelVisible(), false);
    }

    // Each row holds a call, the one signal it must send and that signal's argument. The signal is
    // matched as text, so its parameter types must be spelled as in the class, corvel:: included.
    void settersSignalWhatTheyWrote_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariant>("argument");
        using R = SecureAppSettingsRepository;
        QTest::newRow("language") << Action([](R &r) { r.setAppLanguage(QLocale("fr_FR")); })
                                  << QByteArray(SIGNAL(appLanguageChanged(QLocale))) << QVariant(QLocale("fr_FR"));
        QTest::newRow("allowed dns") << Action([](R &r) { r.setAllowedDnsServers({"1.2.3.4"}); })
                                     << QByteArray(SIGNAL(allowedDnsServersChanged(QStringList)))
                                     << QVariant(QStringList{"1.2.3.4"});
        QTest::newRow("route mode") << Action([](R &r) { r.setRouteMode(RouteMode::VpnOnlyForwardSites); })
                                    << QByteArray(SIGNAL(routeModeChanged(corvel::RouteMode)))
                                    << QVariant::fromValue(RouteMode::VpnOnlyForwardSites);
        // VpnAllSites is already the mode of a fresh store, so this row shows that the signal does
        // not depend on a change.
        QTest::newRow("same route mode again") << Action([](R &r) { r.setRouteMode(RouteMode::VpnAllSites); })
                                               << QByteArray(SIGNAL(routeModeChanged(corvel::RouteMode)))
                                               << QVariant::fromValue(RouteMode::VpnAllSites);
        QTest::newRow("apps route mode") << Action([](R &r) { r.setAppsRouteMode(AppsRouteMode::VpnAllExceptApps); })
                                         << QByteArray(SIGNAL(appsRouteModeChanged(corvel::AppsRouteMode)))
                                         << QVariant::fromValue(AppsRouteMode::VpnAllExceptApps);
        QTest::newRow("sites switch") << Action([](R &r) { r.setSitesSplitTunnelingEnabled(true); })
                                      << QByteArray(SIGNAL(sitesSplitTunnelingEnabledChanged(bool))) << QVariant(true);
        QTest::newRow("apps switch") << Action([](R &r) { r.setAppsSplitTunnelingEnabled(false); })
                                     << QByteArray(SIGNAL(appsSplitTunnelingEnabledChanged(bool))) << QVariant(false);
        // The signal carries the requested true, although the getter goes on returning false, as
        // gatewayEndpointAndProductDnsAreAlwaysOff checks.
        QTest::newRow("product dns") << Action([](R &r) { r.setUseCorvelDns(true); })
                                     << QByteArray(SIGNAL(useCorvelDnsChanged(bool))) << QVariant(true);
        QTest::newRow("save logs") << Action([](R &r) { r.setSaveLogs(true); })
                                   << QByteArray(SIGNAL(saveLogsChanged(bool))) << QVariant(true);
        QTest::newRow("screenshots") << Action([](R &r) { r.setScreenshotsEnabled(false); })
                                     << QByteArray(SIGNAL(screenshotsEnabledChanged(bool))) << QVariant(false);
        QTest::newRow("apps") << Action([](R &r) { r.setVpnApps(AppsRouteMode::VpnOnlyForwardApps, {}); })
                              << QByteArray(SIGNAL(appsChanged(corvel::AppsRouteMode)))
                              << QVariant::fromValue(AppsRouteMode::VpnOnlyForwardApps);
        QTest::newRow("remove all sites") << Action([](R &r) { r.removeAllVpnSites(RouteMode::VpnAllExceptSites); })
                                          << QByteArray(SIGNAL(sitesChanged(corvel::RouteMode)))
                                          << QVariant::fromValue(RouteMode::VpnAllExceptSites);
        // Adding an empty set still signals, while addVpnSite stays silent when it changes
        // nothing.
        QTest::newRow("add no sites") << Action([](R &r) { r.addVpnSites(RouteMode::VpnOnlyForwardSites, {}); })
                                      << QByteArray(SIGNAL(sitesChanged(corvel::RouteMode)))
                                      << QVariant::fromValue(RouteMode::VpnOnlyForwardSites);
        // settingsCleared has no argument; the invalid QVariant makes the test skip that
        // comparison.
        QTest::newRow("clear") << Action([](R &r) { r.clearSettings(); }) << QByteArray(SIGNAL(settingsCleared()))
                               << QVariant();
    }
    void settersSignalWhatTheyWrote()
    {
        QFETCH(Action, action);
        QFETCH(QByteArray, signal);
        QFETCH(QVariant, argument);

        // Every signal of the class is watched: exactly the expected one fires, once.
        const QMetaObject &meta = SecureAppSettingsRepository::staticMetaObject;
        // QSignalSpy cannot be copied, so the vector holds pointers to the spies.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        int expected = -1;
        // Starting at methodOffset() leaves out the signals inherited from QObject.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // SIGNAL() puts the character "2" before the signature, so it is added here as well.
            // The index is the place in spies, not the method's number, because methods that are
            // not signals are skipped.
            if ("2" + method.methodSignature() == signal)
                expected = int(spies.size());
            spies.push_back(std::make_unique<QSignalSpy>(m_repository.get(), method));
        }
        // A misspelled signature in the table matches nothing and is caught here, before the call
        // is made.
        QVERIFY(expected >= 0);
        action(*m_repository);
        for (int i = 0; i < int(spies.size()); ++i)
            QCOMPARE(spies[i]->count(), i == expected ? 1 : 0);
        // Taking the first argument of the first emission is valid only because the loop above has
        // found exactly one emission.
        if (argument.isValid())
            QCOMPARE(spies[expected]->first().first(), argument);
    }

    void siteListsAreKeptPerMode()
    {
        m_repository->addVpnSite(RouteMode::VpnAllSites, "a.example", {"192.0.2.1"});
        m_repository->addVpnSite(RouteMode::VpnOnlyForwardSites, "b.example", {"192.0.2.2"});
        m_repository->addVpnSite(RouteMode::VpnAllExceptSites, "c.example", {"192.0.2.3"});
        QSettings settings(kOrg, kApp);
        // The key names are fixed here for each mode. Swapping two of them would give the lists in
        // existing stores to the wrong modes.
        QCOMPARE(settings.value("Conf/AllSites").toMap().keys(), QStringList{"a.example"});
        QCOMPARE(settings.value("Conf/ForwardSites").toMap().keys(), QStringList{"b.example"});
        QCOMPARE(settings.value("Conf/ExceptSites").toMap().keys(), QStringList{"c.example"});
    }

    // "changed" stands for two things that must agree: the return value, and whether sitesChanged
    // is sent.
    void addVpnSite_data()
    {
        QTest::addColumn<Sites>("stored");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<Sites>("after");
        const Sites one{{"h", {"192.0.2.1"}}};
        // A new host is a change in itself, even with an empty address list.
        QTest::newRow("new host, no addresses") << Sites{} << "h" << QStringList{} << true << Sites{{"h", {}}};
        // The input is cleaned for a new host too: of three texts the empty one and the repeated
        // one go, and one address is left.
        QTest::newRow("new host") << one << "g" << QStringList{"192.0.2.9", "", "192.0.2.9"} << true
                                  << Sites{{"h", {"192.0.2.1"}}, {"g", {"192.0.2.9"}}};
        QTest::newRow("known host, no addresses") << one << "h" << QStringList{} << false << one;
        QTest::newRow("known host, known address") << one << "h" << QStringList{"192.0.2.1"} << false << one;
        // An empty text does not count as an address, so nothing is added and nothing is
        // signalled.
        QTest::newRow("known host, only empty addresses") << one << "h" << QStringList{""} << false << one;
        QTest::newRow("known host, new address") << one << "h" << QStringList{"", "192.0.2.2", "192.0.2.1"} << true
                                                 << Sites{{"h", {"192.0.2.1", "192.0.2.2"}}};
        // Adding one address also cleans what was stored before: the empty text and the repeated
        // one go, and the new address comes last.
        QTest::newRow("uncleaned list gets cleaned") << Sites{{"h", {"192.0.2.1", "", "192.0.2.1"}}} << "h"
                                                     << QStringList{"192.0.2.3"} << true
                                                     << Sites{{"h", {"192.0.2.1", "192.0.2.3"}}};
    }
    void addVpnSite()
    {
        QFETCH(Sites, stored);
        QFETCH(QString, host);
        QFETCH(QStringList, addresses);
        QFETCH(bool, changed);
        QFETCH(Sites, after);
        const RouteMode mode = RouteMode::VpnOnlyForwardSites;
        // Fills the list before the spy exists, so that this call's own signal is not counted.
        m_repository->setVpnSites(mode, sitesMap(stored));
        QSignalSpy sitesChanged(m_repository.get(), &SecureAppSettingsRepository::sitesChanged);

        QCOMPARE(m_repository->addVpnSite(mode, host, addresses), changed);
        QCOMPARE(sitesChanged.count(), changed ? 1 : 0);
        // Compared in the store and not through vpnSites(), which cleans as it reads and would
        // hide a list that was stored uncleaned.
        if (changed)
            QCOMPARE(QSettings(kOrg, kApp).value("Conf/ForwardSites").toMap(), sitesMap(after));
        else
            QCOMPARE(QSettings(kOrg, kApp).value("Conf/ForwardSites").toMap(), sitesMap(stored));
    }

    void addVpnSitesMergesEveryHostAndCleans()
    {
        const RouteMode mode = RouteMode::VpnAllExceptSites;
        m_repository->setVpnSites(mode, sitesMap({{"a", {"1", "1", ""}}, {"b", {"2"}}}));
        // Host "a" goes from 1, 1 and an empty text to 1 and 3, "b" is not named and stays, and
        // "c" is new with an empty list. The texts need not be real addresses for this.
        m_repository->addVpnSites(mode, {{"a", {"3", ""}}, {"c", {}}});
        QCOMPARE(m_repository->vpnSites(mode), sitesMap({{"a", {"1", "3"}}, {"b", {"2"}}, {"c", {}}}));
    }

    void vpnSitesReadCleaned()
    {
        m_repository->setVpnSites(RouteMode::VpnAllSites, sitesMap({{"a", {"", "1", "2", "1"}}}));
        // The first occurrence decides the order: an empty text, 1, 2, 1 becomes 1, 2.
        QCOMPARE(m_repository->vpnSites(RouteMode::VpnAllSites), sitesMap({{"a", {"1", "2"}}}));
    }

    // The forms an address list takes in the store: as written, as restored
    // from a backup, and a lone text.
    void storedAddressListsClean_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("string list") << QVariant(QStringList{"", "1", "2", "1"}) << QStringList{"1", "2"};
        // JSON arrays come back from a backup as variant lists, not as string lists.
        QTest::newRow("variant list") << QVariant(QVariantList{"2", "", "2"}) << QStringList{"2"};
        // An ini file gives a list of one element back as a plain text, so this form turns up
        // without any restore.
        QTest::newRow("one text") << QVariant("1") << QStringList{"1"};
        QTest::newRow("nothing") << QVariant() << QStringList();
    }
    void storedAddressListsClean()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        QCOMPARE(stringListFromVariant(stored), expected);
    }

    void removeVpnSite()
    {
        const RouteMode mode = RouteMode::VpnOnlyForwardSites;
        m_repository->setVpnSites(mode, sitesMap({{"a", {"1"}}, {"b", {"2"}}}));
        QSignalSpy sitesChanged(m_repository.get(), &SecureAppSettingsRepository::sitesChanged);
        m_repository->removeVpnSite(mode, "missing");
        // Removing a host that is not in the list must not make listeners reload it.
        QCOMPARE(sitesChanged.count(), 0);
        m_repository->removeVpnSite(mode, "a");
        QCOMPARE(sitesChanged.count(), 1);
        QCOMPARE(m_repository->vpnSites(mode), sitesMap({{"b", {"2"}}}));
    }

    void appsWithMissingFieldsReadEmpty()
    {
        // Written past the repository, because its setter takes only complete entries. The first
        // element lacks two fields and the second is not an object at all.
        QSettings(kOrg, kApp).setValue("Conf/AllApps", QJsonArray{QJsonObject{{"appPath", "C:/x.exe"}}, 5});
        reopen();
        const QList<InstalledAppInfo> apps = m_repository->vpnApps(AppsRouteMode::VpnAllApps);
        // The number 5 becomes an app with three empty fields and is not dropped, so the result
        // has as many entries as the stored array.
        QCOMPARE(apps, (QList<InstalledAppInfo>{{"", "", "C:/x.exe"}, {"", "", ""}}));
    }

    void listsSurviveBackupAndRestore()
    {
        const QList<InstalledAppInfo> apps{{"Browser", "org.browser", "C:/b.exe"}};
        m_repository->setVpnApps(AppsRouteMode::VpnAllExceptApps, apps);
        m_repository->addVpnSite(RouteMode::VpnAllExceptSites, "a", {"192.0.2.1"});
        // The time has a milliseconds part, and the date must come back equal after its way
        // through the backup.
        m_repository->setLogEnableDate(QDateTime::fromString("2025-03-01T10:00:00.000Z", Qt::ISODateWithMs));
        const QByteArray backup = m_repository->backupAppConfig();
        // Without this the old values would satisfy the checks below even if the restore did
        // nothing.
        m_repository->clearSettings();
        QVERIFY(m_repository->restoreAppConfig(backup));
        reopen();
        QCOMPARE(m_repository->vpnApps(AppsRouteMode::VpnAllExceptApps), apps);
        QCOMPARE(m_repository->vpnSites(RouteMode::VpnAllExceptSites), sitesMap({{"a", {"192.0.2.1"}}}));
        QCOMPARE(m_repository->getLogEnableDate(),
                 QDateTime::fromString("2025-03-01T10:00:00.000Z", Qt::ISODateWithMs));
    }

    // The DNS texts are written into connection profiles: only addresses are kept.
    void dnsSettersKeepOnlyAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("stored");
        QTest::newRow("IPv4") << "9.9.9.9" << true;
        QTest::newRow("line break and directives") << "9.9.9.9\nscript-security 2\nup /tmp/x.sh" << false;
        // The setter refuses such a text whole; it does not trim it into a valid address.
        QTest::newRow("trailing line break") << "9.9.9.9\n" << false;
        QTest::newRow("leading space") << " 9.9.9.9" << false;
        QTest::newRow("leading zero") << "09.9.9.9" << false;
        // Only dotted IPv4 passes; a valid IPv6 address is refused like any other text.
        QTest::newRow("IPv6") << "2620:fe::fe" << false;
        QTest::newRow("host name") << "dns.example.org" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("quote") << "9.9.9.9\"" << false;
    }
    void dnsSettersKeepOnlyAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, stored);
        // Puts known addresses in place first, so that a refused text shows as the old address
        // still being there after reopen() and not as an empty one.
        QVERIFY(m_repository->setPrimaryDns("1.1.1.1"));
        QVERIFY(m_repository->setSecondaryDns("1.0.0.1"));

        QCOMPARE(m_repository->setPrimaryDns(address), stored);
        QCOMPARE(m_repository->setSecondaryDns(address), stored);
        reopen();
        QCOMPARE(m_repository->primaryDns(), stored ? address : QStringLiteral("1.1.1.1"));
        QCOMPARE(m_repository->secondaryDns(), stored ? address : QStringLiteral("1.0.0.1"));
    }

    // A backup is outside input: a DNS text that is not an address, or
    // nesting beyond what the import accepts, refuses it whole.
    void restoreRefusesBackupsItCannotKeep_data()
    {
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("restored");
        QTest::newRow("addresses") << QByteArray(R"({"Conf/primaryDns":"9.9.9.9","Conf/autoConnect":true})") << true;
        // In a raw string the \n stays two characters, so it is JSON's own escape and turns into a
        // line break only when the backup is parsed.
        QTest::newRow("primary DNS with a line break")
            << QByteArray(R"({"Conf/autoConnect":true,"Conf/primaryDns":"9.9.9.9\nscript-security 2"})") << false;
        QTest::newRow("secondary DNS not a text")
            << QByteArray(R"({"Conf/autoConnect":true,"Conf/secondaryDns":["9.9.9.9"]})") << false;
        // The 64 arrays lie inside the backup's own object, which makes the 65th level.
        QTest::newRow("value nested 65 deep")
            << QByteArray(R"({"Conf/autoConnect":true,"Conf/x":)") + QByteArray(64, '[') + QByteArray(64, ']') + "}"
            << false;
        // The list is a text inside the backup, so parsing the backup meets only a flat string.
        // The 65 levels appear once that text is parsed as JSON of its own, and the limit must
        // hold there too.
        QTest::newRow("server list nested 65 deep")
            << QByteArray(R"({"Conf/autoConnect":true,"Servers/serversList":")") + QByteArray(65, '[')
                   + QByteArray(65, ']') + "\"}"
            << false;
    }
    void restoreRefusesBackupsItCannotKeep()
    {
        QFETCH(QByteArray, backup);
        QFETCH(bool, restored);
        QVERIFY(m_repository->setPrimaryDns("1.1.1.1"));
        // Sets the opposite of what every backup in the table carries, so that any part of it that
        // gets through is seen.
        m_repository->setAutoConnect(false);

        QCOMPARE(m_repository->restoreAppConfig(backup), restored);
        reopen();
        // The auto-connect value is acceptable in every row; if it is still false after a refusal,
        // the backup was not applied in part.
        QCOMPARE(m_repository->isAutoConnect(), restored);
        QCOMPARE(m_repository->primaryDns(), restored ? QStringLiteral("9.9.9.9") : QStringLiteral("1.1.1.1"));
    }

    void gatewayEndpointAndProductDnsAreAlwaysOff()
    {
        m_repository->setGatewayEndpoint("https://gateway.example");
        // Neither argument brings the stored address back: the getter stays empty for both after
        // the setter has been called.
        QCOMPARE(m_repository->getGatewayEndpoint(true), QString());
        QCOMPARE(m_repository->getGatewayEndpoint(false), QString());
        m_repository->setUseCorvelDns(true);
        QCOMPARE(m_repository->useCorvelDns(), false);
        m_repository->resetGatewayEndpoint();
        QCOMPARE(raw("Conf/gatewayEndpoint").toString(), QString());
    }

    // The rows combine an own identifier, one in the legacy store and leave to create. For rows
    // that expect "*", storedAfter is not compared, because the fresh identifier cannot be known
    // beforehand.
    void installationUuid_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("legacy");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("expected"); // "*" for a fresh identifier
        QTest::addColumn<QVariant>("storedAfter");
        const QString id = "0b5e6c9e-1111-4000-8000-000000000001";
        const QString legacyId = "0b5e6c9e-2222-4000-8000-000000000002";
        QTest::newRow("stored") << QVariant(id) << QVariant() << true << id << QVariant(id);
        QTest::newRow("braces stripped") << QVariant("{" + id + "}") << QVariant() << true << id << QVariant(id);
        // The store is corrected although nothing may be created: removing the braces keeps the
        // same identifier.
        QTest::newRow("braces stripped without create") << QVariant("{" + id + "}") << QVariant() << false << id
                                                        << QVariant(id);
        // Without leave to create, the legacy identifier is not taken over either, and nothing is
        // written.
        QTest::newRow("none, no create") << QVariant() << QVariant(legacyId) << false << QString() << QVariant();
        QTest::newRow("legacy taken over") << QVariant() << QVariant("{" + legacyId + "}") << true << legacyId
                                           << QVariant(legacyId);
        // A legacy text that is not a UUID counts as none, so a fresh identifier is made.
        QTest::newRow("broken legacy ignored") << QVariant() << QVariant("not-a-uuid") << true << "*" << QVariant();
        QTest::newRow("fresh") << QVariant() << QVariant() << true << "*" << QVariant();
    }
    void installationUuid()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, legacy);
        QFETCH(bool, create);
        QFETCH(QString, expected);
        QFETCH(QVariant, storedAfter);
        if (stored.isValid())
            QSettings(kOrg, kApp).setValue("Conf/installationUuid", stored);
        if (legacy.isValid())
            QSettings(kLegacySettingsOrganization, kSettingsApplication).setValue("Conf/installationUuid", legacy);
        // The values above were written past the repository, so it is opened again on top of them.
        reopen();

        const QString id = m_repository->getInstallationUuid(create);
        if (expected == "*") {
            // 32 hex digits and 4 hyphens make 36 characters; with braces it would be 38.
            QCOMPARE(id.size(), 36);
            QVERIFY(!QUuid(id).isNull());
            QCOMPARE(raw("Conf/installationUuid").toString(), id);
            // A second call must find the stored identifier and not make another one.
            QCOMPARE(m_repository->getInstallationUuid(true), id);
            return;
        }
        QCOMPARE(id, expected);
        QCOMPARE(raw("Conf/installationUuid"), storedAfter);
    }

    void clearKeepsTheInstallationUuid()
    {
        const QString id = m_repository->getInstallationUuid(true);
        m_repository->setAutoConnect(true);
        // A key outside the Conf group, which the repository's setters shown here do not write,
        // must go with the rest.
        QSettings(kOrg, kApp).setValue("KestrelYardV4/windowWidth", 1);
        bool clearedBeforeSignal = false;
        // Emitter and receiver live in the same thread, so the lambda runs inside clearSettings(),
        // while the signal is being sent. Listeners that read their settings again at that moment
        // must already find the old values gone.
        connect(m_repository.get(), &SecureAppSettingsRepository::settingsCleared, this,
                [&] { clearedBeforeSignal = !QSettings(kOrg, kApp).contains("Conf/autoConnect"); });
        m_repository->clearSettings();
        QVERIFY(clearedBeforeSignal);
        // The conversion flag is gone too; the identifier is the only key that outlives the
        // clearing.
        QCOMPARE(QSettings(kOrg, kApp).allKeys(), QStringList{"Conf/installationUuid"});
        QCOMPARE(m_repository->getInstallationUuid(false), id);
        QCOMPARE(m_repository->isAutoConnect(), false);
    }

    void clearWithoutUuidStoresAnEmptyOne()
    {
        QCOMPARE(m_repository->getInstallationUuid(false), QString());
        QVERIFY(!QSettings(kOrg, kApp).contains("Conf/installationUuid"));
        m_repository->clearSettings();
        // After clearing the key exists with an empty text, where before it was missing.
        QCOMPARE(raw("Conf/installationUuid"), QVariant(QString()));
    }

    void wrongTypesConvert()
    {
        // Text that is no number and a number that is no map stand for a damaged store: the mode
        // must fall back to VpnAllSites and the list must read as empty.
        QSettings(kOrg, kApp).setValue("Conf/routeMode", "not a number");
        QSettings(kOrg, kApp).setValue("Conf/ForwardSites", 7);
        reopen();
        QCOMPARE(m_repository->routeMode(), RouteMode::VpnAllSites);
        QVERIFY(m_repository->vpnSites(RouteMode::VpnOnlyForwardSites).isEmpty());
    }

    // The connection's thread adds resolved addresses while the GUI edits the
    // same list: no edit may be lost.
    void concurrentSiteEditsLoseNothing()
    {
        const RouteMode mode = RouteMode::VpnOnlyForwardSites;
        constexpr int kThreads = 8;
        constexpr int kEdits = 60;
        // The futures are kept so that the test can wait for every worker before it counts. The
        // workers use the repository directly, so it must not be replaced or destroyed while they
        // run.
        QList<QFuture<void>> workers;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it. The workers run in Qt's
            // global thread pool, so on a machine with few cores some of them start only when
            // others have ended.
            workers.append(QtConcurrent::run([this, t, mode] {
                for (int i = 0; i < kEdits; ++i) {
                    // A host of its own for each edit makes the map grow, so a whole map written
                    // back from an old copy would lose hosts.
                    m_repository->addVpnSite(mode, QString("host-%1-%2").arg(t).arg(i), {"192.0.2.1"});
                    m_repository->addVpnSite(mode, "shared", {QString("10.%1.0.%2").arg(t).arg(i)});
                }
            }));
        }
        // The owning thread keeps running its events (QSettings flushes from there) meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(workers.cbegin(), workers.cend(),
                                             [](const QFuture<void> &worker) { return worker.isFinished(); }),
                                 60000);

        const QVariantMap sites = m_repository->vpnSites(mode);
        // 8 workers with 60 edits each give 480 hosts, and "shared" is one more, so 481.
        QCOMPARE(sites.size(), kThreads * kEdits + 1);
        // One address for each edit, 480 in all; two edits that read the same old list and both
        // wrote it back would leave fewer.
        QCOMPARE(sites.value("shared").toStringList().size(), kThreads * kEdits);
    }
};

QTEST_GUILESS_MAIN(TestSecureAppSettingsRepository)
#include "tst_secureappsettingsrepository.moc"
