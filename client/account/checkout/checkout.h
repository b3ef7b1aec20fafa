#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "platform/browser/browserruntime.h"

class QQuickItem;
class QQuickWindow;

namespace corvel {

class CheckoutClock;

// The embedded checkout: the web site's billing page, which hands the signed-in
// account over to the payment provider, in a private browser kept exactly over
// the host item of the client's window. It shows only the pages the policy
// allows, stays hidden until the page is usable, opens nothing outside itself,
// and fails visibly with a record support can read. GUI thread only; the host
// item is its parent.
class Checkout : public QObject, private platform::BrowserViewEvents
{
    Q_OBJECT

public:
    struct Callbacks
    {
        // "loading", "ready", "error" or "blocked".
        std::function<void(const QString &)> onState;
        // Once, when the object goes.
        std::function<void()> onClosed;
        // The UI-timing stages 6 to 9.
        std::function<void(int)> onStage;
        // The page's own timing figures.
        std::function<void(const QJsonObject &)> onTiming;
    };

    static constexpr int kInitialLoadTimeoutMs = 45000;
    static constexpr qint64 kReadinessTimeoutMs = 44999;
    static constexpr int kReadinessRetryMs = 150;
    static constexpr int kTimingRetryMs = 400;
    static constexpr int kTimingAttempts = 30;
    static constexpr qsizetype kMaxReadinessChars = 1024;
    static constexpr int kPreparationTimeoutMs = 30000;
    static constexpr int kPublicResourcePollMs = 100;
    static constexpr int kPublicResourcePolls = 80;
    static constexpr int kAdoptionTimeoutMs = 45000;
    inline static const QString kAnonymousProfile = QStringLiteral("KYAnonymousOneUse");

    // A checkout prepared ahead, for the window's language and preparation
    // scope: hidden, anonymous, with the page's own scripts off, it loads the
    // public billing page and its module scripts and waits to be adopted.
    struct Preparation
    {
        QString locale;
        double scope = 0;
    };
    enum class PreparationStatus { Pending = 0, Ready = 1, Adopted = 2, Failed = 3 };

    Checkout(QQuickItem *host, const QUrl &url, Callbacks callbacks, platform::BrowserRuntime &runtime,
             CheckoutClock &clock);
    Checkout(QQuickItem *host, const Preparation &preparation, platform::BrowserRuntime &runtime,
             CheckoutClock &clock);
    ~Checkout() override;

    bool isPreparation() const { return m_preparation; }
    PreparationStatus preparationStatus() const { return m_preparationStatus; }
    // Still pending or ready, for exactly that language and scope.
    bool matchesPreparation(const QString &locale, double scope) const;
    // A prepared checkout, not closing, over that host item in its window,
    // for that language and scope.
    bool canBeReusedFor(const QQuickItem *host, const QString &locale, double scope) const;
    // Takes a purchase over a ready prepared checkout: a fresh private
    // controller on the same environment, the site data cleared, then the
    // checkout URL as an ordinary checkout. False, keeping none of the
    // callbacks, when anything does not match; isCurrent is asked at every
    // later step, and a purchase no longer current ends the adoption.
    bool adopt(QQuickItem *host, const QUrl &url, double scope, Callbacks callbacks, std::function<bool()> isCurrent);
    // Ends an adoption still clearing or navigating with "error".
    void abortAdoption();

    // Writes the readiness record when the probe's flags differ from the last written.
    void recordCheckoutReadiness(const QJsonObject &probe);

    bool isRevealed() const { return m_revealed; }
    bool isShown() const { return m_shown; }

private:
    Checkout(QQuickItem *host, const QUrl &url, Callbacks callbacks, platform::BrowserRuntime &runtime,
             CheckoutClock &clock, std::optional<Preparation> preparation);
    void begin();
    void environmentCompleted(const platform::Status &result, std::unique_ptr<platform::BrowserEnvironment> environment);
    void controllerCompleted(const platform::Status &result, std::unique_ptr<platform::BrowserController> controller);
    bool configureController();
    bool secureSettings();

    // BrowserViewEvents
    bool navigationStarting(const Navigation &navigation) override;
    void contentLoading(std::optional<quint64> id, std::optional<bool> errorPage) override;
    void domContentLoaded(std::optional<quint64> id) override;
    void navigationCompleted(std::optional<quint64> id, std::optional<bool> succeeded) override;
    bool frameNavigationStarting(const QUrl &url) override;
    void newWindowRequested(const QUrl &target) override;
    void externalSchemeRequested(const QUrl &url) override;
    void focusLeft(FocusReason reason) override;
    void escapePressed() override;

    // An event of the current navigation's document; an unreadable id fails.
    bool isCurrentDocument(std::optional<quint64> id);
    void startReadinessProbe(quint64 navigation);
    void runReadinessProbe(quint64 navigation);
    void readinessAnswered(quint64 navigation, const platform::Result<QString> &json);
    void startTiming();
    void collectTiming(quint64 run, int attempt);
    void reveal(bool ready);

