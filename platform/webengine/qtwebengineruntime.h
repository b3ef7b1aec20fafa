#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/browser/browserruntime.h"

class QWebEnginePage;
class QWebEngineView;

namespace corvel::platform {

// The browser runtime over Qt WebEngine: its version is the Chromium version
// Qt WebEngine carries; a controller is a web view inside a hidden widget
// window; a private controller has an off-the-record profile. Needs a
// QApplication on the calling thread.
class QtWebEngineRuntime : public BrowserRuntime
{
public:
    Result<QString> installedVersion() override;
    Status checkApplicationThread() override;
    std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &title) override;
    Status requestEnvironment(const QString &dataFolder, EnvironmentCompletion done) override;
};

// The widget window behind a host window of this runtime.
class QtHostWindow : public BrowserHostWindow
{
public:
    explicit QtHostWindow(const QString &title);
    ~QtHostWindow() override;
    QWidget *widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};

// A controller of this runtime, for code that drives its page.
class QtBrowserController : public BrowserController
{
public:
    virtual QWebEnginePage *page() const = 0;
    virtual QWebEngineView *view() const = 0;
};

} // namespace corvel::platform
