/*
 * Embeds Qt WebEngine pages in a Qt Quick scene behind the general browser interfaces. The runtime
 * gives out child windows and an Environment; the Environment builds the profile and the pages
 * from QML components and delivers each page wrapped in a Controller. Calls go down to the QML
 * items by property and method name through guarded pointers, and are refused once the item is
 * gone. Page events come up through a Bridge that QML calls. Completions and load events are
 * queued, so a caller has returned before it hears the outcome and may then close what it was
 * using.
 */
#include "tools/webengine-checkout/quickwebengineruntime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <cerrno>

#include "platform/browser/enginestart.h"

namespace corvel::platform {

namespace {

const QUrl kViewComponent(QStringLiteral("qrc:/ky-checkout-webengine/CheckoutWebView.qml"));
const QUrl kProfileComponent(QStringLiteral("qrc:/ky-checkout-webengine/CheckoutProfile.qml"));
// QWebEngineScript::ApplicationWorld: the client's own, apart from the page's.
constexpr quint32 kIsolatedWorld = 1;

// QWebEngineLoadingInfo::LoadStatus
enum LoadStatus { LoadStarted = 0, LoadStopped = 1, LoadSucceeded = 2, LoadFailed = 3 };

bool onApplicationThread()
{
    // The cast comes first and fails for a missing or non-GUI application, so the thread
    // comparison never meets a null instance.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool isWebScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

// A script's result as JSON text; "null" for none.
QString jsonText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    if (value.metaType().id() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    const QJsonValue plain = QJsonValue::fromVariant(value);
    if (plain.isNull() || plain.isUndefined())
        return QStringLiteral("null");
    // A JSON document holds an object or an array at its top, so a plain value is wrapped in an
    // array and the brackets are cut off again: 5 becomes [5], then 5, and a string keeps its
    // quotes and escapes.
    return QString::fromUtf8(QJsonDocument(QJsonArray { plain }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// An empty item inside the host that the web view is later placed in. The host owns it as its
// parent and may delete it first, hence the guarded pointer and the null checks.
class ChildWindow : public BrowserChildWindow
{
public:
    explicit ChildWindow(QQuickItem *host) : m_item(new QQuickItem(host))
    {
        m_item->setVisible(false);
        m_item->setSize({});
    }
    // Later: the page inside may be reporting an event right now.
    ~ChildWindow() override
    {
        if (m_item) {
            m_item->setVisible(false);
            m_item->deleteLater();
        }
    }

    void setGeometry(const QRect &rect) override
    {
        QQuickItem *host = m_item ? m_item->parentItem() : nullptr;
        if (!host || !host->window())
            return;
        // The rectangle comes in device pixels, the scene counts in logical ones. At a ratio of
        // 1.5, x = 300 becomes 200; if the host starts at scene x = 50, the item is then put at
        // 150 within it. Without a window there is no ratio, and the geometry stays as it was.
        const qreal ratio = host->window()->effectiveDevicePixelRatio();
        const QRectF scene(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio);
        m_item->setPosition(host->mapFromScene(scene.topLeft()));
        m_item->setSize(scene.size());
    }
    void setVisible(bool visible) override
    {
        if (m_item)
            m_item->setVisible(visible);
    }
    QQuickItem *item() const { return m_item; }

private:
    QPointer<QQuickItem> m_item;
};

// Where the view's QML reports the page's events; it numbers the top-level
// navigations, which Qt WebEngine does not.
class Bridge : public QObject
{
    Q_OBJECT

public:
    // Borrowed, and null until setEvents and again after the controller closes. Every use checks
    // it, because queued reports can arrive after that.
    BrowserViewEvents *events = nullptr;

    Q_INVOKABLE bool navigationRequested(const QUrl &url, bool mainFrame)
    {
        if (!events)
            return false;
        // Applies to frames as well as the top level: a mailto link in either is reported to the
        // sink and never loaded by the view. The blank page is let through to the checks below.
        if (!isWebScheme(url) && url != QUrl(QStringLiteral("about:blank"))) {
            events->externalSchemeRequested(url);
            return false;
        }
        if (!mainFrame)
            return events->frameNavigationStarting(url);
        // A refused navigation uses up its number but does not become current. If 1 is accepted
        // and 2 refused, load reports still carry 1, and the next request is 3.
        const quint64 id = ++m_lastNavigation;
        if (!events->navigationStarting({ id, url }))
            return false;
        m_current = id;
        return true;
    }
    // The number is captured when the view reports, not when the queued call runs, since another
    // navigation may have been accepted in between.
    Q_INVOKABLE void loadingChanged(int status, bool errorPage)
    {
        // Reported after the view's own handler has returned: the sink may
        // close the checkout, which takes the view with it.
        QMetaObject::invokeMethod(this, [this, id = m_current, status, errorPage] {
            // A stopped load is not passed on, so the sink gets no completion for it.
            if (!events || status == LoadStopped)
                return;
            if (status == LoadStarted) {
                events->contentLoading(id, errorPage);
                return;
            }
            // The sink may close the controller, or have the bridge deleted, while handling
            // domContentLoaded; both are checked again before the second report.
            QPointer<Bridge> self(this);
            // An error page can itself load successfully. It still counts as a failed navigation,
            // and domContentLoaded is left out.
            if (status == LoadSucceeded && !errorPage) {
                events->domContentLoaded(id);
                if (self && events)
                    events->navigationCompleted(id, true);
            } else {
                events->navigationCompleted(id, false);
            }
        }, Qt::QueuedConnection);
    }
    Q_INVOKABLE void newWindowRequested(const QUrl &url)
    {
        QMetaObject::invokeMethod(this, [this, url] {
            if (events)
                events->newWindowRequested(url);
        }, Qt::QueuedConnection);
    }

private:
    quint64 m_lastNavigation = 0;
    quint64 m_current = 0;
};

// Receives one script's result.
class ScriptReply : public QObject
{
    Q_OBJECT

public:
    explicit ScriptReply(BrowserView::ScriptCompletion done) : m_done(std::move(done)) {}
    Q_INVOKABLE void done(const QJSValue &result)
    {
        // The completion is taken out before it is called, so a second call, even from within the
        // first, finds nothing to run.
        if (m_done)
            std::exchange(m_done, nullptr)(jsonText(result.toVariant()));
        deleteLater();
    }

private:
    BrowserView::ScriptCompletion m_done;
};

// Qt WebEngine cannot answer a request locally: a refused one is blocked,
// and the page sees it fail.
class FilteringInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    explicit FilteringInterceptor(BrowserView::RequestFilter allow, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_allow(std::move(allow))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // The filter answers whether to allow, block() takes whether to refuse, hence the
        // negation. m_allow is never empty, as setRequestFilter makes no interceptor for an empty
        // filter.
        info.block(!m_allow(info.requestUrl(), info.requestMethod()));
    }

private:
    BrowserView::RequestFilter m_allow;
};

// The refusal of a call on a view, page or profile that is already gone.
Failure viewGone(std::string_view call)
{
    return Failure::refused(call, "the web view is gone");
}

QQuickWebEngineProfile *profileOf(QQuickItem *view)
{
    // The profile is reached through the view, so once the view is deleted the profile counts as
    // gone too, even if it still exists for other pages.
    return view ? view->property("profile").value<QQuickWebEngineProfile *>() : nullptr;
}

class Controller;

// The page as callers see it. It owns neither the view nor the bridge: Controller::close schedules
// the view's deletion and the bridge goes with it, after which the calls here are refused.
class View : public BrowserView
{
public:
    View(QQuickItem *view, Bridge *bridge) : m_view(view), m_bridge(bridge) {}

    Status setEvents(BrowserViewEvents *events) override
    {
        if (!m_bridge)
            return viewGone("setEvents");
        // The sink is not owned; it must stay alive until it is replaced here or the controller is
        // closed.
        m_bridge->events = events;
        return {};
    }
    Status navigate(const QUrl &url) override
    {
        // setProperty also returns false when the QML type declares no such property, and that is
        // reported the same way as a missing view.
        if (!m_view || !m_view->setProperty("url", url))
            return viewGone("WebEngineView.url");
        return {};
    }
    Status stop() override
    {
        if (!m_view || !QMetaObject::invokeMethod(m_view, "stop"))
            return viewGone("WebEngineView.stop");
        return {};
    }
    Status executeScript(const QString &script, ScriptCompletion done) override
    {
        // An undefined callback means the view or its engine is gone, and the test below then
        // stops before m_view is used. After a refusal the completion is not called; the returned
        // status is the whole answer.
        QJSValue callback = replyCallback(std::move(done));
        if (callback.isUndefined()
            || !QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script), Q_ARG(QJSValue, callback)))
            return viewGone("WebEngineView.runJavaScript");
        return {};
    }
    Status executeIsolatedScript(const QString &script, ScriptCompletion done) override
    {
        QJSValue callback = replyCallback(std::move(done));
        // The world number between script and callback selects the overload that runs in a
        // separate JavaScript world, which shares the page's DOM but not its variables.
        if (callback.isUndefined()
            || !QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script),
                                          Q_ARG(quint32, kIsolatedWorld), Q_ARG(QJSValue, callback)))
            return viewGone("WebEngineView.runJavaScript");
        return {};
    }
    // The filter sits on the profile, which the environment's pages share:
    // it goes when this page's controller closes.
    Status setRequestFilter(RequestFilter allow) override
    {
        QQuickWebEngineProfile *profile = profileOf(m_view);
        if (!profile)
            return viewGone("WebEngineProfile.setUrlRequestInterceptor");
        // The old filter goes first in every case, so an empty one passed in simply leaves the
        // profile unfiltered.
        removeRequestFilter();
        if (allow) {
            // The profile is the parent and deletes the interceptor if it goes first; m_filter
            // then turns null and removeRequestFilter has nothing to do.
            m_filter = new FilteringInterceptor(std::move(allow), profile);
            profile->setUrlRequestInterceptor(m_filter);
        }
        return {};
    }
    void removeRequestFilter()
    {
        if (!m_filter)
            return;
        // Taken off the profile first, while the view still leads to it, and deleted after that.
        // The guarded pointer is null from then on, so a second call does nothing.
        if (QQuickWebEngineProfile *profile = profileOf(m_view))
            profile->setUrlRequestInterceptor(nullptr);
        delete m_filter;
    }

private:
    QJSValue replyCallback(ScriptCompletion done)
    {
        // A QJSValue belongs to one engine, so the callback has to be made by the engine the view
        // itself runs in.
        QQmlEngine *engine = m_view ? qmlEngine(m_view) : nullptr;
        if (!engine)
            return QJSValue();
        auto *reply = new ScriptReply(std::move(done));
        // Nothing in C++ keeps the reply. If the callback is never called, the engine's garbage
        // collector can reclaim it, and the completion is dropped unheard.
        QJSEngine::setObjectOwnership(reply, QJSEngine::JavaScriptOwnership);
        // The value handed on is the reply's done method, which QML calls like a plain function.
        return engine->newQObject(reply).property(QStringLiteral("done"));
    }

