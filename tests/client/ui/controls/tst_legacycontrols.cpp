/*
 * Runs the QML tests of the page controls with Qt Quick Test. main() hands over a Setup object,
 * whose applicationAvailable() builds the settings store, repositories, controllers and models,
 * and whose qmlEngineAvailable() then offers them to QML as context properties. Setup owns these
 * objects for the whole run, and the settings live in its temporary folder. StoredLanguage gives
 * the tests a way to change the language in the store without going through the language
 * controller.
 */
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

#include "client/models/containersmodel.h"
#include "client/models/languagemodel.h"
#include "client/ui/controllers/focuscontroller.h"
#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "tests/support/sourcepath.h"

using namespace corvel;

// The stored language of the test's settings store, as the language drawer
// would change it.
class StoredLanguage : public QObject
{
    Q_OBJECT
public:
    // The repository is not owned and has to outlive this object.
    explicit StoredLanguage(SecureAppSettingsRepository *settings) : m_settings(settings) {}

    Q_INVOKABLE void setBurmese(bool burmese)
    {
        m_settings->setAppLanguage(burmese ? QLocale(QLocale::Burmese) : QLocale(QLocale::English));
    }

private:
    SecureAppSettingsRepository *m_settings;
};

// The page interface's controls, components, styles and filters as the
// client registers them, with the real language controller over a settings
// store of the test's own, the real focus controller (its root is pushed by
// the tests) and a containers model of a server with protocols and services
// installed.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    // Qt Quick Test finds this slot by its name and calls it once the application exists. The
    // objects are built here because main() creates Setup before there is an application.
    void applicationAvailable()
    {
        registerWindowTypes(&m_containerProps, &m_protocolProps);
        // setPath() affects only QSettings objects made afterwards, so both calls precede the
        // first store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_settings = std::make_unique<SecureQSettings>("Test Org", "Legacy Controls",
                                                       std::make_shared<MemoryCredentialStore>());
        m_servers = std::make_unique<SecureServersRepository>(m_settings.get());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings.get());
        m_settingsController = std::make_unique<SettingsController>(m_servers.get(), m_appSettings.get());
        m_language = std::make_unique<LanguageUiController>(m_settingsController.get(), &m_languageModel);
        m_storedLanguage = std::make_unique<StoredLanguage>(m_appSettings.get());
        m_focus = std::make_unique<FocusController>(nullptr);

        ContainerConfigs installed;
        for (DockerContainer container : { DockerContainer::Cwg, DockerContainer::OpenVpn, DockerContainer::Cloak,
                                           DockerContainer::Xray, DockerContainer::Dns, DockerContainer::Sftp }) {
            // Nothing but the container type is filled in; the entry in the map is what makes the
            // container count as installed.
            ContainerConfig config;
            config.container = container;
            installed.insert(container, config);
        }
        m_containers.updateModel(installed);
    }

    // Relies on applicationAvailable() having run, since it passes on the objects made there. The
    // import path has to be set before QML files are loaded.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/ui/qml/Modules/"));
        QQmlContext *context = engine->rootContext();
        // A context does not take ownership of the objects given to it, so they stay with Setup,
        // which outlives the engine.
        context->setContextProperty(QStringLiteral("FocusController"), m_focus.get());
        context->setContextProperty(QStringLiteral("LanguageUiController"), m_language.get());
        context->setContextProperty(QStringLiteral("StoredLanguage"), m_storedLanguage.get());
        context->setContextProperty(QStringLiteral("InstalledContainersModel"), &m_containers);
        // Screenshots for review go to the build folder, never compared.
        const QString build = qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath());
        const QString folder = QDir(build).filePath(QStringLiteral("screenshots"));
        // Creates the missing parent folders too, and also succeeds if the folder is left from an
        // earlier run.
        QDir().mkpath(folder);
        context->setContextProperty(QStringLiteral("ScreenshotFolder"), folder);
    }

private:
    // Members are destroyed in reverse order, so the folder declared first goes last, after the
    // settings stored in it, and controllers go before the repositories they point to.
    QTemporaryDir m_dir;
    ContainerProps m_containerProps;
    ProtocolProps m_protocolProps;
    std::unique_ptr<SecureQSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    std::unique_ptr<SettingsController> m_settingsController;
    LanguageModel m_languageModel;
    std::unique_ptr<LanguageUiController> m_language;
    std::unique_ptr<StoredLanguage> m_storedLanguage;
    std::unique_ptr<FocusController> m_focus;
    ContainersModel m_containers;
};

int main(int argc, char **argv)
{
    Setup setup;
    // Kept in a variable because constData() points into it, and the path must stay valid until
    // the run returns.
    const QByteArray sources = sourceFilePath(QStringLiteral("tests/client/ui/controls/qml")).toUtf8();
    return quick_test_main_with_setup(argc, argv, "legacycontrols", sources.constData(), &setup);
}

#include "tst_legacycontrols.moc"
