/*
 * Finds out whether the browser runtime is fit for the checkout window, first by its version and
 * then, on request, by a trial start. The trial is a chain of asynchronous steps, from environment
 * to private controller to cleared site data, in which each completion handler starts the next
 * step. The handlers share one Probe, and finish() records the stage and the outcome that end the
 * event loop in initialize(). A handler that comes after that sees done and changes nothing.
 */
#include "tools/installer/checkoutprobe.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "common/checkout/checkoutfailurecode.h"
#include "platform/browser/browserversion.h"
#include "platform/system/processelevation.h"
#include "tools/installer/messagepump.h"

namespace corvel::installer {

using namespace platform;

namespace {

const QByteArray kInitializeOption = QByteArrayLiteral("--initialize");

// The initialisation's progress, shared with the completion handlers.
struct Probe
{
    bool done = false;
    Status outcome;
    QByteArray stage = QByteArrayLiteral("environment");
    // Kept here because the handlers that receive them return while the trial goes on;
    // initialize() releases them in a fixed order.
    std::unique_ptr<BrowserEnvironment> environment;
    std::unique_ptr<BrowserController> controller;

    void finish(const char *reached, Status result)
    {
        stage = reached;
        outcome = std::move(result);
        done = true;
    }
};

// A completion that reports success but leaves out what it was to make.
Failure madeNothing(std::string_view call)
{
    return Failure::system(call, EFAULT);
}

// A folder of a unique name in the temporary folder, open to this user only.
QString makePrivateDataFolder(const QString &temporaryFolder)
{
    // No temporary folder must not mean the current one.
    if (temporaryFolder.isEmpty() || QDir::isRelativePath(temporaryFolder))
        return {};
    // mkdtemp() replaces the six X in place and creates the folder with mode 0700. The pattern
    // must therefore be writable bytes in the file system's encoding, and afterwards it holds the
    // real name.
    QByteArray pattern = QFile::encodeName(QDir(temporaryFolder).absoluteFilePath(QStringLiteral("KYPXXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

const char *boolean(bool value)
{
    return value ? "true" : "false";
}

// The steps after the controller exists: hidden, no script, no bridge to the
// host, and the profile's site data cleared.
// What the controller's switches answer is not part of the report: the probe
// navigates nowhere and closes the controller when it has its answer.
void onController(const std::shared_ptr<Probe> &probe, Status result, std::unique_ptr<BrowserController> controller)
{
    // A controller that arrives after the outcome is set is destroyed on return, since nothing
    // takes it over.
    if (probe->done)
        return;
    if (!result || !controller) {
        // A success without a controller is turned into a failure, or the report would claim an
        // initialisation that never happened.
        probe->finish("controller", result ? Status(madeNothing("controller")) : std::move(result));
        return;
    }
    // Stored before the next steps, because the clearing answers later and the controller has to
    // outlive this call.
    probe->controller = std::move(controller);
    (void)probe->controller->setVisible(false);
    BrowserSettings *settings = probe->controller->settings();
    BrowserProfile *profile = settings ? probe->controller->profile() : nullptr;
    if (!settings || !profile) {
        probe->finish("required-interface", notOffered(settings ? "profile" : "settings"));
        return;
    }
    (void)settings->setScriptEnabled(false);
    (void)settings->setHostObjectsAllowed(false);
    (void)settings->setWebMessagesEnabled(false);
    // This is the only way to a successful outcome: the status of the clearing itself becomes the
    // result. The handler holds its own reference to the probe, so it can run even after
    // initialize() has returned.
    Status clear = profile->clearSiteData([probe](Status cleared) {
        if (!probe->done)
            probe->finish("private-controller", std::move(cleared));
    });
    if (!clear)
        probe->finish("private-profile-clear", std::move(clear));
}

void onEnvironment(const std::shared_ptr<Probe> &probe, BrowserHostWindow &window, Status result,
                   std::unique_ptr<BrowserEnvironment> environment)
{
    // This has to come before any use of the window, which initialize() destroys before it
    // returns.
    if (probe->done)
        return;
    if (!result || !environment) {
        probe->finish("environment", result ? Status(madeNothing("environment")) : std::move(result));
        return;
    }
    probe->environment = std::move(environment);
    const std::optional<ControllerOptions> options = probe->environment->privateControllerOptions();
    // Options that are missing or not marked private end the trial, so no controller is requested
    // without private mode.
    if (!options || !options->inPrivate) {
        probe->finish("private-options", notOffered("privateControllerOptions"));
        return;
    }
    Status request = probe->environment->requestController(
        window, *options, [probe](Status made, std::unique_ptr<BrowserController> controller) {
            onController(probe, std::move(made), std::move(controller));
        });
    if (!request)
        probe->finish("controller-request", std::move(request));
}

} // namespace

// The folder and the elevation are read once, here, and hold until a setter replaces them. An
// elevation that cannot be determined counts as false.
CheckoutProbe::CheckoutProbe(BrowserRuntime &runtime, MessagePump &pump, QIODevice &output)
    : m_runtime(runtime), m_pump(pump), m_output(output), m_temporaryFolder(QDir::tempPath()),
      m_elevated(currentProcessIsElevated().value_or(false))
{
}

bool CheckoutProbe::acceptsArguments(const QList<QByteArray> &arguments)
{
    return arguments.isEmpty() || (arguments.size() == 1 && arguments.first() == kInitializeOption);
}

int CheckoutProbe::run(const QList<QByteArray> &arguments)
{
    // Refused before the runtime is asked for anything, and without a line of output.
    if (!acceptsArguments(arguments))
        return checkout_probe::wrongArguments;
    const bool compatible = runtimeIsCompatible();
    if (arguments.isEmpty()) {
        writeLine(QByteArrayLiteral("{\"compatible\":") + boolean(compatible)
                  + ",\"accountActions\":false,\"externalBrowserOpened\":false}");
        return compatible ? checkout_probe::compatible : checkout_probe::runtimeUnusable;
    }
    // An unfit runtime ends the run before a folder or a window is made.
    if (!compatible) {
        writeLine(QByteArrayLiteral(R"({"initialized":false,"stage":"runtime","accountActions":false})"));
        return checkout_probe::runtimeUnusable;
    }
    return initialize();
}

bool CheckoutProbe::runtimeIsCompatible()
{
    const Result<QString> version = m_runtime.installedVersion();
    if (!version || version->isEmpty())
        return false;
    const std::optional<int> order = compareBrowserVersions(*version, QString::fromLatin1(checkout_probe::minimumVersion));
    return order && *order >= 0;
}

int CheckoutProbe::initialize()
{
    // Up to the window, a failure gives an exit code alone; after it, the JSON line is written
    // whatever the outcome.
    if (!m_runtime.checkApplicationThread())
        return checkout_probe::wrongThread;
    // The folder is left behind: the runtime may still hold files in it for
    // a moment after the controller is gone.
    const QString dataFolder = makePrivateDataFolder(m_temporaryFolder);
    if (dataFolder.isEmpty())
        return checkout_probe::dataFolderFailed;
    std::unique_ptr<BrowserHostWindow> window = m_runtime.createHiddenWindow(QLatin1String(checkout_probe::windowTitle));
    if (!window)
        return checkout_probe::windowFailed;

    // Shared with the handlers, so that one the runtime calls after a timeout still finds its
    // probe alive.
    const auto probe = std::make_shared<Probe>();
    BrowserHostWindow &host = *window;
    Status request = m_runtime.requestEnvironment(
        dataFolder, [probe, &host](Status result, std::unique_ptr<BrowserEnvironment> environment) {
            onEnvironment(probe, host, std::move(result), std::move(environment));
        });
    if (!request)
        probe->finish("environment-request", std::move(request));

    const qint64 started = m_pump.now();
    while (!probe->done) {
        m_pump.waitAndDispatch(int(m_timing.pumpWait.count()));
        // Checked after each wait, so with the defaults of 44999 and 100 ms the trial gives up
        // after about 45.1 s, or later if a handler runs long. The second look at done lets an
        // outcome that arrived during the wait win over the timeout.
        if (!probe->done && m_pump.now() - started > m_timing.limit.count())
            probe->finish("timeout", Failure::system("initialization", ETIMEDOUT));
    }

    // The installer reads the outcome as a number of its own ("hresult").
    writeLine(QByteArrayLiteral("{\"initialized\":") + boolean(probe->outcome.ok()) + ",\"stage\":\""
              + probe->stage + "\",\"hresult\":\"" + checkout_failure_code::of(probe->outcome)
              + "\",\"elevated\":" + boolean(m_elevated)
              + ",\"navigationPerformed\":false,\"accountActions\":false,\"externalBrowserOpened\":false}");

    // Taken down explicitly, the controller first, then the environment, then the window they were
    // given. Leaving it to the probe's destructor would not do, since a handler still held
    // elsewhere can keep the probe alive.
    if (probe->controller)
        (void)probe->controller->close();
    probe->controller.reset();
    probe->environment.reset();
    window.reset();
    return probe->outcome ? checkout_probe::compatible : checkout_probe::initializationFailed;
}

void CheckoutProbe::writeLine(const QByteArray &line)
{
    m_output.write(line + '\n');
}

} // namespace corvel::installer