    QPointer<QQuickItem> m_view;
    QPointer<Bridge> m_bridge;
    QPointer<QWebEngineUrlRequestInterceptor> m_filter;
};

// Clearing deletes the profile's cookies. A prepared page ran none of its
// own scripts, so nothing else can have been stored; the HTTP cache stays.
class Profile : public BrowserProfile
{
public:
    explicit Profile(QQuickItem *view) : m_view(view) {}
    Status clearSiteData(ClearCompletion done) override
    {
        QQuickWebEngineProfile *profile = profileOf(m_view);
        if (!profile || !profile->cookieStore())
            return viewGone("WebEngineProfile.cookieStore");
        profile->cookieStore()->deleteAllCookies();
        // Queued, so done never runs inside this call. It follows the request to delete, not a
        // confirmation that the cookies are gone, and it is dropped if the profile is deleted
        // first.
        QMetaObject::invokeMethod(profile, [done = std::move(done)] { done(Status()); }, Qt::QueuedConnection);
        return {};
    }

private:
    QPointer<QQuickItem> m_view;
};

// The web view's settings; host objects and web messages need a web
// channel, which this view never has.
class Settings : public BrowserSettings
{
public:
    explicit Settings(QQuickItem *view) : m_view(view) {}
    Status setScriptEnabled(bool enabled) override
    {
        // The settings are an object held in the view's property, so they are looked up at each
        // call and not kept.
        QObject *settings = m_view ? m_view->property("settings").value<QObject *>() : nullptr;
        if (!settings || !settings->setProperty("javascriptEnabled", enabled))
            return viewGone("WebEngineSettings.javascriptEnabled");
        return {};
    }
    Status setHostObjectsAllowed(bool allowed) override { return withoutWebChannel(allowed); }
    Status setWebMessagesEnabled(bool enabled) override { return withoutWebChannel(enabled); }

private:
    static Status withoutWebChannel(bool wanted)
    {
        // Asking for the features to be off succeeds, as they already are; only asking for them to
        // be on is refused.
        if (wanted)
            return notOffered("WebEngineView.webChannel");
        return {};
    }

public:

private:
    QPointer<QQuickItem> m_view;
};

// Escape inside the page closes the checkout; the page never sees it. The
// key goes to the view's inner item, so it is caught at the window.
class EscapeFilter : public QObject
{
public:
    // Being the bridge's child, the filter is deleted with it and so needs no guard on m_bridge.
    // The bridge in turn belongs to the view.
    EscapeFilter(QQuickItem *view, Bridge *bridge) : QObject(bridge), m_view(view), m_bridge(bridge) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape
            || !m_view || !m_view->window())
            return false;
        // The window sees keys meant for any of its items. Escape is taken only while the focus
        // lies on the view or inside it, so the rest of the host's scene keeps its own handling.
        QQuickItem *focused = m_view->window()->activeFocusItem();
        if (!focused || (focused != m_view && !m_view->isAncestorOf(focused)))
            return false;
        if (m_bridge->events)
            m_bridge->events->escapePressed();
        // Swallowed even when no sink is set, so the page does not get the key in that case
        // either.
        return true;
    }

