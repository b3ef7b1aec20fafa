#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "platform/faults/result.h"

class QObject;

namespace corvel::platform {

// What a runtime answers for a call it does not offer.
inline Failure notOffered(std::string_view call)
{
    return Failure::system(call, ENOTSUP);
}

// The top-level window a browser controller lives in.
class BrowserHostWindow
{
public:
    virtual ~BrowserHostWindow() = default;
};

// A window the browser draws into, kept over an item of the client's own
// window (its host item); hidden and empty until placed.
class BrowserChildWindow : public BrowserHostWindow
{
public:
    // In device pixels of the client's window.
    virtual void setGeometry(const QRect &rect) = 0;
    virtual void setVisible(bool visible) = 0;
};

// What the page does, as the view reports it. Every handler runs on the
// browser's thread, from its event loop; a handler may delete the object the
// sink belongs to, never the view while it reports.
class BrowserViewEvents
{
public:
    enum class FocusReason { Next, Previous };
    // An id or flag the runtime could not read is left out.
    struct Navigation
    {
        std::optional<quint64> id;
        QUrl url;
    };

    virtual ~BrowserViewEvents() = default;
    // Answers whether the navigation may go on.
    virtual bool navigationStarting(const Navigation &navigation) = 0;
    // The content of a navigation begins to load; errorPage is true for the
    // runtime's own error page.
    virtual void contentLoading(std::optional<quint64> id, std::optional<bool> errorPage) = 0;
    virtual void domContentLoaded(std::optional<quint64> id) = 0;
    virtual void navigationCompleted(std::optional<quint64> id, std::optional<bool> succeeded) = 0;
    // A subframe navigates; answers whether it may.
    virtual bool frameNavigationStarting(const QUrl &url) = 0;
    // The page asks for a window of its own. The view never opens one: what
    // the sink wants shown, it navigates to itself.
    virtual void newWindowRequested(const QUrl &target) = 0;
    // The page wants another program to open the link; it never is.
    virtual void externalSchemeRequested(const QUrl &url) = 0;
    // The web content hands focus back to the client's window.
    virtual void focusLeft(FocusReason reason) = 0;
    // Escape was pressed inside the web content.
    virtual void escapePressed() = 0;
};

// The page of a controller. Permissions, downloads and certificate errors
// never reach the sink: the view denies, cancels and refuses them itself.
class BrowserView
{
public:
    // The script's result as JSON text, or why it did not run.
    using ScriptCompletion = std::function<void(Result<QString> json)>;

    virtual ~BrowserView() = default;
    // The sink stays the view's until the view goes.
    virtual Status setEvents(BrowserViewEvents *events) = 0;
    virtual Status navigate(const QUrl &url) = 0;
    virtual Status stop() = 0;
    // Runs the script in the page's own world; the completion carries its
    // result as JSON text ("null" for none).
    virtual Status executeScript(const QString &script, ScriptCompletion done) = 0;
    // As executeScript, in a world of the client's own, apart from the
    // page's scripts; it runs while those are switched off.
    virtual Status executeIsolatedScript(const QString &script, ScriptCompletion done) = 0;
    // Only requests the filter lets through go out; the others fail. The
    // filter sees each request's URL and method. Null removes it.
    using RequestFilter = std::function<bool(const QUrl &url, const QByteArray &method)>;
    virtual Status setRequestFilter(RequestFilter allow) = 0;
};

// What a page may do; each switch answers whether it was done.
class BrowserSettings
{
public:
    virtual ~BrowserSettings() = default;
    virtual Status setScriptEnabled(bool enabled) = 0;
    virtual Status setHostObjectsAllowed(bool allowed) = 0;
    virtual Status setWebMessagesEnabled(bool enabled) = 0;
};

// The store of cookies, site storage, cache and service workers a controller uses.
class BrowserProfile
{
public:
    using ClearCompletion = std::function<void(Status)>;

