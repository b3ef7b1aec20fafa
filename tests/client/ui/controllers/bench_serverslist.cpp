// The server list the user looks at most, with 1,000 mixed stored servers and
// a list view attached offscreen: one refresh of the servers UI controller
// (descriptions and one model reset) and one change of the name filter
// through the sorting and filtering proxy. Each is meant to fit one 60 Hz
// frame (16 ms).

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "client/models/containersmodel.h"
#include "client/models/serversmodel.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/sortfilter/sortfilterproxymodel.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "common/settings/serverlist.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "serverlistsamples.h"

using namespace corvel;

namespace {

constexpr int kServers = 1000;

// A page's list: a screenful of rows with the texts the home page shows.
const char kListView[] = R"(
    import QtQuick
    ListView {
        width: 380; height: 680
        model: listModel
        delegate: Item {
            required property string name
            required property string serverDescription
            required property bool isDefault
            width: 380; height: 56
            Text { text: name; font.bold: isDefault }
            Text { y: 24; text: serverDescription }
        }
    })";

} // namespace

class BenchServersList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SecureQSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    std::unique_ptr<ServersController> m_serversController;
    std::unique_ptr<SettingsController> m_settingsController;
    ServersModel m_serversModel;
    ContainersModel m_containers;
    ContainersModel m_defaultContainers;
    std::unique_ptr<ServersUiController> m_ui;
    SortFilterProxyModel m_proxy;
    RegExpFilter m_nameFilter;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_view;

    void layout() { QMetaObject::invokeMethod(m_view.get(), "forceLayout"); }

private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        // The key lives in memory: the store's cost here is decryption, not
        // the keyring's.
        m_settings = std::make_unique<SecureQSettings>("Bench Org", "Servers List",
                                                       std::make_shared<MemoryCredentialStore>());
        const ServerList list = ServerList::fromStored(modeltest::typicalServerList(kServers), {}, 0);
        QVERIFY(m_settings->setValues({{SecureServersRepository::kServersListKey, list.toStoredText()},
                                       {SecureServersRepository::kDefaultServerIdKey, list.ids().at(3)}}));

        m_servers = std::make_unique<SecureServersRepository>(m_settings.get());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings.get());
        m_serversController = std::make_unique<ServersController>(m_servers.get(), m_appSettings.get());
        m_settingsController = std::make_unique<SettingsController>(m_servers.get(), m_appSettings.get());
        m_ui = std::make_unique<ServersUiController>(m_serversController.get(), m_settingsController.get(),
                                                     &m_serversModel, &m_containers, &m_defaultContainers);

        m_nameFilter.setRoleName("name");
        m_nameFilter.setCaseSensitivity(Qt::CaseInsensitive);
        QQmlListProperty<ProxyFilter> filters = m_proxy.filters();
        filters.append(&filters, &m_nameFilter);
        m_proxy.setSourceModel(&m_serversModel);

        m_engine.rootContext()->setContextProperty("listModel", &m_proxy);
        QQmlComponent component(&m_engine);
        component.setData(kListView, QUrl());
        m_view.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_view, qPrintable(component.errorString()));

        m_ui->updateModel();
        layout();
        QCOMPARE(m_serversModel.rowCount(), kServers);
        QCOMPARE(m_view->property("count").toInt(), kServers);
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_ui.reset();
    }

    // Descriptions of every server, one reset, and the view laid out again.
    void refreshThousandServers()
    {
        QBENCHMARK {
            m_ui->updateModel();
            layout();
        }
        QCOMPARE(m_view->property("count").toInt(), kServers);
    }

    // The first refresh after a start: every stored record read and
    // described.
    void describeThousandServersFirstTime()
    {
        QList<ServerDescription> descriptions;
        QBENCHMARK {
            const ServersController fresh(m_servers.get(), m_appSettings.get());
            descriptions = fresh.getServerDescriptions(false);
        }
        QCOMPARE(descriptions.size(), kServers);
    }

    // Of the refresh, the share of the descriptions: only records written
    // since the last refresh are read again.
    void describeThousandServers()
    {
        QList<ServerDescription> descriptions;
        QBENCHMARK {
            descriptions = m_serversController->getServerDescriptions(false);
        }
        QCOMPARE(descriptions.size(), kServers);
    }

    // The user types into the filter field: every row is matched again and
    // the view shows what is left.
    void changeNameFilterOverThousandServers()
    {
        bool odd = false;
        QBENCHMARK {
            odd = !odd;
            m_nameFilter.setPattern(odd ? QStringLiteral("1") : QStringLiteral("2"));
            layout();
        }
        QVERIFY(m_proxy.rowCount() > 0);
        QVERIFY(m_proxy.rowCount() < kServers);
        QCOMPARE(m_view->property("count").toInt(), m_proxy.rowCount());
        m_nameFilter.setPattern({});
        QCOMPARE(m_proxy.rowCount(), kServers);
    }
};

QTEST_MAIN(BenchServersList)
#include "bench_serverslist.moc"
