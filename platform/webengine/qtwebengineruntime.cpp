/*
 * Drives Qt WebEngine behind the browser interfaces. An environment is handed over through the
 * event loop; it builds a controller (profile, view and page) inside a host window's widget, keeps
 * it pending while the blank page loads, then passes its ownership to the caller's completion. A
 * failure returned directly means the completion will not run; a success only means that the work
 * has begun. The settings and profile accessors refer to objects the controller owns, so they must
 * not outlive it.
 */
#include "platform/webengine/qtwebengineruntime.h"

#include <QApplication>
#include <QDir>
#include <QNetworkCookie>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cerrno>

#include "platform/browser/enginestart.h"


namespace corvel::platform {

namespace {

const QUrl kBlankPage(QStringLiteral("about:blank"));
// Cookie operations run in order; once this cookie's own removal is
// reported, every cookie of the profile is gone.
const QUrl kClearBarrierUrl(QStringLiteral("https://ky-clear-barrier.invalid/"));
const QByteArray kClearBarrierName = QByteArrayLiteral("ky-clear-barrier");

bool onApplicationThread()
{
    // The cast gives null without an application and also for one that is no QApplication; the &&
    // then stops before the instance's thread is read.
    return qobject_cast<QApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void later(QObject *context, std::function<void()> call)
{
    // Queued even when called on the context's own thread, so the caller returns before the call
    // runs.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

class Settings : public BrowserSettings
{
public:
    explicit Settings(QWebEnginePage &page) : m_page(page) {}

    Status setScriptEnabled(bool enabled) override
    {
        m_page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
        return {};
    }
    // Host objects and web messages both reach the page through a web
    // channel; a page without one has neither.
    Status setHostObjectsAllowed(bool allowed) override { return allowChannel(allowed); }
    Status setWebMessagesEnabled(bool enabled) override { return allowChannel(enabled); }

private:
    Status allowChannel(bool allowed)
    {
        // Allowing is refused and leaves the page as it was. Since both switches share the one
        // channel, disallowing either takes it from both.
        if (allowed)
            return notOffered("QWebEnginePage::setWebChannel");
        m_page.setWebChannel(nullptr);
        return {};
    }
    QWebEnginePage &m_page;
};

class Profile : public BrowserProfile
{
public:
    explicit Profile(QWebEngineProfile &profile) : m_profile(profile) {}

    // Returns at once; done follows later through a chain: the barrier cookie is set, cookieAdded
    // deletes it, and its cookieRemoved calls done.
    Status clearSiteData(ClearCompletion done) override
    {
        QWebEngineCookieStore *cookies = m_profile.cookieStore();
        // Context of both connections and a child of the profile: if the profile goes first, the
        // handlers go too and done is not called.
        auto *watch = new QObject(&m_profile);
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, watch, [cookies](const QNetworkCookie &cookie) {
            if (cookie.name() == kClearBarrierName)
                cookies->deleteCookie(cookie, kClearBarrierUrl);
        });
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, watch,
                         [watch, done = std::move(done)](const QNetworkCookie &cookie) {
                             // The cookies removed by deleteAllCookies are reported here as well,
                             // so only the barrier's name counts.
                             if (cookie.name() != kClearBarrierName)
                                 return;
                             // Ends both connections, but only later, as one of them is still
                             // being handled.
                             watch->deleteLater();
                             done(Status());
                         });
        cookies->deleteAllCookies();
        m_profile.clearHttpCache();
        m_profile.clearAllVisitedLinks();
        QNetworkCookie barrier(kClearBarrierName, QByteArrayLiteral("1"));
        barrier.setDomain(kClearBarrierUrl.host());
        barrier.setPath(QStringLiteral("/"));
        // Set after deleteAllCookies, so that its removal stands behind theirs in the order.
        cookies->setCookie(barrier, kClearBarrierUrl);
        return {};
    }

private:
    QWebEngineProfile &m_profile;
};

class Controller : public QtBrowserController
{
public:
    Controller(std::unique_ptr<QWebEngineProfile> profile, QWidget &parent)
        : m_profile(std::move(profile)), m_view(new QWebEngineView(&parent)),
          m_page(new QWebEnginePage(m_profile.get(), m_view)), m_settings(*m_page), m_profileAccess(*m_profile)
    {
        // The page is the view's child but uses the controller's profile, not the default one.
        m_view->setPage(m_page);
        m_view->resize(parent.size());
    }

    ~Controller() override
    {
        // The page must go before its profile.
        delete m_view;
        // The page normally went with the view as its child; the QPointer is then null and this
        // does nothing.
        delete m_page;
    }

    QWebEnginePage *page() const override { return m_page; }
    QWebEngineView *view() const override { return m_view; }

