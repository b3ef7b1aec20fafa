#include "client/ui/corvelapplication.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QResource>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <cstdlib>

#include "client/base/clientidentity.h"
#include "client/connection/vpnconnection.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/corecontroller.h"
#include "client/ui/fontfallback.h"
#include "client/ui/pagecontroller.h"
#include "client/ui/singleinstance.h"
#include "client/ui/windowcontext.h"
#include "client/ui/windowregion.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/logging/logger.h"
#include "common/logging/logsink.h"
#include "common/settings/secureqsettings.h"
#include "platform/credentials/keyringcredentialvault.h"
#include "resources/resourceroots.h"

namespace corvel {

namespace {
std::atomic<bool> g_forceQuit = false;
}

CorvelApplication::CorvelApplication(int &argc, char **argv, const ClientBuild &build)
    : QApplication(argc, argv), m_build(build), m_commandLine(build)
{
    setDesktopFileName(client_identity::desktopFileName);
    setQuitOnLastWindowClosed(false);
    m_settings = new SecureQSettings(client_identity::organizationName, client_identity::applicationName, this, true);
    m_networkManager = new QNetworkAccessManager(this);
}

CorvelApplication::~CorvelApplication()
{
    if (WorkerShutdown(m_workerWaits).stop(m_workerThread, m_vpnConnection.data())
        == WorkerShutdown::Outcome::StillBusy)
        leaveWithWorkerBusy();
    detachMainWindow();
    delete m_windowCompilation;
    delete m_engine;
    m_engine = nullptr;
    m_vpnConnection.reset();
    m_coreController.reset();
}

// The worker may be inside the settings store or the VPN object: nothing it
// can touch is destroyed. Every store write reached its file when it was
// answered; the window's own preferences are synced here.
void CorvelApplication::leaveWithWorkerBusy()
{
    QSettings().sync();
    LogSink::instance().flush();
    std::_Exit(m_exitCode);
}

void CorvelApplication::startLocalServer()
{
    m_instanceServer = new InstanceServer(this);
    connect(m_instanceServer, &InstanceServer::anotherStartContacted, this, [this] {
        // A start during the cleanup's short loop finds no window to raise.
        if (!m_coreController)
            return;
        qDebug("Another start of the client raises the main window");
        emit m_coreController->pageController()->raiseMainWindow();
    });
    // A configuration given to a later start is imported here, as if given
    // at this one's start.
    m_instanceServer->setImportHandler([this](const QString &text) {
        return m_coreController ? m_coreController->importConfigFromData(text) : ErrorCode::InternalError;
    });
    if (!m_instanceServer->listen())
        qWarning("The single-instance server could not listen");
}

void CorvelApplication::registerTypes()
{
    m_containerProps = std::make_shared<ContainerProps>();
    m_protocolProps = std::make_shared<ProtocolProps>();
    registerWindowTypes(m_containerProps.get(), m_protocolProps.get());
}

void CorvelApplication::startLoadingWindow(const QUrl &mainUrl)
{
    if (m_engine)
        return;
    m_mainUrl = mainUrl;
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    m_engine = new QQmlApplicationEngine;
    m_engine->addImportPath(QStringLiteral("qrc:/ui/qml/Modules/"));
    // Compiling needs no controller: it runs beside the rest of start-up.
    m_windowCompilation = new QQmlComponent(m_engine, mainUrl, QQmlComponent::Asynchronous);
}

// The fonts are stored unpacked in the program: handed over in place, only
// the parts the font database reads are touched, and nothing is copied.
void CorvelApplication::loadFonts()
{
    FontFallback::install();
    QDirIterator fonts(resource_roots::fonts, QDir::Files);
    while (fonts.hasNext()) {
        const QResource font(fonts.next());
        if (font.compressionAlgorithm() == QResource::NoCompression)
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), font.size()));
        else
            QFontDatabase::addApplicationFont(font.fileName());
    }
}

void CorvelApplication::readCommandLine()
{
    if (m_commandLineRead)
        return;
    m_commandLineRead = true;
    m_commandLine.addOptions();
    m_commandLine.process(arguments());
    if (m_commandLine.importRequested())
        m_importArgument = m_commandLine.importArgument();
}

bool CorvelApplication::parseCommands()
{
    readCommandLine();
    if (!m_commandLine.applyHiddenOptions())
        return false;
    if (m_commandLine.cleanup()) {
        Logger::cleanUp();
        QTimer::singleShot(100, this, &QCoreApplication::quit);
        exec();
        return false;
    }
    return true;
}

