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

#include <unistd.h>

#include "platform/faults/systemerrors.h"

namespace corvel::platform {

namespace {

const QUrl kBlankPage(QStringLiteral("about:blank"));
// Cookie operations run in order; once this cookie's own removal is
// reported, every cookie of the profile is gone.
const QUrl kClearBarrierUrl(QStringLiteral("https://ky-clear-barrier.invalid/"));
const QByteArray kClearBarrierName = QByteArrayLiteral("ky-clear-barrier");

bool onApplicationThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Chromium ends the whole process when run as root with its sandbox on.
bool engineCanStart()
{
    return ::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
           || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}

void later(QObject *context, std::function<void()> call)
{
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

class Settings : public BrowserSettings
{
public:
    explicit Settings(QWebEnginePage &page) : m_page(page) {}

    HResult setScriptEnabled(bool enabled) override
    {
        m_page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
        return hresult::Ok;
    }
    // Host objects and web messages both reach the page through a web
    // channel; a page without one has neither.
    HResult setHostObjectsAllowed(bool allowed) override { return allowChannel(allowed); }
    HResult setWebMessagesEnabled(bool enabled) override { return allowChannel(enabled); }

private:
    HResult allowChannel(bool allowed)
    {
        if (allowed)
            return hresult::fromSystemError(system_error::NotSupported);
        m_page.setWebChannel(nullptr);
        return hresult::Ok;
    }
    QWebEnginePage &m_page;
};

class Profile : public BrowserProfile
{
public:
    explicit Profile(QWebEngineProfile &profile) : m_profile(profile) {}

    HResult clearSiteData(ClearCompletion done) override
    {
        QWebEngineCookieStore *cookies = m_profile.cookieStore();
        auto *watch = new QObject(&m_profile);
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, watch, [cookies](const QNetworkCookie &cookie) {
            if (cookie.name() == kClearBarrierName)
                cookies->deleteCookie(cookie, kClearBarrierUrl);
        });
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, watch,
                         [watch, done = std::move(done)](const QNetworkCookie &cookie) {
                             if (cookie.name() != kClearBarrierName)
                                 return;
                             watch->deleteLater();
                             done(hresult::Ok);
                         });
        cookies->deleteAllCookies();
        m_profile.clearHttpCache();
        m_profile.clearAllVisitedLinks();
        QNetworkCookie barrier(kClearBarrierName, QByteArrayLiteral("1"));
        barrier.setDomain(kClearBarrierUrl.host());
        barrier.setPath(QStringLiteral("/"));
        cookies->setCookie(barrier, kClearBarrierUrl);
        return hresult::Ok;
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
        m_view->setPage(m_page);
        m_view->resize(parent.size());
    }

    ~Controller() override
    {
        // The page must go before its profile.
        delete m_view;
        delete m_page;
    }

    QWebEnginePage *page() const override { return m_page; }
    QWebEngineView *view() const override { return m_view; }

    HResult setVisible(bool visible) override
    {
        if (!m_view)
            return hresult::fromSystemError(system_error::InvalidState);
        m_view->setVisible(visible);
        return hresult::Ok;
    }
    BrowserSettings *settings() override { return m_page ? &m_settings : nullptr; }
    BrowserProfile *profile() override { return &m_profileAccess; }
    HResult close() override
    {
        delete m_view;
        return hresult::Ok;
    }

private:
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

    HResult requestController(BrowserHostWindow &parent, const ControllerOptions &options,
                              ControllerCompletion done) override
    {
        auto *window = dynamic_cast<QtHostWindow *>(&parent);
        if (!window || !window->widget())
            return hresult::InvalidArgument;
        std::unique_ptr<QWebEngineProfile> profile;
        if (options.inPrivate) {
            profile = std::make_unique<QWebEngineProfile>();
        } else {
            profile = std::make_unique<QWebEngineProfile>(QStringLiteral("KestrelYard"));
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
                             std::unique_ptr<Controller> ready = takePending(page);
                             if (!ready)
                                 return;
                             QObject::disconnect(page, &QWebEnginePage::loadFinished, nullptr, nullptr);
                             if (ok)
                                 done(hresult::Ok, std::move(ready));
                             else
                                 done(hresult::Fail, nullptr);
                         }, Qt::QueuedConnection);
        m_pending.push_back(std::move(controller));
        page->setUrl(kBlankPage);
        return hresult::Ok;
    }

private:
    std::unique_ptr<Controller> takePending(QWebEnginePage *page)
    {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if ((*it)->page() == page) {
                std::unique_ptr<Controller> found = std::move(*it);
                m_pending.erase(it);
                return found;
            }
        }
        return nullptr;
    }

    QString m_dataFolder;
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
    delete m_widget;
}

HResult QtWebEngineRuntime::installedVersion(QString &version)
{
    version = QString::fromLatin1(qWebEngineChromiumVersion());
    return version.isEmpty() ? hresult::fromSystemError(system_error::FileNotFound) : hresult::Ok;
}

HResult QtWebEngineRuntime::initializeApartment()
{
    return onApplicationThread() ? hresult::Ok : hresult::Fail;
}

void QtWebEngineRuntime::releaseApartment()
{
}

std::unique_ptr<BrowserHostWindow> QtWebEngineRuntime::createHiddenWindow(const QString &title)
{
    if (!onApplicationThread())
        return nullptr;
    return std::make_unique<QtHostWindow>(title);
}

HResult QtWebEngineRuntime::requestEnvironment(const QString &dataFolder, EnvironmentCompletion done)
{
    if (!engineCanStart())
        return hresult::AccessDenied;
    if (!QDir(dataFolder).exists())
        return hresult::fromSystemError(system_error::PathNotFound);
    later(QCoreApplication::instance(), [dataFolder, done = std::move(done)] {
        done(hresult::Ok, std::make_unique<Environment>(dataFolder));
    });
    return hresult::Ok;
}

} // namespace corvel::platform