    Status setVisible(bool visible) override
    {
        // Null after close(), or once the host window's widget, the view's parent, has been
        // deleted.
        if (!m_view)
            return Failure::refused("QWebEngineView::setVisible", "the view is gone");
        m_view->setVisible(visible);
        return {};
    }
    // Withheld once the page is gone, because m_settings holds a plain reference to it.
    BrowserSettings *settings() override { return m_page ? &m_settings : nullptr; }
    BrowserProfile *profile() override { return &m_profileAccess; }
    // Takes the page along with the view, while the profile stays until the controller is
    // destroyed. A second call deletes null and succeeds.
    Status close() override
    {
        delete m_view;
        return {};
    }

private:
    // Must stay the first member: the page is built from it, the later members bind to what
    // precedes them, and it is destroyed last.
    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEnginePage> m_page;
    Settings m_settings;
    Profile m_profileAccess;
};

class Environment : public BrowserEnvironment
{
public:
    explicit Environment(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

    std::optional<ControllerOptions> privateControllerOptions() override { return ControllerOptions { true, {} }; }

    Status requestController(BrowserHostWindow &parent, const ControllerOptions &options,
                             ControllerCompletion done) override
    {
        // Only this runtime's host windows have a widget to hold the view, and that widget may
        // already be gone.
        auto *window = dynamic_cast<QtHostWindow *>(&parent);
        if (!window || !window->widget())
            return Failure::system("requestController", EINVAL);
        std::unique_ptr<QWebEngineProfile> profile;
        if (options.inPrivate) {
            profile = std::make_unique<QWebEngineProfile>();
        } else {
            profile = std::make_unique<QWebEngineProfile>(QStringLiteral("KestrelYard"));
            // Both paths are set before the controller makes a page on this profile.
            profile->setPersistentStoragePath(m_dataFolder);
            profile->setCachePath(m_dataFolder);
        }
        auto controller = std::make_unique<Controller>(std::move(profile), *window->widget());
        QWebEnginePage *page = controller->page();
        // The controller is ready once its blank first page is in place, as
        // every browser view starts; it is never navigated further here.
        // Until then the environment keeps it, so a controller whose page
        // never finishes goes with the environment.
        QObject::connect(page, &QWebEnginePage::loadFinished, &m_events,
                         [this, page, done = std::move(done)](bool ok) {
                             // The queued signal may arrive after the page has gone, so page is
                             // only compared as an address until a pending controller matches. A
                             // repeated signal finds none and is dropped.
                             std::unique_ptr<Controller> ready = takePending(page);
                             if (!ready)
                                 return;
                             // Later loads belong to the controller's new owner and must not come
                             // back here.
                             QObject::disconnect(page, &QWebEnginePage::loadFinished, nullptr, nullptr);
                             if (ok)
                                 done(Status(), std::move(ready));
                             else
                                 done(Failure::refused("QWebEnginePage::loadFinished", "the blank first page failed"),
                                      nullptr);
                         }, Qt::QueuedConnection);
        // Stored before the load starts, so the handler can find it.
        m_pending.push_back(std::move(controller));
        page->setUrl(kBlankPage);
        return {};
    }

private:
    std::unique_ptr<Controller> takePending(QWebEnginePage *page)
    {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if ((*it)->page() == page) {
                std::unique_ptr<Controller> found = std::move(*it);
                // Erasing invalidates the iterator, hence the return straight after.
                m_pending.erase(it);
                return found;
            }
        }
        return nullptr;
    }

    QString m_dataFolder;
    // Destroyed after m_events, which is declared below it, so the connections are cut before the
    // controllers still held go.
    std::vector<std::unique_ptr<Controller>> m_pending;
    // Receives the pages' signals, so that a page may go while its own
    // signal is handled.
    QObject m_events;
};

} // namespace

QtHostWindow::QtHostWindow(const QString &title) : m_widget(new QWidget(nullptr, Qt::Popup))
{
    m_widget->setWindowTitle(title);
    m_widget->resize(1, 1);
}

QtHostWindow::~QtHostWindow()
{
    // Deletes a view still inside it too; the controller's QPointers then read null.
    delete m_widget;
}

Result<QString> QtWebEngineRuntime::installedVersion()
{
    return engineVersion(qWebEngineChromiumVersion());
}

Status QtWebEngineRuntime::checkApplicationThread()
{
    return onApplicationThread() ? Status() : notOnApplicationThread("checkApplicationThread");
}

std::unique_ptr<BrowserHostWindow> QtWebEngineRuntime::createHiddenWindow(const QString &title)
{
    if (!onApplicationThread())
        return nullptr;
    return std::make_unique<QtHostWindow>(title);
}

Status QtWebEngineRuntime::requestEnvironment(const QString &dataFolder, EnvironmentCompletion done)
{
    if (Status start = engineMayStart("requestEnvironment"); !start)
        return start;
    // A missing folder is an error here; it is not created.
    if (!QDir(dataFolder).exists())
        return Failure::system("requestEnvironment", ENOENT);
    later(QCoreApplication::instance(), [dataFolder, done = std::move(done)] {
        done(Status(), std::make_unique<Environment>(dataFolder));
    });
    return {};
}

} // namespace corvel::platform
