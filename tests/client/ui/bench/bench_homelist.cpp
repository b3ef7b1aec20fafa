/*
 * Measures how long the home list takes to redraw while it is scrolled through a large set of
 * servers. The set-up writes a server list into temporary settings, stacks repositories,
 * controllers and models on it, and loads the main window with these in place of two shell mocks.
 * The scroll test then moves contentY in fixed steps and times each move together with the window
 * grab that renders it. The layers refer to each other by raw pointer, so the order in which they
 * are made and destroyed matters.
 */
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "client/models/containersmodel.h"
#include "client/models/serversmodel.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/settings/memorycredentialstore.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "common/settings/serverlist.h"
#include "serverlistsamples.h"
#include "tests/client/ui/shell/shellmocks.h"

using namespace corvel;

// The window's home list with 1,000 stored servers, offscreen, scrolled from
// its top to its end one step per frame. Each frame is the scroll step, the
// list's new rows, and the scene rendered and read back; the benchmark prints
// the median and the 95th percentile (the goal is under 16 ms at the 95th).
class BenchHomeList : public QObject
{
    Q_OBJECT

    static constexpr int kServers = 1000;

    // Members are destroyed in reverse order, so this order is part of the design: settings
    // outlive the repositories, those outlive the controllers, and the models outlive the engine
    // whose context refers to them.
    QTemporaryDir m_dir;
    ContainerProps m_containerProps;
    ProtocolProps m_protocolProps;
    std::unique_ptr<SecureQSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    std::unique_ptr<ServersController> m_serversController;
    std::unique_ptr<SettingsController> m_settingsController;
    ServersModel m_serversModel;
    ContainersModel m_containers;
    ContainersModel m_defaultContainers;
    std::unique_ptr<ServersUiController> m_ui;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_mocks;
    std::unique_ptr<QQuickWindow> m_window;

private slots:
    void initTestCase()
    {
        registerWindowTypes(&m_containerProps, &m_protocolProps);
        // Both formats are redirected before the settings object is made, because
        // QSettings::setPath does not affect objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_settings = std::make_unique<SecureQSettings>("Bench Org", "Home List",
                                                       std::make_shared<MemoryCredentialStore>());
        const ServerList list = ServerList::fromStored(modeltest::typicalServerList(kServers), {}, 0);
        // The stored list and the default id go in before the repositories are built on these
        // settings. The default is the fourth server, so the list needs at least four entries.
        QVERIFY(m_settings->setValues({ { SecureServersRepository::kServersListKey, list.toStoredText() },
                                        { SecureServersRepository::kDefaultServerIdKey, list.ids().at(3) } }));
        m_servers = std::make_unique<SecureServersRepository>(m_settings.get());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings.get());
        m_serversController = std::make_unique<ServersController>(m_servers.get(), m_appSettings.get());
        m_settingsController = std::make_unique<SettingsController>(m_servers.get(), m_appSettings.get());
        m_ui = std::make_unique<ServersUiController>(m_serversController.get(), m_settingsController.get(),
                                                     &m_serversModel, &m_containers, &m_defaultContainers);
        m_ui->updateModel();

        // The other controllers are the shell test's stand-ins.
        QString error;
        // The two names passed here are the ones filled with real objects just below, before the
        // window is created, so that its first bindings already find them.
        m_mocks = publishShellMocks(&m_engine, { QStringLiteral("ServersModel"), QStringLiteral("ServersUiController") },
                                    &error);
        QVERIFY2(m_mocks, qPrintable(error));
        m_engine.rootContext()->setContextProperty(QStringLiteral("ServersModel"), &m_serversModel);
        m_engine.rootContext()->setContextProperty(QStringLiteral("ServersUiController"), m_ui.get());

        QQmlComponent window(&m_engine, QUrl(QStringLiteral("qrc:/ui/qml/main2.qml")));
        // The caller owns what create() returns, hence the unique_ptr. A failed load leaves it
        // null, and errorString() then gives the reason.
        m_window.reset(qobject_cast<QQuickWindow *>(window.create()));
        QVERIFY2(m_window, qPrintable(window.errorString()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Home lists the servers of a signed-in account.
        QObject *account = m_window->findChild<QObject *>(QStringLiteral("kyAccount"));
        QVERIFY(account);
        // Setting the token is expected to flip kySignedIn at once through the window's bindings;
        // the next check has no wait and would fail otherwise.
        account->setProperty("kyToken", QStringLiteral("bench"));
        QVERIFY(m_window->property("kySignedIn").toBool());
    }

    void cleanupTestCase()
    {
        // The window goes first, since its bindings still refer to the mocks.
        m_window.reset();
        m_mocks.reset();
    }

    void scrollToTheEnd()
    {
        auto *list = m_window->findChild<QQuickItem *>(QStringLiteral("homeServerList"));
        QVERIFY(list);
        QCOMPARE(list->property("count").toInt(), kServers);
        const qreal step = 58;
        QList<double> frames;
        QElapsedTimer timer;
        qreal y = 0;
        // The contentY at which the last row meets the lower edge. It must be positive, or the
        // loop would record no frame and the statistics would index an empty list. It is read
        // once, while a ListView may only estimate its content height from the rows it has made;
        // the atYEnd check after the loop confirms that the end was really reached.
        const qreal end = list->property("contentHeight").toReal() - list->height();
        QVERIFY(end > 0);
        while (y < end) {
            // The last step is shortened to land exactly on the end: with an end of 130 the
            // positions are 58, 116 and 130.
            y = std::min(end, y + step);
            timer.start();
            list->setProperty("contentY", y);
            // grabWindow() renders and reads back before it returns, so no event loop turn is
            // needed between steps. The time is taken before the null check, which stays out of
            // the figure.
            const QImage frame = m_window->grabWindow();
            frames << double(timer.nsecsElapsed()) / 1e6;
            QVERIFY(!frame.isNull());
        }
        QVERIFY(list->property("atYEnd").toBool());
        std::sort(frames.begin(), frames.end());
        const double median = frames.at(frames.size() / 2);
        // The index is cut to a whole number: with 30 frames the median is at index 15 and the
        // 95th percentile at 28.
        const double p95 = frames.at(qMin(frames.size() - 1, qsizetype(frames.size() * 0.95)));
        qInfo("home list of %d servers, %lld frames to the end: median %.2f ms, 95th percentile %.2f ms, "
              "slowest %.2f ms",
              kServers, static_cast<long long>(frames.size()), median, p95, frames.last());
    }
};

QTEST_MAIN(BenchHomeList)
#include "bench_homelist.moc"
