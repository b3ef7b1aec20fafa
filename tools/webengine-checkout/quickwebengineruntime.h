#pragma once

#include <QPointer>
#include <QQmlEngine>

#include "platform/browser/browserruntime.h"

namespace corvel::platform {

// The checkout's browser over Qt WebEngine: the child window is an item over
// the host item, the controller a web view item inside it with an
// off-the-record profile over the private folder. Needs a QGuiApplication
// made with Qt::AA_ShareOpenGLContexts, on the calling thread.
class QuickWebEngineRuntime : public BrowserRuntime
{
public:
    QuickWebEngineRuntime();
    ~QuickWebEngineRuntime() override;

    Result<QString> installedVersion() override;
    Status checkApplicationThread() override;
    // The probe's hidden window is the widget runtime's; none here.
    std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &title) override;
    Status requestEnvironment(const QString &dataFolder, EnvironmentCompletion done) override;
    std::unique_ptr<BrowserChildWindow> createChildWindow(QObject *hostItem) override;
    Status requestEmbeddedEnvironment(const EmbeddedOptions &options, EnvironmentCompletion done) override;

private:
    QQmlEngine *ownEngine();

    // Receives the delayed completions; they die with the runtime.
    std::unique_ptr<QObject> m_deliveries;
    QPointer<QQmlEngine> m_engine;
};

} // namespace corvel::platform
