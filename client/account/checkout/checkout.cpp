/*
 * Runs a payment page in an embedded browser laid over a Quick item. Control passes from begin()
 * through the environment, controller and navigation callbacks to reveal(), while syncLayout()
 * places, shows and hides the browser. A checkout can also start as a prepared page, which loads
 * public resources unseen and is later adopted for a real URL with a second controller.
 * Asynchronous steps capture m_generation, which adoption raises, so that late answers can be told
 * from current ones. Once m_closing is set, later steps return early, but the object lives on
 * until it is deleted.
 */
#include "client/account/checkout/checkout.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QUrlQuery>

#include <cerrno>

#include "client/account/checkout/billingreadiness.h"
#include "client/account/checkout/checkoutclock.h"
#include "client/account/checkout/checkoutpolicy.h"
#include "client/account/checkout/checkoutrecords.h"
#include "client/account/checkout/checkoutscripts.h"
#include "client/account/origins/backendorigins.h"
#include "platform/browser/embeddedbrowserplugin.h"
#include "platform/checkout/checkoutruntime.h"
#include "platform/system/interactivesession.h"

namespace corvel {

using platform::Failure;
using platform::Status;

namespace {

constexpr int kLayoutIntervalMs = 100;
const QColor kLoadingSurface(0xF4, 0xF7, 0xF5);

struct RuntimeSlot
{
    platform::BrowserRuntime *runtime = nullptr;
    bool chosen = false; // set, or the plugin was looked for
};

// One slot for the whole process, made on first use. It is handed out by reference, so a runtime
// set while a caller holds the slot is seen by that caller.
RuntimeSlot &runtimeSlot()
{
    static RuntimeSlot slot;
    return slot;
}

// A step of the checkout's own that did not go as it must; the record
// names the stage, the log the step.
Failure stepFailed(std::string_view step)
{
    return Failure::refused(step, "the checkout cannot go on");
}

// Gives a wait that ran out the same shape as a system error, so it is recorded like the other
// failures.
Failure timedOut(std::string_view wait)
{
    return Failure::system(wait, ETIMEDOUT);
}

// A runtime's refusal that the record names only by its stage.
void logRefusal(const char *what, const Failure &refusal)
{
    qWarning("KY checkout %s failed: %s", what, refusal.text().c_str());
}

// The checkout URL with exactly one "ky_payment_locale", the pages' language.
QUrl withPaymentLocale(QUrl url, const QString &language)
{
    QUrlQuery query(url);
    // Removing every old value first is what leaves a single one:
    // "a=1&ky_payment_locale=de&ky_payment_locale=fr" with "en" becomes
    // "a=1&ky_payment_locale=en".
    query.removeAllQueryItems(QStringLiteral("ky_payment_locale"));
    query.addQueryItem(QStringLiteral("ky_payment_locale"), language);
    url.setQuery(query);
    return url;
}

} // namespace

Checkout::Checkout(QQuickItem *host, const QUrl &url, Callbacks callbacks, platform::BrowserRuntime &runtime,
                   CheckoutClock &clock)
    : Checkout(host, url, std::move(callbacks), runtime, clock, std::nullopt)
{
}

// A prepared checkout has no callbacks yet, so it reports neither states nor stages until adopt()
// hands them over.
Checkout::Checkout(QQuickItem *host, const Preparation &preparation, platform::BrowserRuntime &runtime,
                   CheckoutClock &clock)
    : Checkout(host, publicPreparationUrl(preparation.locale), {}, runtime, clock, preparation)
{
}

// The host is the QObject parent and so owns the checkout. m_window is the window the host had at
// construction, and later checks compare against it.
Checkout::Checkout(QQuickItem *host, const QUrl &url, Callbacks callbacks, platform::BrowserRuntime &runtime,
                   CheckoutClock &clock, std::optional<Preparation> preparation)
    : QObject(host), m_host(host), m_window(host ? host->window() : nullptr), m_url(url),
      m_callbacks(std::move(callbacks)), m_runtime(runtime), m_clock(clock)
{
    if (preparation) {
        m_preparation = true;
        m_locale = preparation->locale;
        m_scope = preparation->scope;
        const bool valid = isSupportedCheckoutLocale(m_locale) && isPreparationScope(m_scope);
        // A bad locale or scope is only noted here. begin() sees that the status is not Pending
        // and reports the failure from the event loop.
        m_preparationStatus = valid ? PreparationStatus::Pending : PreparationStatus::Failed;
        armPreparationTimeout();
    }
    // A failed creation is left for begin() to report. The empty geometry keeps the window without
    // an area until syncLayout() has a rectangle for it.
    m_childWindow = m_runtime.createChildWindow(host);
    if (m_childWindow)
        m_childWindow->setGeometry({});
    // The signals below cover the host's own position and size only. The timer also catches what
    // they miss, such as an ancestor item that moves or the whole window being dragged.
    m_layoutTimer.setInterval(kLayoutIntervalMs);
    connect(&m_layoutTimer, &QTimer::timeout, this, &Checkout::syncLayout);
    if (m_host) {
        for (auto changed : { &QQuickItem::visibleChanged, &QQuickItem::xChanged, &QQuickItem::yChanged,
                              &QQuickItem::widthChanged, &QQuickItem::heightChanged })
            connect(m_host, changed, this, &Checkout::syncLayout);
        // The browser's child window was made for the first window, so a host that moves to
        // another one, or to none, ends the checkout with an error.
        connect(m_host, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
            if (window != m_window && !m_closing)
                fail();
        });
        // When keyboard focus reaches the host it is passed on to the page, but not while the page
        // is still hidden.
        connect(m_host, &QQuickItem::activeFocusChanged, this, [this](bool focused) {
            if (focused && m_revealed && m_controller)
                m_controller->moveFocusIntoContent();
        });
    }
    if (m_window)
        connect(m_window, &QWindow::visibilityChanged, this, &Checkout::syncLayout);
    // A prepared page is never shown, so it needs no layout until adopted.
    if (!m_preparation)
        m_layoutTimer.start();
    // The work starts from the event loop, so no callback of the owner runs inside the
    // constructor.
    QTimer::singleShot(0, this, &Checkout::begin);
}