private:
    QPointer<QQuickItem> m_view;
    Bridge *m_bridge;
};

class Controller : public BrowserController
{
public:
    Controller(QQuickItem *container, QQuickItem *view, Bridge *bridge)
        : m_container(container), m_view(view), m_bridge(bridge), m_viewAccess(view, bridge), m_settings(view),
          m_profile(view)
    {
        // The filter can only be installed if the view is in a window by now; makePage has put it
        // into the container well before the controller is made.
        if (view->window())
            view->window()->installEventFilter(new EscapeFilter(view, bridge));
    }
    ~Controller() override { close(); }

    Status setVisible(bool visible) override
    {
        if (!m_view)
            return viewGone("WebEngineView.visible");
        m_view->setVisible(visible);
        return {};
    }
    BrowserSettings *settings() override { return &m_settings; }
    BrowserProfile *profile() override { return &m_profile; }
    Status close() override
    {
        // The order matters: the filter is removed while the view still leads to the profile, then
        // the sink is cut off so that queued reports fall silent, then the view goes. Deletion is
        // deferred because close may be called from one of the page's own events. The destructor
        // calls this again, and each step allows for that.
        m_viewAccess.removeRequestFilter();
        if (m_bridge)
            m_bridge->events = nullptr;
        if (m_view) {
            m_view->setVisible(false);
            m_view->deleteLater();
        }
        return {};
    }
    BrowserView *view() override { return &m_viewAccess; }
    // Qt WebEngine offers no developer tools, password or form filling
    // unless asked; menus and dialogs are dropped by the view itself.
    Status lockDownFeatures() override
    {
        if (!m_view)
            return viewGone("lockDownFeatures");
        return {};
    }
    // The view fills its child window.
    Status setBounds(const QRect &) override { return {}; }
    Status notifyParentWindowMoved() override { return {}; }
    Status moveFocusIntoContent() override
    {
        if (!m_view)
            return viewGone("WebEngineView.forceActiveFocus");
        m_view->forceActiveFocus(Qt::OtherFocusReason);
        return {};
    }
    Status setBackgroundColor(const QColor &color) override
    {
        if (!m_view || !m_view->setProperty("backgroundColor", color))
            return viewGone("WebEngineView.backgroundColor");
        return {};
    }

private:
    QPointer<QQuickItem> m_container;
    QPointer<QQuickItem> m_view;
    QPointer<Bridge> m_bridge;
    View m_viewAccess;
    Settings m_settings;
    Profile m_profile;
};

