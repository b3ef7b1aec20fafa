#include "client/ui/clientmain.h"

#include <QIcon>
#include <QImageReader>
#include <QOperatingSystemVersion>
#include <QPixmap>
#include <QSysInfo>
#include <QTimer>

#include <libssh/libssh.h>
#include <openssl/ssl.h>

#include <cstdio>

#include "client/base/clientidentity.h"
#include "client/ui/closerequestfilter.h"
#include "client/ui/corvelapplication.h"
#include "client/ui/importargument.h"
#include "client/ui/migrations.h"
#include "client/ui/privateprobes.h"
#include "client/ui/singleinstance.h"
#include "platform/shell/foregroundpermission.h"
#include "platform/shell/instancelock.h"

namespace corvel {

namespace {

// A later start that was to hand a configuration to the running client and
// could not.
constexpr int kNothingImportedExitCode = 1;

void setIdentity()
{
    QCoreApplication::setApplicationName(client_identity::applicationName);
    QCoreApplication::setOrganizationName(client_identity::organizationName);
    QGuiApplication::setApplicationDisplayName(client_identity::displayName);
    QCoreApplication::setApplicationVersion(client_identity::version);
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

void say(FILE *stream, const QString &text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

// A later start while a client of this user runs: the running one raised its
// window and, when this start had a configuration to import, answered
// whether it imported it. The exit code is 0 only when all that was asked
// was done.
int finishLaterStart(CorvelApplication &application, const InstanceContact &contact,
                     const std::optional<ImportArgument> &import)
{
    using Outcome = InstanceContact::Outcome;
    const QString name = client_identity::applicationName;
    switch (contact.outcome) {
    case Outcome::NoInstance:
    case Outcome::Raised:
        break;
    case Outcome::Imported:
        say(stdout, QStringLiteral("%1 is already running; it imported the configuration.").arg(name));
        return 0;
    case Outcome::NotImported:
        say(stderr, QStringLiteral("%1 is already running and did not import the configuration: %2 (error %3). "
                                   "Nothing was imported.")
                        .arg(name, errorString(contact.error))
                        .arg(int(contact.error)));
        return kNothingImportedExitCode;
    case Outcome::NoAnswer:
        say(stderr, import ? QStringLiteral("%1 is already running but did not answer in time. Nothing was imported.").arg(name)
                           : QStringLiteral("%1 is already running but did not answer in time.").arg(name));
        return kNothingImportedExitCode;
    }
    if (import) {
        const QString reason = import->error.isEmpty() ? QStringLiteral("the value is empty") : import->error;
        say(stderr, QStringLiteral("%1 is already running. Nothing was imported: %2.").arg(name, reason));
        return kNothingImportedExitCode;
    }
    // Time for the running client to come forward before this one ends.
    QTimer::singleShot(1000, &application, &QCoreApplication::quit);
    return application.run();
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

    // The checkout's browser plugin, loaded later, draws with a shared context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CorvelApplication application(argc, argv, build);
    installCloseRequestFilter();
    ssh_init();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { ssh_finalize(); });

    // Read before the running client is asked: a configuration to import
    // goes to that one.
    application.readCommandLine();
    const std::optional<ImportArgument> &import = application.importArgument();
    const bool importReadable = import && import->error.isEmpty() && !import->data.isEmpty();
    // Held while this client runs: no second client of the user starts
    // beside it, however close the two starts come.
    platform::InstanceLock instanceLock(instanceLockPath());
    const InstanceContact contact = contactOrClaimInstance(
        instanceLock, instanceServerPath(), importReadable ? std::optional<QString>(import->data) : std::nullopt);
    if (contact.outcome != InstanceContact::Outcome::NoInstance)
        return finishLaterStart(application, contact, import);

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
    // The TLS library is not seen in the first frame.
    QObject::connect(&application, &CorvelApplication::startedAfterFirstFrame, &application, [] { warmUpTls(); });
    application.init();

    qInfo("Started %s version %s %s", qPrintable(client_identity::applicationName),
          qPrintable(client_identity::version), "");
    qInfo("%s (%s)", qPrintable(QSysInfo::prettyProductName()), qPrintable(QSysInfo::currentCpuArchitecture()));
    return application.run();
}

} // namespace corvel