// State reports are cut off first, so tearing down looks like no change of state. The view is
// forgotten before its controller goes, then the environment and the child window follow. onClosed
// runs once the browser objects are released, and the profile directory is removed last because
// the environment was given its path.
Checkout::~Checkout()
{
    m_closing = true;
    m_callbacks.onState = nullptr;
    m_layoutTimer.stop();
    if (m_controller)
        m_controller->close();
    m_view = nullptr;
    m_controller.reset();
    m_environment.reset();
    m_childWindow.reset();
    if (m_callbacks.onClosed)
        m_callbacks.onClosed();
    m_profileDir.remove();
}

// Checks what can be known at once, then asks for the browser environment. Each check that fails
// records its own stage, and the first one ends the checkout.
void Checkout::begin()
{
    if (m_closing)
        return;
    if (!m_childWindow)
        return failure(QStringLiteral("window-create"), stepFailed("createChildWindow"));
    if (!m_profileDir.isValid())
        return failure(QStringLiteral("private-profile"), Failure::system("QTemporaryDir", EACCES));
    if (!checkoutHostSupported())
        return failure(QStringLiteral("unsupported-host"), Failure::system("processHasInteractiveSession", EACCES));
    if (m_preparation && m_preparationStatus != PreparationStatus::Pending)
        return failure(QStringLiteral("checkout-initialization"), stepFailed("preparation"));
    // Captured for the timer and the callback below, so that neither acts on a later phase of the
    // same object.
    const quint64 generation = m_generation;
    // A prepared page is never revealed: its own limit runs from construction.
    if (!m_preparation) {
        m_clock.singleShot(kInitialLoadTimeoutMs, this, [this, generation] {
            if (current(generation) && !m_revealed)
                failure(QStringLiteral("initial-load-timeout"), timedOut("initial load"));
        });
    }
    // The record's stage keeps the name its readers know.
    if (const Status thread = m_runtime.checkApplicationThread(); !thread)
        return failure(QStringLiteral("com-initialization"), thread.failure());
    // A prepared page has only its locale to derive the language from, while a real checkout URL
    // carries the language itself.
    const QString language = m_preparation ? checkoutBrowserLanguage(m_locale) : paymentLocaleFromUrl(m_url);
    if (language.isEmpty())
        return failure(QStringLiteral("checkout-initialization"), stepFailed("browser language"));
    // m_url must have its final form before navigation, because a prepared page may navigate only
    // to a URL equal to it.
    m_url = withPaymentLocale(m_url, language);
    // The answer may come after the checkout is deleted, so the callback holds a QPointer and
    // tests it before touching a member.
    QPointer<Checkout> self(this);
    const Status request = m_runtime.requestEmbeddedEnvironment(
        { m_profileDir.path(), language },
        [self, generation](Status result, std::unique_ptr<platform::BrowserEnvironment> environment) {
            if (self && self->current(generation))
                self->environmentCompleted(result, std::move(environment));
        });
    // A refused request is a failure of its own, apart from one reported later through the
    // callback. The log gets the runtime's reason, the record only the step.
    if (!request) {
        logRefusal("environment creation", request.failure());
        failure(QStringLiteral("checkout-initialization"), stepFailed("requestEmbeddedEnvironment"));
    }
}

void Checkout::environmentCompleted(const Status &result, std::unique_ptr<platform::BrowserEnvironment> environment)
{
    if (!result || !environment) {
        // Success without an environment has no failure to pass on, so one is made up for the
        // record.
        const Failure cause = result ? stepFailed("environment") : result.failure();
        logRefusal("environment initialization", cause);
        return failure(QStringLiteral("environment-create"), cause);
    }
    m_environment = std::move(environment);
    reportStage(6);
    if (m_closing)
        return;
    std::optional<platform::ControllerOptions> options = m_environment->privateControllerOptions();
    // A prepared page runs under the shared anonymous options. Other checkouts use the
    // environment's private options unchanged.
    if (options && m_preparation)
        options = anonymousOptions(*options);
    QPointer<Checkout> self(this);
    const quint64 generation = m_generation;
    const Status request =
        options ? m_environment->requestController(
                      *m_childWindow, *options,
                      [self, generation](Status result, std::unique_ptr<platform::BrowserController> controller) {
                          if (self && self->current(generation)) {
                              self->controllerCompleted(result, std::move(controller));
                          } else if (controller) {
                              // Nobody wants it any more.
                              controller->close();
                          }
                      })
                : Status(platform::notOffered("privateControllerOptions"));
    if (!request) {
        logRefusal("controller request", request.failure());
        failure(QStringLiteral("checkout-initialization"), stepFailed("requestController"));
    }
}

