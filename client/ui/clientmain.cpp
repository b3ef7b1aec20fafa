#include "client/ui/clientmain.h"

#include <QIcon>
#include <QImageReader>
#include <QOperatingSystemVersion>
#include <QPixmap>
#include <QSysInfo>
#include <QTimer>

#include <libssh/libssh.h>
#include <openssl/ssl.h>

#include "client/base/clientidentity.h"
#include "client/ui/corvelapplication.h"
#include "client/ui/migrations.h"
#include "client/ui/privateprobes.h"
#include "client/ui/singleinstance.h"
#include "client/ui/windowsclosefilter.h"
#include "platform/shell/applicationid.h"
#include "platform/shell/foregroundpermission.h"
#include "platform/shell/registrysettings.h"

namespace corvel {

namespace {

void setIdentity()
{
    QCoreApplication::setApplicationName(client_identity::applicationName);
    QCoreApplication::setOrganizationName(client_identity::organizationName);
    QGuiApplication::setApplicationDisplayName(client_identity::displayName);
    QCoreApplication::setApplicationVersion(client_identity::version);
}

// The desktop entry that groups the client's windows under its name and icon.
// Written only when it differs, so a usual start does not wait on the disk.
// A failed write changes nothing else.
void writeApplicationIdEntry()
{
    const std::unique_ptr<QSettings> entry = platform::openRegistrySettings(client_identity::applicationUserModelIdKey);
    if (!entry)
        return;
    const QString iconUri = QCoreApplication::applicationDirPath() + QStringLiteral("/ky-product.ico");
    if (entry->value(QStringLiteral("DisplayName")) == client_identity::displayName
        && entry->value(QStringLiteral("IconUri")) == iconUri)
        return;
    entry->setValue(QStringLiteral("DisplayName"), client_identity::displayName);
    entry->setValue(QStringLiteral("IconUri"), iconUri);
    entry->sync();
}

// The icon is a PNG and is read as one: left to find the format itself, the
// reader first loads every image plugin to ask whether one reads PNG better.
QIcon productIcon()
{
    QImageReader reader(QStringLiteral(":/images/app/icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// The TLS library sets itself up on first use; doing it now keeps that cost
// out of the first connection.
void warmUpTls()
{
    SSL_CTX_free(SSL_CTX_new(TLS_method()));
}

} // namespace

int runClient(int argc, char **argv, const ClientBuild &build)
{
    if (const std::optional<int> probeExitCode = runPrivateProbe(argc, argv, build))
        return *probeExitCode;

    // Every settings object and data folder of the process, from here on, is the client's.
    setIdentity();

    Migrations migrations(client_identity::migrationVersion);
    migrations.doMigrations();
    platform::allowAnyProcessToSetForeground();
    platform::setCurrentProcessApplicationId(client_identity::applicationUserModelId);

    // The checkout's browser plugin, loaded later, draws with a shared context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CorvelApplication application(argc, argv, build);
    installWindowsCloseFilter();
    ssh_init();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { ssh_finalize(); });

    if (isAnotherInstanceRunning()) {
        QTimer::singleShot(1000, &application, &QCoreApplication::quit);
        return application.run();
    }

    application.startLocalServer();
    application.registerTypes();
    setIdentity();
    // The parser ends the process itself on --version or an unknown option,
    // which must not happen while the window compiles on the loader thread.
    if (!application.parseCommands())
        return 0;
    application.startLoadingWindow();
    // Set while the window compiles, before it exists.
    application.setWindowIcon(productIcon());
    application.loadFonts();
    // Neither the desktop entry nor the TLS library is seen in the first frame.
    QObject::connect(&application, &CorvelApplication::startedAfterFirstFrame, &application, [] {
        writeApplicationIdEntry();
        warmUpTls();
    });
    application.init();

    qInfo("Started %s version %s %s", qPrintable(client_identity::applicationName),
          qPrintable(client_identity::version), "");
    qInfo("%s (%s)", qPrintable(QSysInfo::prettyProductName()), qPrintable(QSysInfo::currentCpuArchitecture()));
    return application.run();
}

} // namespace corvel
