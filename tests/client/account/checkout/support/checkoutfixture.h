/*
 * Runs a Checkout against a scripted browser and a hand-moved clock, so a test decides when each
 * event and timeout happens. A test builds a Fixture, calls open() or prepare(), plays the browser
 * through events() and moves on with tick(). What the checkout reports through its callbacks
 * collects in the fixture's lists for the test to compare.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutclock.h"
#include "client/account/checkout/checkoutrecords.h"
#include "tests/doubles/platform/browser/scriptedbrowserruntime.h"

// One checkout over a host item of a shown window, on the scripted browser
// and a clock the test moves.
namespace corvel::checkouttest {

using Navigation = platform::BrowserViewEvents::Navigation;
using platform::BrowserScenario;
using platform::ScriptedBrowserRuntime;


const QString kToken = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123_-Q");
const QString kSite = QStringLiteral("https://www.kestrelyard.example");
// Built from the two constants above, so it has to stay below them: they are initialised in order
// of declaration.
const QUrl kCheckoutUrl(kSite + QStringLiteral("/de/billing/?ky_locale=de&ky_payment_locale=xx#ky_handoff=") + kToken);
const QRect kHostRect(10, 20, 300, 200);

// Time as the test moves it: a timer fires when the test advances past it.
class ManualClock : public CheckoutClock
{
public:
    qint64 elapsedMs() const override { return m_now; }
    // Only records the timer. Even one of 0 ms waits for the next advance().
    void singleShot(int ms, QObject *context, std::function<void()> call) override
    {
        m_timers.append({ m_now + ms, m_sequence++, context, std::move(call) });
    }
    // Fires due timers in order of time, each with the clock set to its own due time. From 0,
    // advance(100) with timers at 50 and 30 runs them at 30 and 50 and ends at 100. A timer that a
    // call adds within the span fires in the same advance.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                // The strict comparison lets the timer added first win when two are due together.
                if (it->due <= target && (next == m_timers.end() || it->due < next->due))
                    next = it;
            }
            if (next == m_timers.end())
                break;
            // Copied and erased before the call, since the call may add timers and so invalidate
            // iterators into the list.
            const Timer timer = *next;
            m_timers.erase(next);
            m_now = timer.due;
            // The pointer is null once the context object is gone, and the call is then dropped.
            if (timer.context)
                timer.call();
        }
        m_now = target;
    }

private:
    struct Timer
    {
        qint64 due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    qint64 m_now = 0;
    quint64 m_sequence = 0;
    QList<Timer> m_timers;
};

inline QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Everything but bootReady already has its finished value, so that flag alone decides what differs
// between two probes.
inline QJsonObject probe(bool ready)
{
    return QJsonObject { { "clientContext", true }, { "bootReady", ready }, { "bootFailed", false },
                         { "sessionReady", true },  { "handoffReady", true }, { "layoutReady", true },
                         { "visibleImages", 2 },    { "missingImages", 0 } };
}

// A file that cannot be opened and one that holds no JSON object both give an empty object.
inline QJsonObject readRecord(const QString &name)
{
    QFile file(QDir(checkoutRecordFolder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One checkout over a host item of a shown window, on the scripted browser.
struct Fixture
{
    // The scenario text has to be one that parses, as the result is dereferenced at once.
    explicit Fixture(const QString &scenario = QString())
        : runtime(*BrowserScenario::parse(scenario))
    {
        window.resize(800, 600);
        host = new QQuickItem(window.contentItem());
        host->setPosition(kHostRect.topLeft());
        host->setSize(kHostRect.size());
        window.show();
    }
    // The QPointer does not own the checkout. Deleting it here, before the members go, keeps the
    // runtime, the clock and the lists its callbacks write to alive until it is gone.
    ~Fixture() { delete checkout; }

    // Callbacks that write down what the checkout reports.
    Checkout::Callbacks callbacks()
    {
        Checkout::Callbacks callbacks;
        callbacks.onState = [this](const QString &state) { states.append(state); };
        callbacks.onClosed = [this] { ++closed; };
        callbacks.onStage = [this](int stage) { stages.append(stage); };
        callbacks.onTiming = [this](const QJsonObject &timing) { timings.append(timing); };
        return callbacks;
    }
    void open(const QUrl &url = kCheckoutUrl) { checkout = new Checkout(host, url, callbacks(), runtime, clock); }
    void prepare(const QString &locale = QStringLiteral("de"), double scope = 1)
    {
        // Unlike open(), this passes no callbacks.
        checkout = new Checkout(host, Checkout::Preparation { locale, scope }, runtime, clock);
    }
    platform::ScriptedBrowserRecord &record() { return runtime.record(); }
    platform::BrowserViewEvents *events() { return record().events; }
    // The checkout's first navigation, as the page reports it.
    bool startNavigation(quint64 id, const QUrl &url)
    {
        // Needs a view whose events are already recorded; the result is the checkout's answer to
        // the navigation.
        return events()->navigationStarting(Navigation { id, url });
    }
    // What the scripted browser posted, and what that posted in turn.
    void deliver()
    {
        // Dispatches posted events without running an event loop, so real Qt timers do not fire in
        // between.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    void tick(qint64 ms)
    {
        // The clock moves first, so what the fired timers post is delivered in the same tick. A
        // timer set during that delivery waits for the next one.
        clock.advance(ms);
        deliver();
    }
    int scriptCount(const QString &script) const { return int(runtime.record().scripts.count(script)); }

    QQuickWindow window;
    QQuickItem *host = nullptr;
    ScriptedBrowserRuntime runtime;
    ManualClock clock;
    QPointer<Checkout> checkout;
    QStringList states;
    QList<int> stages;
    QList<QJsonObject> timings;
    int closed = 0;
};


} // namespace corvel::checkouttest