void Checkout::controllerCompleted(const Status &result, std::unique_ptr<platform::BrowserController> controller)
{
    // A good result without a controller is also a failure, named after the step because the
    // result carries no cause.
    if (!result || !controller)
        return failure(QStringLiteral("controller-create"), result ? stepFailed("controller") : result.failure());
    m_controller = std::move(controller);
    // Must be set before configureController(), whose request filter captures this number and
    // later compares against it.
    m_controllerGeneration = m_generation;
    // The controller is hidden and fully set up before navigate(), so that no page loads with
    // default settings or shows early.
    if (!m_controller->setVisible(false) || !configureController())
        return failure(QStringLiteral("checkout-initialization"), stepFailed("controller set-up"));
    QPointer<Checkout> self(this);
    reportStage(7);
    if (!self || m_closing)
        return;
    if (!m_view->navigate(m_url))
        failure(QStringLiteral("checkout-initialization"), stepFailed("navigate"));
}

// Prepares m_controller for the mode that m_preparation names, so that flag and
// m_controllerGeneration must be right before the call. A false return means the controller must
// not be navigated.
bool Checkout::configureController()
{
    m_view = m_controller->view();
    if (!m_view || !secureSettings())
        return false;
    if (!m_controller->setBackgroundColor(kLoadingSurface))
        return false;
    if (m_preparation) {
        const QPointer<Checkout> self(this);
        const quint64 generation = m_controllerGeneration;
        const QString locale = m_locale;
        // The filter may be asked after the checkout is gone, hence the QPointer and the locale
        // copied by value. Returning false refuses the request.
        const Status filter = m_view->setRequestFilter([self, generation, locale](const QUrl &url,
                                                                                   const QByteArray &method) {
            // A controller left over from before an adoption fetches nothing more.
            if (!self || self->m_controllerGeneration != generation || self->m_closing || !self->m_preparation)
                return false;
            return isAllowedPreparationResource(url, method, locale);
        });
        // syncLayout() skips prepared pages, so this fixed size is what the unseen page is laid
        // out with.
        return filter && m_controller->setBounds(QRect(0, 0, 400, 600));
    }
    // Forgetting the last rectangle makes syncLayout() send bounds to this controller even if the
    // host has not moved.
    m_lastRect = {};
    m_shown = false;
    syncLayout();
    return true;
}

// The steps run in order and stop at the first refusal, and events are connected last, so a
// controller that could not be restricted reports nothing here. Page scripts are on only outside
// preparation, which is why adoption clears m_preparation before calling this through
// configureController().
bool Checkout::secureSettings()
{
    platform::BrowserSettings *settings = m_controller->settings();
    return settings && settings->setHostObjectsAllowed(false) && settings->setWebMessagesEnabled(false)
           && m_controller->lockDownFeatures() && settings->setScriptEnabled(!m_preparation)
           && m_view->setEvents(this);
}

// Answers whether a top-level navigation may go on, and resets the state that belongs to one page.
// A URL that is not allowed closes the whole checkout as blocked instead of just being skipped.
bool Checkout::navigationStarting(const Navigation &navigation)
{
    if (m_closing || !adoptionStillCurrent())
        return false;
    if (m_preparation ? !isPreparationNavigation(navigation.url) : !isCheckoutNavigationAllowed(navigation.url)) {
        block();
        return false;
    }
    // Later events are matched by this id. Without one they could not be told from those of an
    // earlier page, so the checkout ends.
    if (!navigation.id) {
        failure(QStringLiteral("checkout-initialization"), stepFailed("navigation id"));
        return false;
    }
    m_navigationId = *navigation.id;
    // Only the website's own host and port with the path of m_url counts as the billing page.
    // Other allowed pages, such as one a payment leads to, are revealed without a readiness probe.
    m_billingPage = BackendOrigins::sameHostAndPort(navigation.url, BackendOrigins::current().website)
                    && navigation.url.path() == m_url.path();
    // Together with syncLayout() below this hides a page already shown until the next one has
    // earned its own reveal. m_billingReady is left alone, so a billing page loaded again after it
    // was ready is not probed again.
    m_revealed = false;
    m_readinessNavigation = 0;
    ++m_timingRun; // a new page ends the old one's collection
    m_navigationStartedMs = m_clock.elapsedMs();
    syncLayout();
    if (m_preparation)
        return true;
    // The two callbacks below run the owner's code, which may delete or close the checkout, so
    // both are tested again before members are used.
    QPointer<Checkout> self(this);
    reportStage(8);
    if (self && !m_closing)
        setState(QStringLiteral("loading"));
    return self && !m_closing;
}

// Once adoption is accepted the prepared page stays loaded until its replacement arrives, and in
// that time it may not navigate even to its own URL.
bool Checkout::isPreparationNavigation(const QUrl &url) const
{
    return m_preparationStatus != PreparationStatus::Adopted && url == m_url;
}

void Checkout::contentLoading(std::optional<quint64> id, std::optional<bool> errorPage)
{
    if (m_closing)
        return;
    // Facts that are missing count as failure. An error page matters only for the current
    // navigation: with m_navigationId 8, an error page for id 7 is ignored.
    if (!id || !errorPage || (*id == m_navigationId && *errorPage))
        failure(QStringLiteral("checkout-initialization"), stepFailed("content loading"));
}

// A missing id ends the checkout, while a different id just means a late event of another page.
// The call may also abandon an adoption, so callers must return at once on false.
bool Checkout::isCurrentDocument(std::optional<quint64> id)
{
    if (m_closing || !adoptionStillCurrent())
        return false;
    if (!id) {
        failure(QStringLiteral("checkout-initialization"), stepFailed("document id"));
        return false;
    }
    return *id == m_navigationId;
}

