#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/controllers/importuicontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/corecontroller.h"
#include "common/ipc/ipcclient.h"
#include "common/vpnkey/vpnkey.h"
#include "serverrecords.h"
#include "tests/client/ui/account/support/backendstubsquicktest.h"
#include "tests/support/keyringsettings.h"
#include "tests/support/sourcepath.h"

// The connect road on the client's own connection, import and server
// controllers (no service runs: its pipe would be in a folder of the test's
// own), the backend on the stubs; "Native" in QML holds the controllers,
// "NativeKey" a key the client's import reads, "NativeUnavailable" why the
// keyring-backed store cannot be had.
class NativeControllersSetup : public BackendStubsQuickSetup
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        BackendStubsQuickSetup::applicationAvailable();
        // The window's preferences go to the application's settings, in the
        // store's temporary folder.
        QCoreApplication::setOrganizationName(KeyringSettings::kOrganization);
        QCoreApplication::setApplicationName(QStringLiteral("Window Preferences"));
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        corvel::IpcClient::Waits waits;
        waits.serviceMs = 200;
        corvel::IpcClient::setWaits(waits);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        BackendStubsQuickSetup::qmlEngineAvailable(engine);
        m_settings = std::make_unique<KeyringSettings>();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("NativeUnavailable"), m_settings->unavailableReason());
        context->setContextProperty(
            QStringLiteral("NativeKey"),
            corvel::exportVpnKey(records::native(records::importableXrayContainer(QStringLiteral("reality")))));
        if (!m_settings->available()) {
            context->setContextProperty(QStringLiteral("Native"), QVariantMap());
            return;
        }
        m_core = std::make_unique<corvel::CoreController>(nullptr, m_settings->store(), nullptr);
        context->setContextProperty(
            QStringLiteral("Native"),
            QVariantMap{{QStringLiteral("connection"), QVariant::fromValue<QObject *>(m_core->connectionUiController())},
                        {QStringLiteral("servers"), QVariant::fromValue<QObject *>(m_core->serversUiController())},
                        {QStringLiteral("imports"),
                         QVariant::fromValue<QObject *>(m_core->findChild<corvel::ImportUiController *>())}});
    }

    void cleanupTestCase()
    {
        m_core.reset();
        m_settings.reset();
    }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<corvel::CoreController> m_core;
};

int main(int argc, char **argv)
{
    NativeControllersSetup setup;
    const QByteArray sources = sourceFilePath(QStringLiteral("tests/client/ui/account/qml/tst_kyconnectnative.qml")).toUtf8();
    return quick_test_main_with_setup(argc, argv, "kyconnectnative", sources.constData(), &setup);
}

#include "tst_kyconnectnative.moc"