class Environment : public BrowserEnvironment
{
public:
    // ownEngine calls back into the runtime, so requests may be made only while the runtime lives.
    Environment(BrowserRuntime::EmbeddedOptions options, QObject *deliveries, std::function<QQmlEngine *()> ownEngine)
        : m_options(std::move(options)), m_deliveries(deliveries), m_ownEngine(std::move(ownEngine))
    {
    }

    std::optional<ControllerOptions> privateControllerOptions() override { return ControllerOptions { true, {} }; }

    Status requestController(BrowserHostWindow &parent, const ControllerOptions &options,
                             ControllerCompletion done) override
    {
        // Only a window from createChildWindow holds an item to build in; another kind of host, an
        // item already deleted or options that are not private give EINVAL.
        auto *child = dynamic_cast<ChildWindow *>(&parent);
        QQuickItem *container = child ? child->item() : nullptr;
        if (!container || !options.inPrivate)
            return Failure::system("requestController", EINVAL);
        // The container was made in C++ and has no QML engine, so its host item is asked for one
        // before the runtime's own is used.
        QQmlEngine *engine = qmlEngine(container->parentItem());
        if (!engine)
            engine = m_ownEngine();
        // The profile has to exist first, because a page receives it as an initial property.
        QQuickWebEngineProfile *profile = sharedProfile(engine);
        if (!profile)
            return Failure::refused("CheckoutProfile.qml", "the profile could not be made");
        Page page = takePremadePage(container);
        if (!page.view)
            page = makePage(engine, profile, container);
        if (!page.view)
            return Failure::refused("CheckoutWebView.qml", "the view could not be made");
        // A named profile is the anonymous one, whose prepared page a
        // purchase may adopt with a new page: that page is made now, so its
        // renderer has started by then. It never loads anything before.
        if (!options.profileName.isEmpty() && !m_premadeOnce) {
            // Once per environment: the first named request makes its own page and one in reserve,
            // the next request over the same child window takes the reserve, and a third builds
            // its page from scratch. A reserve that cannot be made stays empty and does not fail
            // this request.
            m_premadeOnce = true;
            m_premade = makePage(engine, profile, container);
        }
        QMetaObject::invokeMethod(
            m_deliveries,
            [container = QPointer<QQuickItem>(container), view = page.view, bridge = page.bridge, done] {
                // Either item may have been deleted while the call was queued. The bridge is a
                // bare pointer, but as the view's child it is valid whenever the view is.
                if (!container || !view) {
                    done(viewGone("requestController"), nullptr);
                    return;
                }
                done(Status(), std::make_unique<Controller>(container, view, bridge));
            },
            Qt::QueuedConnection);
        return {};
    }