void Checkout::domContentLoaded(std::optional<quint64> id)
{
    if (!isCurrentDocument(id))
        return;
    // This event and navigationCompleted() both lead here for a prepared page, and
    // preparePublicResources() lets only the first one through.
    if (m_preparation)
        return preparePublicResources();
    // The billing page stays hidden until its probe says it is ready. Other pages are shown as
    // soon as their DOM is there, and the "ready" state follows from navigationCompleted().
    if (m_billingPage && !m_billingReady)
        return startReadinessProbe(*id);
    m_revealed = true;
    syncLayout();
}

void Checkout::navigationCompleted(std::optional<quint64> id, std::optional<bool> succeeded)
{
    if (!isCurrentDocument(id))
        return;
    // An unknown outcome is treated like a failed navigation.
    if (!succeeded || !*succeeded)
        return failure(QStringLiteral("checkout-initialization"), stepFailed("navigation"));
    if (m_preparation)
        return preparePublicResources();
    QPointer<Checkout> self(this);
    reportStage(9);
    if (!self || m_closing)
        return;
    if (m_billingPage && !m_billingReady)
        return startReadinessProbe(*id);
    reveal(true);
}

// Frames inside a page may go to about:blank or a secure web address. A refused frame does not
// close the checkout, unlike a refused top-level navigation.
bool Checkout::frameNavigationStarting(const QUrl &url)
{
    return !m_closing && !m_preparation && (url == QUrl(QStringLiteral("about:blank")) || isSecureWebUrl(url));
}

void Checkout::newWindowRequested(const QUrl &target)
{
    // A prepared page opens nothing: the request counts as handled.
    if (m_closing || m_preparation)
        return;
    // A target that is allowed loads in the present view instead of a second window, so it passes
    // the same navigation checks as any other page.
    if (!isCheckoutNavigationAllowed(target))
        return block();
    if (!m_view->navigate(target))
        failure(QStringLiteral("checkout-initialization"), stepFailed("navigate"));
}

void Checkout::externalSchemeRequested(const QUrl &)
{
    if (!m_closing)
        block();
}

// Hands focus back to Quick when the user tabs out of the page. Reasons other than Next count as
// backward, and a chain that leads back to the host leaves focus where it is.
void Checkout::focusLeft(FocusReason reason)
{
    if (m_closing || !m_host)
        return;
    const bool forward = reason == FocusReason::Next;
    QQuickItem *next = m_host->nextItemInFocusChain(forward);
    if (next && next != m_host)
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void Checkout::escapePressed()
{
    const quint64 generation = m_generation;
    // Deletion waits for the event loop, because this call comes from the view that the destructor
    // would tear down. If an adoption starts or ends in failure before then, the generation
    // differs and the object stays.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            delete this;
    });
}

void Checkout::startReadinessProbe(quint64 navigation)
{
    // DOM loading and completion both ask for a probe. Comparing with m_readinessNavigation keeps
    // it to one chain of probes for each navigation.
    if (m_closing || navigation != m_navigationId || !m_billingPage || m_readinessNavigation == navigation)
        return;
    m_readinessNavigation = navigation;
    startTiming();
    runReadinessProbe(navigation);
}

void Checkout::runReadinessProbe(quint64 navigation)
{
    if (m_closing || navigation != m_navigationId || !m_billingPage || !m_view)
        return;
    QPointer<Checkout> self(this);
    const quint64 generation = m_generation;
    const Status request = m_view->executeScript(
        billingReadinessScript(), [self, generation, navigation](platform::Result<QString> json) {
            if (self && self->current(generation))
                self->readinessAnswered(navigation, json);
        });
    // A script that cannot be started ends the checkout, while one that answers with an error is
    // tried again by readinessAnswered().
    if (!request)
        failure(QStringLiteral("billing-readiness-probe"), request.failure());
}

// Decides between revealing, failing and asking again. An adoption that is no longer current is
// abandoned here before the answer is read.
void Checkout::readinessAnswered(quint64 navigation, const platform::Result<QString> &json)
{
    if (!m_billingPage || navigation != m_navigationId || !adoptionStillCurrent())
        return;
    std::optional<QJsonObject> probe;
    // A script error, an overlong answer or one that is not an object leaves the probe empty. That
    // counts as NotYet and is retried within the time limit.
    if (json)
        probe = scriptResultObject(*json, kMaxReadinessChars);
    BillingReadiness readiness = BillingReadiness::NotYet;
    if (probe) {
        recordCheckoutReadiness(*probe);
        readiness = evaluateBillingReadiness(*probe, !m_billingReady);
    }
    if (readiness == BillingReadiness::Failed)
        return failure(QStringLiteral("billing-bootstrap-failed"), stepFailed("billing bootstrap"));
    if (readiness == BillingReadiness::Ready) {
        m_billingReady = true;
        return reveal(true);
    }
    // The limit runs from the start of the navigation, not from the first probe. It is tested
    // after Ready, so a late but good answer still reveals the page.
    if (m_clock.elapsedMs() - m_navigationStartedMs > kReadinessTimeoutMs)
        return failure(QStringLiteral("billing-readiness-timeout"), timedOut("billing readiness"));
    const quint64 generation = m_generation;
    m_clock.singleShot(kReadinessRetryMs, this, [this, generation, navigation] {
        if (current(generation))
            runReadinessProbe(navigation);
    });
}

