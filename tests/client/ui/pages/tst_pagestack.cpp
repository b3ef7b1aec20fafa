#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

#include "client/ui/controllers/importuicontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/corecontroller.h"
#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/ipc/ipcclient.h"
#include "common/model/serverconfigtype.h"
#include "common/settings/secureserversrepository.h"
#include "serverrecords.h"
#include "tests/support/keyringsettings.h"
#include "tests/support/sourcepath.h"

using namespace corvel;

// What the page tests do to the client's store beside the window: fill and
// empty it, read it back, and hand a backup to the window the way the
// import announces one.
class PageStackFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
    Q_PROPERTY(bool failWhenUnavailable READ failWhenUnavailable CONSTANT)

public:
    PageStackFixture(KeyringSettings *settings, CoreController *core) : m_settings(settings), m_core(core) {}

    QString unavailableReason() const { return m_settings->available() ? QString() : m_settings->unavailableReason(); }
    bool failWhenUnavailable() const { return qEnvironmentVariableIsSet("CI"); }

    Q_INVOKABLE void reset()
    {
        m_core->settingsController()->clearSettings();
        m_core->serversUiController()->setProcessedServerId(QString());
        m_core->serversUiController()->updateModel();
    }

    // A native Xray server under the name; the first one is the default.
    Q_INVOKABLE QString addServer(const QString &name)
    {
        QJsonObject record = records::native(records::xrayContainer(QStringLiteral("tls")));
        record.insert(QStringLiteral("name"), name);
        record.insert(QStringLiteral("description"), name);
        SecureServersRepository *servers = m_core->serversRepository();
        const QString id = servers->addServer(QString(), record, getConfigType(record));
        if (servers->serversCount() == 1)
            servers->setDefaultServer(id);
        m_core->serversUiController()->updateModel();
        return id;
    }

    // The names of the stored servers, read from the store itself.
    Q_INVOKABLE QStringList storedServerNames() const
    {
        SecureServersRepository servers(m_settings->store());
        QStringList names;
        for (const QString &id : servers.serverIds()) {
            if (const auto native = servers.nativeServer(id))
                names << native->description;
            else
                names << id;
        }
        return names;
    }

    // Everything the store holds, as a settings backup shows it.
    Q_INVOKABLE QString backup() const { return QString::fromUtf8(m_core->settingsController()->backupAppConfig()); }

    Q_INVOKABLE bool resourceExists(const QString &url) const
    {
        return url.startsWith(QLatin1String("qrc:")) && QFile::exists(url.mid(3));
    }

    Q_INVOKABLE void announceBackupThroughImport(const QString &data)
    {
        emit m_core->findChild<ImportUiController *>()->restoreAppConfig(data.toUtf8());
    }

private:
    KeyringSettings *m_settings;
    CoreController *m_core;
};

// The client's window types and root properties, and its object graph over
// the test's own store; no service listens in the test's temporary folder.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        registerWindowTypes(&m_containerProps, &m_protocolProps);
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        IpcClient::Waits waits;
        waits.serviceMs = 100;
        IpcClient::setWaits(waits);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/ui/qml/Modules/"));
        setWindowRootProperties(engine->rootContext(), { QStringLiteral("KestrelYard") }, ClientBuild {});
        m_settings = std::make_unique<KeyringSettings>();
        // The controllers publish themselves on an application engine; the
        // test's engine gets the same objects under the same names.
        m_controllerEngine = std::make_unique<QQmlApplicationEngine>();
        m_core = std::make_unique<CoreController>(QSharedPointer<VpnConnection>(), m_settings->store(),
                                                  m_controllerEngine.get());
        for (const QString &name : m_core->publishedNames())
            engine->rootContext()->setContextProperty(name, m_controllerEngine->rootContext()->contextProperty(name));
        m_fixture = std::make_unique<PageStackFixture>(m_settings.get(), m_core.get());
        engine->rootContext()->setContextProperty(QStringLiteral("PageStackFixture"), m_fixture.get());
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
        m_core.reset();
        m_controllerEngine.reset();
        m_settings.reset();
    }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<QQmlApplicationEngine> m_controllerEngine;
    ContainerProps m_containerProps;
    ProtocolProps m_protocolProps;
    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<CoreController> m_core;
    std::unique_ptr<PageStackFixture> m_fixture;
};

int main(int argc, char **argv)
{
    // The tray's menu needs the widgets application the client runs in.
    QApplication application(argc, argv);
    Setup setup;
    const QByteArray sources = sourceFilePath(QStringLiteral("tests/client/ui/pages/qml")).toUtf8();
    return quick_test_main_with_setup(argc, argv, "pagestack", sources.constData(), &setup);
}

#include "tst_pagestack.moc"