    // Preparation and adoption.
    void armPreparationTimeout();
    bool isPreparationNavigation(const QUrl &url) const;
    void preparePublicResources();
    void pollPublicResources(int attempt);
    bool canAdopt(const QQuickItem *host, const QUrl &url, double scope) const;
    void adoptedControllerCompleted(quint64 generation, const platform::Status &result,
                                    std::unique_ptr<platform::BrowserController> controller);
    void adoptedSiteDataCleared(quint64 generation, const platform::Status &result);
    bool purchaseCurrent() const { return m_isCurrent && m_isCurrent(); }
    // While an adopted purchase navigates: whether it is still current; if
    // not, the adoption is abandoned.
    bool adoptionStillCurrent();
    void abandonAdoption();
    platform::ControllerOptions anonymousOptions(platform::ControllerOptions options) const;

    void syncLayout();
    void hideBrowser();
    void focusContentIfHostFocused();
    void setState(const QString &state);
    void reportStage(int stage);
    // Records the failure, then fails.
    void failure(const QString &stage, const platform::Failure &cause);
    void fail();
    void block();
    // Fails or blocks: nothing more is shown or handled; the owner closes the object.
    void close(const QString &state);
    // Whether a completion or event captured now may still act.
    bool current(quint64 generation) const { return !m_closing && generation == m_generation; }

    QPointer<QQuickItem> m_host;
    QPointer<QQuickWindow> m_window;
    QUrl m_url;
    Callbacks m_callbacks;
    platform::BrowserRuntime &m_runtime;
    CheckoutClock &m_clock;
    QTemporaryDir m_profileDir;
    std::unique_ptr<platform::BrowserChildWindow> m_childWindow;
    QTimer m_layoutTimer;
    bool m_closing = false;
    bool m_shown = false;
    bool m_revealed = false;
    QJsonObject m_lastReadinessFlags;
    qint64 m_navigationStartedMs = -1;
    quint64 m_readinessNavigation = 0;
    bool m_billingReady = false;
    quint64 m_generation = 1;
    quint64 m_controllerGeneration = 1;
    quint64 m_navigationId = 0;
    quint64 m_timingRun = 0;
    bool m_billingPage = false;
    QRect m_lastRect;
    QPoint m_lastWindowPos;
    std::unique_ptr<platform::BrowserEnvironment> m_environment;
    std::unique_ptr<platform::BrowserController> m_controller;
    platform::BrowserView *m_view = nullptr;

    bool m_preparation = false;
    QString m_locale;
    double m_scope = 0;
    PreparationStatus m_preparationStatus = PreparationStatus::Pending;
    bool m_publicResourcesStarted = false;
    bool m_adoptClearing = false;
    bool m_adoptNavigating = false;
    std::function<bool()> m_isCurrent;
};

// The runtime checkouts are made with: the one set, else the browser plugin
// beside the program, looked for on first use; none where there is no
// embeddable browser, and then no checkout opens.
platform::BrowserRuntime *checkoutBrowserRuntime();
void setCheckoutBrowserRuntime(platform::BrowserRuntime *runtime);
inline const QString kCheckoutBrowserPlugin = QStringLiteral("ky-checkout-webengine.so");
// Loads that plugin file and takes its runtime; false when it cannot.
bool loadCheckoutBrowserPlugin(const QString &file);

// Whether this process may show the checkout: a person's desktop session.
bool checkoutHostSupported();

// Whether the window can offer the embedded checkout: "unsupported-host"
// outside a person's desktop session, "available" when the browser runtime
// reports a version, "runtime-missing" otherwise (a test's answer first).
QString secureCheckoutEnvironmentStatus();

// A checkout of that URL over the host item, when the item has a window, the
// URL is a checkout URL with a payment language, the host is supported, a
// runtime is there and the item lives on this thread; otherwise none.
Checkout *createSecureCheckout(QQuickItem *host, const QUrl &url, Checkout::Callbacks callbacks);

// A prepared checkout over the host item, when the item has a window and
// lives on this thread, the host is supported, a runtime is there, and the
// language and scope are valid; otherwise none.
Checkout *createPreparedCheckout(QQuickItem *host, const QString &locale, double scope);
// Whether object is a prepared checkout that may stay for these arguments.
bool reusePreparedCheckout(QObject *object, QQuickItem *host, const QString &locale, double scope);
// Hands the purchase of that checkout URL to a prepared checkout; false
// when it is none or does not match, and the purchase opens a fresh one.
bool adoptPreparedCheckout(QObject *object, QQuickItem *host, const QUrl &url, double scope,
                           Checkout::Callbacks callbacks, std::function<bool()> isCurrent);
// Ends the adoption of a checkout still adopting; nothing otherwise.
void abortCheckoutAdoption(QObject *object);

} // namespace corvel