// Shows the page and ends the phase in which an adoption can be abandoned. The layout comes before
// the focus, since a hidden page should not receive it, and setState() may delete the checkout,
// hence the test before timing starts.
void Checkout::reveal(bool ready)
{
    m_revealed = true;
    m_adoptNavigating = false;
    syncLayout();
    focusContentIfHostFocused();
    QPointer<Checkout> self(this);
    if (ready)
        setState(QStringLiteral("ready"));
    if (self && !m_closing)
        startTiming();
}

// A new run number makes pending retries of the earlier run stop at their next check, so calling
// this again at reveal() restarts the attempts from 0 without two loops running side by side.
void Checkout::startTiming()
{
    collectTiming(++m_timingRun, 0);
}

// Asks the billing page for its figures up to kTimingAttempts times in a run. Timing is optional:
// a refusal or a bad answer leads to a retry or to nothing, not to a failed checkout.
void Checkout::collectTiming(quint64 run, int attempt)
{
    if (m_closing || run != m_timingRun || !m_view || !m_callbacks.onTiming || !m_billingPage
        || attempt >= kTimingAttempts)
        return;
    QPointer<Checkout> self(this);
    const quint64 generation = m_generation;
    // Both the wait and the next attempt test the checkout again, as it may be deleted or adopted
    // in between.
    const auto retry = [self, generation, run, attempt] {
        if (self && self->current(generation))
            self->m_clock.singleShot(kTimingRetryMs, self, [self, generation, run, attempt] {
                if (self && self->current(generation))
                    self->collectTiming(run, attempt + 1);
            });
    };
    const Status request = m_view->executeScript(
        websiteTimingScript(), [self, generation, run, retry](platform::Result<QString> json) {
            if (!self || !self->current(generation) || run != self->m_timingRun)
                return;
            const QJsonObject timing = json ? websiteTimingFromResult(*json) : QJsonObject();
            if (!timing.isEmpty())
                self->m_callbacks.onTiming(timing);
            // Partial figures have already been passed on, so the owner may get several reports in
            // one run. Asking goes on until the layout frame figure is there, and retry() tests
            // self again because onTiming may have deleted the checkout.
            if (!timing.contains(QLatin1String("content_layout_frame")))
                retry();
        });
    if (!request)
        retry();
}

void Checkout::recordCheckoutReadiness(const QJsonObject &probe)
{
    // A negative start means that no navigation has begun, and gives an elapsed time of 0.
    const qint64 elapsed = m_navigationStartedMs < 0 ? 0 : m_clock.elapsedMs() - m_navigationStartedMs;
    // The qualified name is needed: a plain call would find this member function first.
    corvel::recordCheckoutReadiness(probe, elapsed, &m_lastReadinessFlags);
}

// Brings the native browser in line with the Quick item. It may be called at any time and as often
// as wanted, since it acts only on differences from the last rectangle, position and shown state.
void Checkout::syncLayout()
{
    if (!m_childWindow || m_preparation)
        return;
    QRect rect;
    // The rectangle stays null while the checkout is closing, the host or window is hidden, or the
    // window is minimized, and a null rectangle hides the browser below.
    if (!m_closing && m_host && m_window && m_host->isVisible() && m_window->isVisible()
        && m_window->visibility() != QWindow::Minimized && m_host->window() == m_window) {
        const QRectF scene = m_host->mapRectToScene(QRectF(0, 0, m_host->width(), m_host->height()));
        rect = checkoutDeviceRect(scene, m_window->size(), m_window->effectiveDevicePixelRatio());
    }
    if (rect.isNull() || !m_controller) {
        if (m_shown)
            hideBrowser();
        return;
    }
    if (rect != m_lastRect) {
        m_childWindow->setGeometry(rect);
        // The controller's bounds are relative to the child window. A rectangle at 40,60 of 800 by
        // 600 places the child window there and gives the controller 0,0 with 800 by 600.
        m_controller->setBounds(QRect(0, 0, rect.width(), rect.height()));
        m_lastRect = rect;
    }
    // A moved window can leave the rectangle unchanged, so the controller is told about the move
    // separately.
    if (m_window->position() != m_lastWindowPos) {
        m_controller->notifyParentWindowMoved();
        m_lastWindowPos = m_window->position();
    }
    if (m_revealed && !m_shown) {
        m_controller->setVisible(true);
        m_childWindow->setVisible(true);
        m_shown = true;
    } else if (!m_revealed && m_shown) {
        hideBrowser();
    }
}

void Checkout::hideBrowser()
{
    if (m_childWindow)
        m_childWindow->setVisible(false);
    if (m_controller)
        m_controller->setVisible(false);
    m_shown = false;
}

void Checkout::focusContentIfHostFocused()
{
    if (m_host && m_host->hasActiveFocus() && m_controller)
        m_controller->moveFocusIntoContent();
}

void Checkout::setState(const QString &state)
{
    if (m_callbacks.onState)
        m_callbacks.onState(state);
}

void Checkout::reportStage(int stage)
{
    if (m_callbacks.onStage)
        m_callbacks.onStage(stage);
}

void Checkout::failure(const QString &stage, const Failure &cause)
{
    // Only the first failure is recorded. Those that follow from closing are dropped here.
    if (m_closing)
        return;
    recordCheckoutFailure(stage, cause);
    fail();
}

void Checkout::fail()
{
    close(QStringLiteral("error"));
}

