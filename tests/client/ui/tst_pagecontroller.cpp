/*
 * Tests PageController on top of real repositories and controllers that share one keyring-backed
 * store. init builds the whole chain before every test row and cleanup takes it down, so rows do
 * not share objects. Tests act on the controller directly and watch its signals with spies; those
 * that need stored servers write them to the store and rebuild the chain, as a restart would.
 */
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/pagecontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "common/settings/serverlist.h"
#include "serverlistsamples.h"
#include "platform/autostart/autostartentry.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

// The page switchboard over the real repositories, the keyring and the
// user's autostart entry.
class TestPageController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    // From here down each object is built on raw pointers to earlier ones, so the declaration
    // order is also the order of construction, and destruction has to run the other way.
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    std::unique_ptr<ServersController> m_serversController;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<PageController> m_pages;

    // Can be called again within a test. All old objects go first, users before what they use:
    // assigning a new repository straight away would delete the old one while controllers still
    // point to it.
    void open()
    {
        m_pages.reset();
        m_settingsController.reset();
        m_serversController.reset();
        m_appSettings.reset();
        m_servers.reset();
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        m_serversController = std::make_unique<ServersController>(m_servers.get(), m_appSettings.get());
        m_settingsController = std::make_unique<SettingsController>(m_servers.get(), m_appSettings.get());
        m_pages = std::make_unique<PageController>(m_serversController.get(), m_settingsController.get());
    }

    // A stored list, as the next start of the client reads it.
    void storeServers(int count)
    {
        // Goes through ServerList, so the stored text has the form the client itself writes.
        const ServerList list = ServerList::fromStored(modeltest::typicalServerList(count), {}, 0);
        QVERIFY(m_settings->store()->setValues({ { SecureServersRepository::kServersListKey, list.toStoredText() } }));
        open();
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        open();
    }

    // Qt Test also calls this after a failed row. The settings go last because the repositories
    // work on their store.
    void cleanup()
    {
        m_pages.reset();
        m_settingsController.reset();
        m_serversController.reset();
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    void enumerationHasEveryPage()
    {
        // Pins the page numbers: a page inserted before PageUpdate would make 73 keys and move it
        // from 71 to 72, failing both checks.
        const QMetaEnum pages = QMetaEnum::fromType<PageLoader::PageEnum>();
        QCOMPARE(pages.keyCount(), 72);
        QCOMPARE(int(PageLoader::PageSetupWizardApiPremiumInfo), 60);
        QCOMPARE(int(PageLoader::PageDevMenu), 62);
        QCOMPARE(int(PageLoader::PageUpdate), 71);
    }

    void pagePath_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("home") << int(PageLoader::PageHome) << "qrc:/ui/qml/Pages2/PageHome.qml";
        QTest::newRow("about, no page file") << int(PageLoader::PageAbout) << "qrc:/ui/qml/Pages2/PageAbout.qml";
        QTest::newRow("update") << int(PageLoader::PageUpdate) << "qrc:/ui/qml/Pages2/PageUpdate.qml";
        // A number without a key gives an empty page name, not an error, which leaves just ".qml"
        // after the folder.
        QTest::newRow("outside the enumeration") << 500 << "qrc:/ui/qml/Pages2/.qml";
    }

    void pagePath()
    {
        QFETCH(int, page);
        QFETCH(QString, path);
        QCOMPARE(m_pages->getPagePath(PageLoader::PageEnum(page)), path);
    }

    void aboutHasNoResource()
    {
        const QString path = m_pages->getPagePath(PageLoader::PageAbout);
        // mid(3) drops "qrc" and leaves ":/ui/...", the form in which QFile finds resources.
        // getPagePath names a file without checking that it exists.
        QVERIFY(!QFile::exists(path.mid(3)));
    }

    // One table for the drawer depth and the keys that close drawers.
    void drawerDepthAndKeys_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("expectedDepth");
        QTest::addColumn<int>("escapes");
        QTest::addColumn<int>("drawerCloses");
        // -1 marks a step that returns no depth; increment and decrement return the new one.
        QTest::addColumn<int>("result");

        QTest::newRow("escape at 0") << 0 << "escape" << 0 << 1 << 0 << -1;
        QTest::newRow("back at 0") << 0 << "back" << 0 << 1 << 0 << -1;
        // With drawers open the key closes the top one and lowers the depth from 2 to 1, and
        // escapePressed stays silent. At depth 0 it is the other way round.
        QTest::newRow("escape at 2") << 2 << "escape" << 1 << 0 << 1 << -1;
        QTest::newRow("back at 2") << 2 << "back" << 1 << 0 << 1 << -1;
        QTest::newRow("other key at 0") << 0 << "enter" << 0 << 0 << 0 << -1;
        QTest::newRow("other key at 2") << 2 << "tab" << 2 << 0 << 0 << -1;
        QTest::newRow("-1 ignored") << 2 << "set -1" << 2 << 0 << 0 << -1;
        QTest::newRow("set 0") << 2 << "set 0" << 0 << 0 << 0 << -1;
        QTest::newRow("increment") << 2 << "increment" << 3 << 0 << 0 << 3;
        // The depth never drops below 0, even when a decrement comes without an open drawer.
        QTest::newRow("decrement at 0") << 0 << "decrement" << 0 << 0 << 0 << 0;
        QTest::newRow("decrement at 2") << 2 << "decrement" << 1 << 0 << 0 << 1;
    }

    void drawerDepthAndKeys()
    {
        QFETCH(int, depth);
        QFETCH(QString, step);
        // Set before the spies exist, so only the step under test can add to their counts.
        m_pages->setDrawerDepth(depth);
        QSignalSpy escapes(m_pages.get(), &PageController::escapePressed);
        QSignalSpy drawerCloses(m_pages.get(), &PageController::closeTopDrawer);
        int result = -1;
        // A "set " step carries its depth from the fifth character on: "set -1" gives -1. A step
        // name not listed here would do nothing and leave the result at -1.
        if (step == QLatin1String("escape"))
            m_pages->keyPressEvent(Qt::Key_Escape);
        else if (step == QLatin1String("back"))
            m_pages->keyPressEvent(Qt::Key_Back);
        else if (step == QLatin1String("enter"))
            m_pages->keyPressEvent(Qt::Key_Enter);
        else if (step == QLatin1String("tab"))
            m_pages->keyPressEvent(Qt::Key_Tab);
        else if (step.startsWith(QLatin1String("set ")))
            m_pages->setDrawerDepth(step.mid(4).toInt());
        else if (step == QLatin1String("increment"))
            result = m_pages->incrementDrawerDepth();
        else if (step == QLatin1String("decrement"))
            result = m_pages->decrementDrawerDepth();
        QTEST(m_pages->getDrawerDepth(), "expectedDepth");
        QTEST(int(escapes.count()), "escapes");
        QTEST(int(drawerCloses.count()), "drawerCloses");
        QTEST(result, "result");
    }

    // The description keeps the blank after the code's point.
    void errorBanner_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("banner");
        // The expected description is errorString's text after its first ". ", so the wording is
        // not repeated here. The enumeration key, in lower case, ends the link's anchor.
        QTest::newRow("service not running")
            << int(ErrorCode::CorvelServiceNotRunning)
            << QStringLiteral("<a href=\"troubleshooting/error-codes/#error-103-corvelservicenotrunning\" "
                              "style=\"color: #FBB26A;\">ErrorCode: 103</a>.  ")
                + errorString(ErrorCode::CorvelServiceNotRunning).section(QStringLiteral(". "), 1);
        // A code without a key still gets a banner; its anchor simply ends after the dash.
        QTest::newRow("outside the enumeration")
            << 99999
            << QStringLiteral("<a href=\"troubleshooting/error-codes/#error-99999-\" style=\"color: #FBB26A;\">"
                              "ErrorCode: 99999</a>.  ")
                + errorString(ErrorCode(99999)).section(QStringLiteral(". "), 1);
    }

    void errorBanner()
    {
        QFETCH(int, code);
        // The signal has two overloads. The test emits the one with a code and spies on the one
        // with text, so the controller itself must turn one into the other, exactly once.
        QSignalSpy banners(m_pages.get(), qOverload<QString>(&PageController::showErrorMessage));
        emit m_pages->showErrorMessage(ErrorCode(code));
        QCOMPARE(banners.count(), 1);
        QTEST(banners.at(0).at(0).toString(), "banner");
    }

    // A code's text without ". " becomes the whole description.
    void bannerWithoutSentencePoint()
    {
        // As a translation may write it.
        const QString text = QStringLiteral("ErrorCode:103 no point");
        // One blank follows the link here, against two in the table above: a text that was not cut
        // at a point brings no blank of its own. The code therefore appears twice.
        const QString banner = PageController::errorBanner(ErrorCode::CorvelServiceNotRunning, text);
        QVERIFY2(banner.endsWith(QStringLiteral("ErrorCode: 103</a>. ErrorCode:103 no point")), qPrintable(banner));
    }

    // The window binds to the text form of the overloaded signal.
    void windowReceivesTheBanner()
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("PageController"), m_pages.get());
        QQmlComponent component(&engine);
        // Prefixing typeof shows which overload QML received: text gives "string:", while a bare
        // code would give "number:".
        component.setData(R"(
            import QtQml
            QtObject {
                property var received: []
                property Connections pages: Connections {
                    target: PageController
                    function onShowErrorMessage(message) { received.push(typeof message + ":" + message) }
                }
            })", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        emit m_pages->showErrorMessage(ErrorCode::CorvelServiceNotRunning);
        const QStringList received = object->property("received").toStringList();
        QVERIFY2(received.contains(QStringLiteral("string:") + PageController::errorBanner(
                                       ErrorCode::CorvelServiceNotRunning)),
                 qPrintable(received.join(u'|')));
    }

    void startPage_data()
    {
        QTest::addColumn<int>("servers");
        QTest::addColumn<bool>("startPageVisible");
        QTest::addColumn<uint>("colour");
        QTest::newRow("no server") << 0 << true << uint(0xFF0E0E11);
        QTest::newRow("three servers") << 3 << false << uint(0xFF1C1D21);
    }

    void startPage()
    {
        QFETCH(int, servers);
        // The row without servers relies on the store being empty after init. storeServers
        // replaces m_pages, so the controller must not be read before this.
        if (servers > 0)
            storeServers(servers);
        QTEST(m_pages->isStartPageVisible(), "startPageVisible");
        QTEST(m_pages->getInitialPageNavigationBarColor(), "colour");
    }

    void showOnStartup_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("minimised on") << true << true << true << true;
        QTest::newRow("minimised off") << true << false << true << false;
        // The minimised setting counts for nothing unless the client also starts by itself.
        QTest::newRow("no autostart entry") << false << true << true << false;
        // Hidden without a tray, the window could never be brought back.
        QTest::newRow("minimised on, no tray") << true << true << false << false;
    }

    void showOnStartup()
    {
        QFETCH(bool, autostart);
        QFETCH(bool, minimized);
        QFETCH(bool, tray);
        QFETCH(bool, hidden);
        m_pages->setTrayAvailability([tray] { return tray; });
        m_settingsController->toggleAutoStart(autostart);
        m_settingsController->toggleStartMinimized(minimized);
        // Autostart writes a real entry for the user, and a failed comparison returns early, so
        // the removal hangs on leaving the scope.
        const auto removeEntry = qScopeGuard([] { (void)platform::AutostartEntry().remove(); });
        QSignalSpy hides(m_pages.get(), &PageController::hideMainWindow);
        QSignalSpy raises(m_pages.get(), &PageController::raiseMainWindow);
        m_pages->showOnStartup();
        QCOMPARE(m_pages->shouldStartMinimized(), hidden);
        // Exactly one of the two signals is sent, never both or neither, and it has to agree with
        // shouldStartMinimized.
        QCOMPARE(hides.count(), hidden ? 1 : 0);
        QCOMPARE(raises.count(), hidden ? 0 : 1);
    }

    void closeWindowHides()
    {
        QSignalSpy hides(m_pages.get(), &PageController::hideMainWindow);
        // The two calls together must give a single hideMainWindow; the count does not tell which
        // of them sent it.
        m_pages->closeWindow();
        m_pages->hideWindow();
        QCOMPARE(hides.count(), 1);
    }
};

QTEST_MAIN(TestPageController)
#include "tst_pagecontroller.moc"