void CorvelApplication::init(const QUrl &mainUrl)
{
    startLoadingWindow(mainUrl);
    m_mainUrl = mainUrl;
    QQuickWindow::setDefaultAlphaBuffer(true);
    connect(m_engine, &QQmlApplicationEngine::objectCreated, this, &CorvelApplication::onMainObjectCreated,
            Qt::QueuedConnection);
    setWindowRootProperties(m_engine->rootContext(), arguments(), m_build);

    m_vpnConnection.reset(new VpnConnection(nullptr, nullptr));
    m_vpnConnection->moveToThread(&m_workerThread);
    m_workerThread.start(QThread::InheritPriority);

    m_coreController = std::make_unique<CoreController>(m_vpnConnection, m_settings, m_engine);
    // A block the kill switch kept through a lost client or service is said
    // from the first frame on, and the service's death and return followed.
    QMetaObject::invokeMethod(m_vpnConnection.data(), &VpnConnection::followService, Qt::QueuedConnection);
    ConnectionUiController *connection = m_coreController->connectionUiController();
    connection->setNetworkAccessManager(m_networkManager);
    connection->setNineNodeRecorderEnabled(m_commandLine.nineNodeMatrix());

    if (m_importArgument && !m_importArgument->error.isEmpty())
        qWarning("Nothing imported from the command line: %s", qPrintable(m_importArgument->error));
    if (m_importArgument && !m_importArgument->data.isEmpty())
        m_coreController->importConfigFromData(m_importArgument->data);

    qDebug("Loading the main window");
    m_engine->load(m_mainUrl);
    delete m_windowCompilation;
    m_windowCompilation = nullptr;
    m_coreController->setQmlRoot();

    PageController *pages = m_coreController->pageController();
    if (m_commandLine.autostart())
        pages->showOnStartup();
    else
        emit pages->raiseMainWindow();

    // The window reads the account's keyring entries once it has shown its
    // first frame; the keyring sets itself up beside that frame.
    KeyringCredentialVault::prepareProduct();

    if (const std::optional<int> index = m_commandLine.connectIndex()) {
        QTimer::singleShot(0, this, [this, server = *index] { m_coreController->connectToServerByIndex(server); });
    }
}

int CorvelApplication::run()
{
    m_exitCode = exec();
    return m_exitCode;
}

QClipboard *CorvelApplication::getClipboard() const
{
    return clipboard();
}

void CorvelApplication::onMainObjectCreated(QObject *object, const QUrl &url)
{
    if (!object && url == m_mainUrl) {
        qCritical("The main window could not be created");
        exit(-1);
        return;
    }
    if (auto *window = qobject_cast<QQuickWindow *>(object))
        attachMainWindow(window);
}

void CorvelApplication::attachMainWindow(QQuickWindow *window)
{
    window->installEventFilter(this);
    m_window = window;
    connect(window, &QWindow::widthChanged, this, &CorvelApplication::updateWindowMask);
    connect(window, &QWindow::heightChanged, this, &CorvelApplication::updateWindowMask);
    connect(window, &QWindow::visibilityChanged, this, &CorvelApplication::updateWindowMask);
    connect(window, &QWindow::screenChanged, this, &CorvelApplication::updateWindowMask);
    updateWindowMask();
    const bool startsHidden = m_coreController && m_coreController->pageController()->shouldStartMinimized();
    if (!startsHidden)
        window->show();
    qDebug("The main window is shown");
    startAfterFirstFrame(window, startsHidden);
}

// What the first frame does not need waits for it; a window that starts
// hidden shows no frame, so then the next turn of the event loop runs it.
void CorvelApplication::startAfterFirstFrame(QQuickWindow *window, bool startsHidden)
{
    const auto start = [this] {
        if (m_startedAfterFirstFrame)
            return;
        m_startedAfterFirstFrame = true;
        if (m_coreController)
            m_coreController->startAfterFirstFrame();
        emit startedAfterFirstFrame();
    };
    if (startsHidden) {
        QTimer::singleShot(0, this, start);
        return;
    }
    connect(
        window, &QQuickWindow::frameSwapped, this, [this, start] { QTimer::singleShot(0, this, start); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // A frame swapped before this connection: the work still starts.
    QTimer::singleShot(kAfterFirstFrameLatestMs, this, start);
}

void CorvelApplication::detachMainWindow()
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = nullptr;
}

void CorvelApplication::updateWindowMask()
{
    // A window being destroyed is no QQuickWindow any more and needs no mask.
    if (!qobject_cast<QQuickWindow *>(m_window.data()))
        return;
    const QWindow::Visibility visibility = m_window->visibility();
    if (visibility == QWindow::Maximized || visibility == QWindow::FullScreen)
        m_window->setMask(QRegion());
    else
        m_window->setMask(roundedWindowRegion(m_window->size(), kWindowCornerRadius));
}

bool CorvelApplication::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && g_forceQuit) {
        quit();
        return true;
    }
    return QApplication::eventFilter(watched, event);
}

bool CorvelApplication::forceQuitRequested()
{
    return g_forceQuit;
}

void CorvelApplication::forceQuit()
{
    g_forceQuit = true;
    QCoreApplication::quit();
}

} // namespace corvel