void Checkout::block()
{
    close(QStringLiteral("blocked"));
}

// Ends the work but not the object: it marks the checkout closed, reports the state, then stops
// and hides the page. m_closing is set before the report, so calls made from the callback already
// find it closed.
void Checkout::close(const QString &state)
{
    m_closing = true;
    // A preparation that has not been adopted can no longer be reused or adopted once closed.
    if (m_preparation
        && (m_preparationStatus == PreparationStatus::Pending || m_preparationStatus == PreparationStatus::Ready))
        m_preparationStatus = PreparationStatus::Failed;
    QPointer<Checkout> self(this);
    setState(state);
    if (!self)
        return;
    if (m_view)
        m_view->stop();
    // Closing hides a shown browser.
    syncLayout();
}

void Checkout::armPreparationTimeout()
{
    m_clock.singleShot(kPreparationTimeoutMs, this, [this] {
        // Only a preparation still pending runs out. One that became ready in time is not ended by
        // this timer.
        if (m_preparation && m_preparationStatus == PreparationStatus::Pending) {
            m_preparationStatus = PreparationStatus::Failed;
            failure(QStringLiteral("checkout-initialization"), stepFailed("preparation time limit"));
        }
    });
}

platform::ControllerOptions Checkout::anonymousOptions(platform::ControllerOptions options) const
{
    options.inPrivate = true;
    options.profileName = kAnonymousProfile;
    return options;
}

void Checkout::preparePublicResources()
{
    if (m_publicResourcesStarted || m_closing || !m_preparation || !m_view)
        return;
    // Set before the request, so the second page event cannot start the script again.
    m_publicResourcesStarted = true;
    QPointer<Checkout> self(this);
    const quint64 generation = m_generation;
    const Status request =
        m_view->executeIsolatedScript(publicResourcesScript(), [self, generation](platform::Result<QString> json) {
            if (!self || !self->current(generation) || !self->m_preparation)
                return;
            // Script results arrive as JSON text, so the boolean is compared as the word true.
            if (!json || *json != QLatin1String("true"))
                return self->failure(QStringLiteral("checkout-initialization"), stepFailed("public resources"));
            self->pollPublicResources(0);
        });
    if (!request)
        failure(QStringLiteral("checkout-initialization"), stepFailed("executeIsolatedScript"));
}

// Asks again until the page gives a final answer or the attempts are used up. "1" means ready,
// "-1" or a script error fails at once, and other answers wait for the next poll.
void Checkout::pollPublicResources(int attempt)
{
    if (m_closing || !m_preparation || !m_view)
        return;
    if (attempt >= kPublicResourcePolls)
        return failure(QStringLiteral("checkout-initialization"), stepFailed("public resources"));
    QPointer<Checkout> self(this);
    const quint64 generation = m_generation;
    const Status request = m_view->executeIsolatedScript(
        publicResourcesPollScript(), [self, generation, attempt](platform::Result<QString> json) {
            if (!self || !self->current(generation) || !self->m_preparation)
                return;
            if (!json || *json == QLatin1String("-1"))
                return self->failure(QStringLiteral("checkout-initialization"), stepFailed("public resources"));
            if (*json == QLatin1String("1")) {
                if (self->m_preparationStatus == PreparationStatus::Pending)
                    self->m_preparationStatus = PreparationStatus::Ready;
                return;
            }
            self->m_clock.singleShot(kPublicResourcePollMs, self, [self, generation, attempt] {
                if (self && self->current(generation))
                    self->pollPublicResources(attempt + 1);
            });
        });
    if (!request)
        failure(QStringLiteral("checkout-initialization"), stepFailed("executeIsolatedScript"));
}

bool Checkout::matchesPreparation(const QString &locale, double scope) const
{
    return (m_preparationStatus == PreparationStatus::Pending || m_preparationStatus == PreparationStatus::Ready)
           && isPreparationScope(scope) && scope == m_scope && locale == m_locale;
}

// A preparation still pending may be kept for reuse, while canAdopt() accepts only one that is
// Ready.
bool Checkout::canBeReusedFor(const QQuickItem *host, const QString &locale, double scope) const
{
    return m_preparation && !m_closing && host && host == m_host && host->window() == m_window
           && matchesPreparation(locale, scope);
}

bool Checkout::canAdopt(const QQuickItem *host, const QUrl &url, double scope) const
{
    // The prepared page must be finished, still in the same host and window, and made for the same
    // scope. A mismatch is a plain refusal that leaves the preparation as it was.
    if (!m_preparation || m_closing || !m_view || !m_controller || !host || !purchaseCurrent()
        || m_preparationStatus != PreparationStatus::Ready || host != m_host || host->window() != m_window
        || !isPreparationScope(scope) || scope != m_scope || !isCheckoutUrl(url))
        return false;
    // All values are compared as a list, so the URL must name the prepared locale exactly once. A
    // missing ky_locale gives an empty list and a repeated one a list of two, and both are
    // refused.
    const QStringList locales = QUrlQuery(url).allQueryItemValues(QStringLiteral("ky_locale"), QUrl::FullyDecoded);
    return locales == QStringList { m_locale } && url.path() == m_url.path()
           && checkoutBrowserLanguage(m_locale) == paymentLocaleFromUrl(url);
}