    virtual ~BrowserProfile() = default;
    // Clears what every site stored, service workers included. A failure
    // means the request was refused and the completion never comes;
    // otherwise the completion comes later, through the event loop.
    virtual Status clearSiteData(ClearCompletion done) = 0;
};

// One browser view inside a host window.
class BrowserController
{
public:
    virtual ~BrowserController() = default;
    virtual Status setVisible(bool visible) = 0;
    // Null when the runtime lacks that interface.
    virtual BrowserSettings *settings() = 0;
    virtual BrowserProfile *profile() = 0;
    virtual Status close() = 0;

    // What an embedded, visible controller offers beside the probe's needs.
    // Null when the runtime lacks that interface.
    virtual BrowserView *view() { return nullptr; }
    // Turns off developer tools, context menus, script dialogs, password and
    // form filling and the browser's own shortcuts.
    virtual Status lockDownFeatures() { return notOffered("lockDownFeatures"); }
    // The page's area inside its child window.
    virtual Status setBounds(const QRect &) { return notOffered("setBounds"); }
    virtual Status notifyParentWindowMoved() { return notOffered("notifyParentWindowMoved"); }
    virtual Status moveFocusIntoContent() { return notOffered("moveFocusIntoContent"); }
    virtual Status setBackgroundColor(const QColor &) { return notOffered("setBackgroundColor"); }
};

struct ControllerOptions
{
    // Nothing the controller's pages store outlives the controller.
    bool inPrivate = false;
    // The private profile's name; controllers of one environment with one
    // name share it.
    QString profileName;
};

// A runtime instance bound to one data folder; it makes controllers.
class BrowserEnvironment
{
public:
    using ControllerCompletion = std::function<void(Status, std::unique_ptr<BrowserController>)>;

    virtual ~BrowserEnvironment() = default;
    // Options for a private controller; none when this runtime cannot make one.
    virtual std::optional<ControllerOptions> privateControllerOptions() = 0;
    // A failure means the request was refused and the completion never
    // comes; otherwise it comes later, through the event loop, with a result
    // and, on success, the controller (which a faulty runtime may leave out).
    virtual Status requestController(BrowserHostWindow &parent, const ControllerOptions &options,
                                     ControllerCompletion done) = 0;
};

// The browser runtime installed on the machine. Everything runs on the one
// thread the application runs on; completions are delivered by its
// event loop.
class BrowserRuntime
{
public:
    using EnvironmentCompletion = std::function<void(Status, std::unique_ptr<BrowserEnvironment>)>;

    virtual ~BrowserRuntime() = default;
    // The installed runtime's version text; a failure when none is installed.
    virtual Result<QString> installedVersion() = 0;
    // Whether the calling thread is the application's, the one thread the
    // engine runs on; every other call is made there.
    virtual Status checkApplicationThread() = 0;
    // A hidden 1-by-1 pixel window with the title; null when it cannot be made.
    virtual std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &title) = 0;
    // As for requestController: a refused request, or a completion later.
    virtual Status requestEnvironment(const QString &dataFolder, EnvironmentCompletion done) = 0;

    // What a visible, embedded browser needs beside that.
    struct EmbeddedOptions
    {
        QString dataFolder;
        QString language; // the pages' language, as "de" or "zh-CN"
    };
    // The window the browser draws into, over the host item (a QQuickItem);
    // null when it cannot be made.
    virtual std::unique_ptr<BrowserChildWindow> createChildWindow(QObject *hostItem)
    {
        Q_UNUSED(hostItem);
        return nullptr;
    }
    // As requestEnvironment, with the options. An empty language is refused.
    virtual Status requestEmbeddedEnvironment(const EmbeddedOptions &options, EnvironmentCompletion done)
    {
        Q_UNUSED(options);
        Q_UNUSED(done);
        return notOffered("requestEmbeddedEnvironment");
    }
};

} // namespace corvel::platform
