#include "tools/installer/checkoutprobe.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <cstdlib>
#include <memory>

#include "platform/browser/browserversion.h"
#include "platform/faults/systemerrors.h"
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
    HResult hresult = hresult::Pending;
    QByteArray stage = QByteArrayLiteral("environment");
    std::unique_ptr<BrowserEnvironment> environment;
    std::unique_ptr<BrowserController> controller;

    void finish(const char *reached, HResult result)
    {
        stage = reached;
        hresult = result;
        done = true;
    }
};

// A folder of a unique name in the temporary folder, open to this user only.
QString makePrivateDataFolder(const QString &temporaryFolder)
{
    // No temporary folder must not mean the current one.
    if (temporaryFolder.isEmpty() || QDir::isRelativePath(temporaryFolder))
        return {};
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
void onController(const std::shared_ptr<Probe> &probe, HResult result, std::unique_ptr<BrowserController> controller)
{
    if (probe->done)
        return;
    if (hresult::failed(result) || !controller) {
        probe->finish("controller", hresult::failed(result) ? result : hresult::InvalidPointer);
        return;
    }
    probe->controller = std::move(controller);
    probe->controller->setVisible(false);
    BrowserSettings *settings = probe->controller->settings();
    BrowserProfile *profile = settings ? probe->controller->profile() : nullptr;
    if (!settings || !profile) {
        probe->finish("required-interface", hresult::NoInterface);
        return;
    }
    settings->setScriptEnabled(false);
    settings->setHostObjectsAllowed(false);
    settings->setWebMessagesEnabled(false);
    const HResult clear = profile->clearSiteData([probe](HResult cleared) {
        if (!probe->done)
            probe->finish("private-controller", cleared);
    });
    if (hresult::failed(clear))
        probe->finish("private-profile-clear", clear);
}

void onEnvironment(const std::shared_ptr<Probe> &probe, BrowserHostWindow &window, HResult result,
                   std::unique_ptr<BrowserEnvironment> environment)
{
    if (probe->done)
        return;
    if (hresult::failed(result) || !environment) {
        probe->finish("environment", hresult::failed(result) ? result : hresult::InvalidPointer);
        return;
    }
    probe->environment = std::move(environment);
    const std::optional<ControllerOptions> options = probe->environment->privateControllerOptions();
    if (!options || !options->inPrivate) {
        probe->finish("private-options", hresult::NoInterface);
        return;
    }
    const HResult request = probe->environment->requestController(
        window, *options, [probe](HResult made, std::unique_ptr<BrowserController> controller) {
            onController(probe, made, std::move(controller));
        });
    if (hresult::failed(request))
        probe->finish("controller-request", request);
}

} // namespace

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
    if (!acceptsArguments(arguments))
        return checkout_probe::wrongArguments;
    const bool compatible = runtimeIsCompatible();
    if (arguments.isEmpty()) {
        writeLine(QByteArrayLiteral("{\"compatible\":") + boolean(compatible)
                  + ",\"accountActions\":false,\"externalBrowserOpened\":false}");
        return compatible ? checkout_probe::compatible : checkout_probe::runtimeUnusable;
    }
    if (!compatible) {
        writeLine(QByteArrayLiteral(R"({"initialized":false,"stage":"runtime","accountActions":false})"));
        return checkout_probe::runtimeUnusable;
    }
    return initialize();
}

bool CheckoutProbe::runtimeIsCompatible()
{
    QString version;
    if (hresult::failed(m_runtime.installedVersion(version)) || version.isEmpty())
        return false;
    const std::optional<int> order = compareBrowserVersions(version, QString::fromLatin1(checkout_probe::minimumVersion));
    return order && *order >= 0;
}

int CheckoutProbe::initialize()
{
    if (hresult::failed(m_runtime.initializeApartment()))
        return checkout_probe::apartmentFailed;
    // The folder is left behind: the runtime may still hold files in it for
    // a moment after the controller is gone.
    const QString dataFolder = makePrivateDataFolder(m_temporaryFolder);
    if (dataFolder.isEmpty()) {
        m_runtime.releaseApartment();
        return checkout_probe::dataFolderFailed;
    }
    std::unique_ptr<BrowserHostWindow> window = m_runtime.createHiddenWindow(QLatin1String(checkout_probe::windowTitle));
    if (!window) {
        m_runtime.releaseApartment();
        return checkout_probe::windowFailed;
    }

    const auto probe = std::make_shared<Probe>();
    BrowserHostWindow &host = *window;
    const HResult request = m_runtime.requestEnvironment(
        dataFolder, [probe, &host](HResult result, std::unique_ptr<BrowserEnvironment> environment) {
            onEnvironment(probe, host, result, std::move(environment));
        });
    if (hresult::failed(request))
        probe->finish("environment-request", request);

    const qint64 started = m_pump.now();
    while (!probe->done) {
        m_pump.waitAndDispatch(int(m_timing.pumpWait.count()));
        if (!probe->done && m_pump.now() - started > m_timing.limit.count())
            probe->finish("timeout", hresult::fromSystemError(system_error::Timeout));
    }

    writeLine(QByteArrayLiteral("{\"initialized\":") + boolean(!hresult::failed(probe->hresult)) + ",\"stage\":\""
              + probe->stage + "\",\"hresult\":\"" + QByteArray::fromStdString(hresult::hex(probe->hresult))
              + "\",\"elevated\":" + boolean(m_elevated)
              + ",\"navigationPerformed\":false,\"accountActions\":false,\"externalBrowserOpened\":false}");

    if (probe->controller)
        probe->controller->close();
    probe->controller.reset();
    probe->environment.reset();
    window.reset();
    m_runtime.releaseApartment();
    return hresult::failed(probe->hresult) ? checkout_probe::initializationFailed : checkout_probe::compatible;
}

void CheckoutProbe::writeLine(const QByteArray &line)
{
    m_output.write(line + '\n');
}

} // namespace corvel::installer