// Turns a ready preparation into a real checkout. True means that the adoption was accepted, not
// that it succeeded: later trouble reaches the owner through the state callback.
bool Checkout::adopt(QQuickItem *host, const QUrl &url, double scope, Callbacks callbacks,
                     std::function<bool()> isCurrent)
{
    // The new check is in place only while canAdopt() runs and is then swapped back, so a refused
    // adoption leaves the old one untouched.
    std::swap(m_isCurrent, isCurrent);
    const bool adoptable = canAdopt(host, url, scope);
    std::swap(m_isCurrent, isCurrent);
    if (!adoptable)
        return false;
    m_preparationStatus = PreparationStatus::Adopted;
    m_callbacks = std::move(callbacks);
    m_isCurrent = std::move(isCurrent);
    // Two phases are tracked: clearing lasts until the new controller's site data is gone,
    // navigating until the page is revealed. Both start here and either one lets abortAdoption()
    // act.
    m_adoptClearing = true;
    m_adoptNavigating = true;
    m_url = withPaymentLocale(url, paymentLocaleFromUrl(url));
    m_navigationId = 0;
    m_billingPage = false;
    m_revealed = false;
    hideBrowser();
    // Callbacks that captured the earlier number belong to the preparation and are no longer
    // current.
    const quint64 generation = ++m_generation;
    QPointer<Checkout> self(this);
    reportStage(12);
    // The checkout was taken over even if the stage callback closed or deleted it, so the answer
    // is still true.
    if (!self || m_closing)
        return true;
    // begin() sets no load limit for a prepared page, so this one covers the whole adoption. Time
    // that runs out while clearing abandons it, and afterwards a page not yet revealed is an
    // ordinary load timeout.
    m_clock.singleShot(kAdoptionTimeoutMs, this, [this, generation] {
        if (generation != m_generation || m_closing)
            return;
        if (m_adoptClearing)
            abandonAdoption();
        else if (!m_revealed)
            failure(QStringLiteral("initial-load-timeout"), timedOut("initial load"));
    });
    const std::optional<platform::ControllerOptions> options = m_environment->privateControllerOptions();
    // A second controller is needed because the first was set up with scripts off and a request
    // filter. It keeps the same environment and anonymous options.
    const Status request =
        options ? m_environment->requestController(
                      *m_childWindow, anonymousOptions(*options),
                      [self, generation](Status result, std::unique_ptr<platform::BrowserController> controller) {
                          if (self)
                              self->adoptedControllerCompleted(generation, result, std::move(controller));
                          else if (controller)
                              controller->close();
                      })
                : Status(platform::notOffered("privateControllerOptions"));
    if (!request)
        abandonAdoption();
    return true;
}

void Checkout::adoptedControllerCompleted(quint64 generation, const Status &result,
                                          std::unique_ptr<platform::BrowserController> controller)
{
    // An answer that comes too late or for a purchase no longer current closes both controllers,
    // so neither the new page nor the prepared one stays alive.
    if (m_closing || !m_adoptClearing || generation != m_generation || !purchaseCurrent()) {
        if (controller)
            controller->close();
        if (m_controller)
            m_controller->close();
        if (!m_closing)
            abandonAdoption();
        return;
    }
    if (!result || !controller) {
        m_controller->close();
        return abandonAdoption();
    }
    // The old controller must close before it is replaced. If it does not, the new one is closed
    // and the adoption given up.
    if (!controller->setVisible(false) || !m_controller->close()) {
        controller->close();
        return abandonAdoption();
    }
    // The old view is not to be used once its controller is replaced, and configureController()
    // fetches the new one.
    m_view = nullptr;
    m_controller = std::move(controller);
    m_controllerGeneration = m_generation;
    // Cleared before configureController(), which then enables scripts, installs no filter and
    // follows the host's layout.
    m_preparation = false;
    if (!configureController())
        return abandonAdoption();
    if (!m_adoptClearing || !purchaseCurrent())
        return abandonAdoption();
    QPointer<Checkout> self(this);
    reportStage(7);
    if (!self || m_closing)
        return;
    // Navigation waits for the site data to be cleared, so the purchase starts without what an
    // earlier page left in the profile.
    platform::BrowserProfile *profile = m_controller->profile();
    const Status request = profile ? profile->clearSiteData([self, generation](Status cleared) {
        if (self)
            self->adoptedSiteDataCleared(generation, cleared);
    })
                                   : Status(platform::notOffered("profile"));
    if (!request)
        abandonAdoption();
}

void Checkout::adoptedSiteDataCleared(quint64 generation, const Status &result)
{
    if (m_closing)
        return;
    if (!m_adoptClearing || generation != m_generation || !purchaseCurrent() || !result)
        return abandonAdoption();
    QPointer<Checkout> self(this);
    reportStage(13);
    if (!self || m_closing)
        return;
    // Tested again because the stage callback ran the owner's code, which may have changed whether
    // the purchase is current.
    if (!m_adoptClearing || generation != m_generation || !purchaseCurrent())
        return abandonAdoption();
    // The constructor did not start the timer for a prepared page. From here on the checkout is
    // laid out like any other.
    m_layoutTimer.start();
    syncLayout();
    // Ends the clearing phase before navigation, so a timeout from now on is reported as a load
    // timeout.
    m_adoptClearing = false;
    if (!m_view->navigate(m_url))
        failure(QStringLiteral("checkout-initialization"), stepFailed("navigate"));
}

// More than a test: if the purchase is no longer current while the adopted page loads, it abandons
// the adoption itself. After reveal() it lets everything pass.
bool Checkout::adoptionStillCurrent()
{
    if (!m_adoptNavigating || purchaseCurrent())
        return true;
    abandonAdoption();
    return false;
}