    ~Environment() override
    {
        // Deals with a reserve page nobody took. Its deletion is posted here, before the members
        // are destroyed and m_profileOwner posts the profile's, so the page goes first.
        // Controllers should likewise be closed before their environment goes.
        if (m_premade.view)
            m_premade.view->deleteLater();
    }

private:
    // A hidden page on the profile, reporting to nobody until a controller
    // takes it; its renderer starts as it is made.
    struct Page
    {
        QPointer<QQuickItem> view;
        Bridge *bridge = nullptr; // the view's child
    };

    static Page makePage(QQmlEngine *engine, QQuickWebEngineProfile *profile, QQuickItem *container)
    {
        // Made before the view, since the view gets it as an initial property. It has no owner
        // until setParent below, which is why the failure path deletes it by hand.
        auto *bridge = new Bridge;
        QQmlComponent component(engine, kViewComponent);
        QObject *made = component.createWithInitialProperties(
            { { QStringLiteral("bridge"), QVariant::fromValue<QObject *>(bridge) },
              { QStringLiteral("profile"), QVariant::fromValue<QObject *>(profile) } });
        // Null if the component failed and also if it made something other than an item; deleting
        // made covers both, as deleting null does nothing.
        auto *view = qobject_cast<QQuickItem *>(made);
        if (!view) {
            qWarning("KY checkout view: %s", qPrintable(component.errorString()));
            delete made;
            delete bridge;
            return {};
        }
        bridge->setParent(view);
        // This places the view in the scene but does not make the container its owner: whoever
        // holds the page has to delete it.
        view->setParentItem(container);
        view->setVisible(false);
        return { view, bridge };
    }

    // Only over the child window it was made for.
    Page takePremadePage(QQuickItem *container)
    {
        // The reserve is emptied whatever the outcome. If its child window has since been
        // destroyed, parentItem() is null and cannot match, so the page is discarded.
        Page page = std::exchange(m_premade, {});
        if (page.view && page.view->parentItem() == container)
            return page;
        if (page.view)
            page.view->deleteLater();
        return {};
    }

