#pragma once

#include <QApplication>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>
#include <QUrl>

#include <memory>
#include <optional>

#include "client/ui/clientbuild.h"
#include "client/ui/clientcommandline.h"
#include "client/ui/importargument.h"
#include "client/ui/workershutdown.h"

class QClipboard;
class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;
class QWindow;
class SecureQSettings;

namespace corvel {

class ContainerProps;
class CoreController;
class InstanceServer;
class ProtocolProps;
class VpnConnection;

// The client's application object. It owns the settings store, the network
// access manager, the worker thread with the VPN object on it, the QML engine,
// the two QML singletons and the core controller. main calls, in this order:
// readCommandLine, startLocalServer, registerTypes, parseCommands,
// startLoadingWindow, loadFonts, init, run; the destructor is the client's
// shutdown.
class CorvelApplication : public QApplication
{
    Q_OBJECT
public:
    static constexpr int kWindowCornerRadius = 24;
    // At the latest this long after the window is attached, what waits for
    // its first frame starts anyway.
    static constexpr int kAfterFirstFrameLatestMs = 1000;
    static inline const QUrl kMainUrl = QUrl(QStringLiteral("qrc:/ui/qml/main2.qml"));

    CorvelApplication(int &argc, char **argv, const ClientBuild &build);
    ~CorvelApplication() override;

    void startLocalServer();
    void registerTypes();
    // Makes the QML engine and starts compiling the window, and loading the
    // modules it imports, on the engine's loader thread; init finds them
    // ready. Needs the registered types.
    void startLoadingWindow(const QUrl &mainUrl = kMainUrl);
    void loadFonts();
    // Parses the command line once (the parser ends the process itself on
    // an error, help or version) and reads the data of "--import" from its
    // source. Before a running client is asked: the import goes to it.
    void readCommandLine();
    // What "--import" gave, once read; nothing when the option is absent.
    const std::optional<ImportArgument> &importArgument() const { return m_importArgument; }
    // Reads the command line if not yet done and acts on its hidden options
    // and the cleanup; false when start-up ends here (exit code 0).
    bool parseCommands();
    void init(const QUrl &mainUrl = kMainUrl);
    // The event loop; its code is also the code the process leaves with
    // should the worker not stop.
    int run();

    QNetworkAccessManager *networkManager() const { return m_networkManager; }
    QClipboard *getClipboard() const;
    CoreController *coreController() const { return m_coreController.get(); }
    const ClientCommandLine &commandLine() const { return m_commandLine; }

    // The main window: filtered for closes, shaped, shown.
    void attachMainWindow(QQuickWindow *window);
    static bool forceQuitRequested();

    // Tests shorten the worker's waits at quit.
    void setWorkerShutdownWaits(const WorkerShutdown::Waits &waits) { m_workerWaits = waits; }

public slots:
    void forceQuit();

signals:
    // Once, when the window's first frame is shown (or, for a window that
    // starts hidden, once it is loaded): work the first frame does not need
    // starts here.
    void startedAfterFirstFrame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onMainObjectCreated(QObject *object, const QUrl &url);
    void updateWindowMask();
    void detachMainWindow();
    void startAfterFirstFrame(QQuickWindow *window, bool startsHidden);
    [[noreturn]] void leaveWithWorkerBusy();

    const ClientBuild m_build;
    QQmlApplicationEngine *m_engine = nullptr;
    // The window's compilation started early; released once the window loads.
    QQmlComponent *m_windowCompilation = nullptr;
    SecureQSettings *m_settings = nullptr;
    std::unique_ptr<CoreController> m_coreController;
    std::shared_ptr<ContainerProps> m_containerProps;
    std::shared_ptr<ProtocolProps> m_protocolProps;
    ClientCommandLine m_commandLine;
    bool m_commandLineRead = false;
    std::optional<ImportArgument> m_importArgument;
    QSharedPointer<VpnConnection> m_vpnConnection;
    QThread m_workerThread;
    QNetworkAccessManager *m_networkManager = nullptr;
    InstanceServer *m_instanceServer = nullptr;
    // Only its QWindow part is used: the window's own destructor still
    // signals a change of visibility once it is no QQuickWindow any more.
    QPointer<QWindow> m_window;
    QUrl m_mainUrl = kMainUrl;
    bool m_startedAfterFirstFrame = false;
    WorkerShutdown::Waits m_workerWaits;
    int m_exitCode = 0;
};

} // namespace corvel