void Checkout::abandonAdoption()
{
    // The flags are cleared first, so an abortAdoption() made from the state callback finds
    // nothing left to do.
    m_adoptClearing = false;
    m_adoptNavigating = false;
    if (m_closing)
        return;
    recordCheckoutFailure(QStringLiteral("checkout-initialization"), stepFailed("adoption"));
    QPointer<Checkout> self(this);
    fail();
    if (!self)
        return;
    // Raised so that answers still on their way count as outdated, then the controller is closed
    // instead of waiting for the destructor.
    ++m_generation;
    if (m_controller)
        m_controller->close();
}

void Checkout::abortAdoption()
{
    // Once the page is revealed both flags are clear and an abort has no effect.
    if (m_adoptClearing || m_adoptNavigating)
        abandonAdoption();
}

platform::BrowserRuntime *checkoutBrowserRuntime()
{
    RuntimeSlot &slot = runtimeSlot();
    if (!slot.chosen) {
        // Marked before loading, so a missing or broken plugin is looked for only once and later
        // calls return null at once.
        slot.chosen = true;
        loadCheckoutBrowserPlugin(QCoreApplication::applicationDirPath() + u'/' + kCheckoutBrowserPlugin);
    }
    return slot.runtime;
}

void setCheckoutBrowserRuntime(platform::BrowserRuntime *runtime)
{
    // A null runtime also counts as chosen, which keeps the plugin from being looked for
    // afterwards.
    runtimeSlot() = { runtime, true };
}

bool loadCheckoutBrowserPlugin(const QString &file)
{
    if (!QFileInfo::exists(file))
        return false;
    // Destroying a QPluginLoader does not unload its plugin, so the runtime kept in the slot
    // outlives this local loader.
    QPluginLoader loader(file);
    auto *plugin = qobject_cast<platform::EmbeddedBrowserPlugin *>(loader.instance());
    if (!plugin) {
        qWarning("KY checkout browser not loaded: %s", qPrintable(loader.errorString()));
        return false;
    }
    setCheckoutBrowserRuntime(&plugin->runtime());
    return true;
}

bool checkoutHostSupported()
{
    return processHasInteractiveSession();
}

// A status set for tests wins over the real checks. The host is tested before the runtime, so an
// unsupported host does not cause the plugin to be loaded.
QString secureCheckoutEnvironmentStatus()
{
    if (const std::optional<CheckoutRuntime> set = checkoutRuntimeForTests())
        return checkoutRuntimeText(*set);
    if (!checkoutHostSupported())
        return checkoutRuntimeText(CheckoutRuntime::UnsupportedHost);
    platform::BrowserRuntime *runtime = checkoutBrowserRuntime();
    // A runtime that cannot name its installed version, or gives an empty one, counts as missing.
    const bool available = runtime && [runtime] {
        const platform::Result<QString> version = runtime->installedVersion();
        return version && !version->isEmpty();
    }();
    return checkoutRuntimeText(available ? CheckoutRuntime::Available : CheckoutRuntime::Missing);
}

Checkout *createPreparedCheckout(QQuickItem *host, const QString &locale, double scope)
{
    platform::BrowserRuntime *runtime = checkoutBrowserRuntime();
    // The host becomes the QObject parent, which Qt requires to live in the thread that creates
    // the child. A null return means that nothing was started.
    if (!runtime || !host || !host->window() || host->thread() != QThread::currentThread() || !checkoutHostSupported()
        || !isSupportedCheckoutLocale(locale) || !isPreparationScope(scope))
        return nullptr;
    return new Checkout(host, Checkout::Preparation { locale, scope }, *runtime, CheckoutClock::system());
}

bool reusePreparedCheckout(QObject *object, QQuickItem *host, const QString &locale, double scope)
{
    // The object may be null or of another type. The cast then gives null and the answer is false.
    auto *checkout = qobject_cast<Checkout *>(object);
    return checkout && checkout->canBeReusedFor(host, locale, scope);
}

bool adoptPreparedCheckout(QObject *object, QQuickItem *host, const QUrl &url, double scope,
                           Checkout::Callbacks callbacks, std::function<bool()> isCurrent)
{
    auto *checkout = qobject_cast<Checkout *>(object);
    // Repeats the checks of createSecureCheckout() for the host and URL, then leaves to adopt()
    // what depends on the preparation itself.
    if (!checkout || !host || !host->window() || host->thread() != QThread::currentThread()
        || !checkoutHostSupported() || !isCheckoutUrl(url) || paymentLocaleFromUrl(url).isEmpty())
        return false;
    return checkout->adopt(host, url, scope, std::move(callbacks), std::move(isCurrent));
}

void abortCheckoutAdoption(QObject *object)
{
    if (auto *checkout = qobject_cast<Checkout *>(object))
        checkout->abortAdoption();
}

Checkout *createSecureCheckout(QQuickItem *host, const QUrl &url, Checkout::Callbacks callbacks)
{
    platform::BrowserRuntime *runtime = checkoutBrowserRuntime();
    // A URL without a usable payment language is refused here, before a checkout exists that
    // begin() would have to fail. The new checkout belongs to the host.
    if (!runtime || !host || !host->window() || !isCheckoutUrl(url) || paymentLocaleFromUrl(url).isEmpty()
        || !checkoutHostSupported() || host->thread() != QThread::currentThread())
        return nullptr;
    return new Checkout(host, url, std::move(callbacks), *runtime, CheckoutClock::system());
}

} // namespace corvel