    // Every controller of this environment is a page on one private
    // profile, made with the first.
    QQuickWebEngineProfile *sharedProfile(QQmlEngine *engine)
    {
        // The engine of the first call makes the profile; later calls get that same one, whatever
        // engine they pass.
        if (m_profile)
            return m_profile;
        QQmlComponent component(engine, kProfileComponent);
        QObject *made = component.createWithInitialProperties(
            { { QStringLiteral("language"), m_options.language },
              { QStringLiteral("storagePath"), m_options.dataFolder } });
        m_profile = qobject_cast<QQuickWebEngineProfile *>(made);
        if (!m_profile) {
            qWarning("KY checkout profile: %s", qPrintable(component.errorString()));
            delete made;
            return nullptr;
        }
        // m_profile is just a guarded view of the object; this pointer owns it and defers its
        // deletion to the event loop.
        m_profileOwner.reset(m_profile);
        return m_profile;
    }

    BrowserRuntime::EmbeddedOptions m_options;
    QPointer<QObject> m_deliveries;
    std::function<QQmlEngine *()> m_ownEngine;
    QPointer<QQuickWebEngineProfile> m_profile;
    Page m_premade;
    bool m_premadeOnce = false;
    // The profile goes later than its pages, which are deleted later.
    struct LaterDelete
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    std::unique_ptr<QObject, LaterDelete> m_profileOwner;
};

} // namespace

// The object lives on the thread that constructs the runtime, so queued completions run there.
// Those still waiting when it is destroyed with the runtime are discarded.
QuickWebEngineRuntime::QuickWebEngineRuntime() : m_deliveries(std::make_unique<QObject>()) {}

QuickWebEngineRuntime::~QuickWebEngineRuntime() = default;

QQmlEngine *QuickWebEngineRuntime::ownEngine()
{
    // One for every view whose host item has none: the view's type is
    // compiled once. It goes with the application, before the plugin.
    if (!m_engine)
        m_engine = new QQmlEngine(QCoreApplication::instance());
    return m_engine;
}

Result<QString> QuickWebEngineRuntime::installedVersion()
{
    // This is the version of the Chromium inside the linked library, not the number of Qt
    // WebEngine itself.
    return engineVersion(qWebEngineChromiumVersion());
}

Status QuickWebEngineRuntime::checkApplicationThread()
{
    return onApplicationThread() ? Status() : notOnApplicationThread("checkApplicationThread");
}

std::unique_ptr<BrowserHostWindow> QuickWebEngineRuntime::createHiddenWindow(const QString &)
{
    // There are no separate native windows here: callers get their host from createChildWindow and
    // their environment from requestEmbeddedEnvironment.
    return nullptr;
}

Status QuickWebEngineRuntime::requestEnvironment(const QString &, EnvironmentCompletion)
{
    return notOffered("requestEnvironment");
}

std::unique_ptr<BrowserChildWindow> QuickWebEngineRuntime::createChildWindow(QObject *hostItem)
{
    auto *host = qobject_cast<QQuickItem *>(hostItem);
    // Null tells the caller that the host is not a Qt Quick item, or that the call came from a
    // thread where items may not be made.
    if (!host || !onApplicationThread())
        return nullptr;
    return std::make_unique<ChildWindow>(host);
}

Status QuickWebEngineRuntime::requestEmbeddedEnvironment(const EmbeddedOptions &options, EnvironmentCompletion done)
{
    // Refusals are returned at once, and done is then not called; it runs only from the queued
    // call below.
    if (options.language.isEmpty())
        return Failure::system("requestEmbeddedEnvironment", EINVAL);
    if (Status start = engineMayStart("requestEmbeddedEnvironment"); !start)
        return start;
    if (!onApplicationThread())
        return notOnApplicationThread("requestEmbeddedEnvironment");
    // Capturing this is sound because m_deliveries belongs to the runtime and takes its pending
    // calls with it. The engine is passed as a function, so it is made only when a host item turns
    // out to have none.
    QMetaObject::invokeMethod(
        m_deliveries.get(),
        [this, options, done = std::move(done)] {
            done(Status(), std::make_unique<Environment>(options, m_deliveries.get(), [this] { return ownEngine(); }));
        },
        Qt::QueuedConnection);
    return {};
}

} // namespace corvel::platform

#include "quickwebengineruntime.moc"
