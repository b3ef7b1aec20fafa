#include "tests/doubles/platform/browser/scriptedbrowserruntime.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/faults/systemerrors.h"

namespace corvel::platform {

namespace {

struct Context
{
    BrowserScenario scenario;
    std::shared_ptr<ScriptedBrowserRecord> record;
    QPointer<QObject> deliveries;

    // Later, through the event loop, or when a test delivers what it held;
    // never when the scenario keeps it silent.
    void deliver(const QString &completion, std::function<void()> call) const
    {
        if (scenario.silentCompletion == completion || !deliveries)
            return;
        if (record->holdCompletions) {
            record->heldCompletions.append([deliveries = deliveries, call = std::move(call)] {
                if (deliveries)
                    call();
            });
            return;
        }
        QMetaObject::invokeMethod(deliveries, std::move(call), Qt::QueuedConnection);
    }
};

class ChildWindow : public BrowserChildWindow
{
public:
    explicit ChildWindow(std::shared_ptr<ScriptedBrowserRecord> record) : m_record(std::move(record))
    {
        ++m_record->liveChildWindows;
    }
    ~ChildWindow() override
    {
        --m_record->liveChildWindows;
        m_record->childVisible = false;
    }
    void setGeometry(const QRect &rect) override { m_record->childGeometry = rect; }
    void setVisible(bool visible) override { m_record->childVisible = visible; }

private:
    std::shared_ptr<ScriptedBrowserRecord> m_record;
};

class View : public BrowserView
{
public:
    explicit View(Context context) : m_context(std::move(context)) {}
    ~View() override
    {
        if (m_context.record->events == m_events)
            m_context.record->events = nullptr;
    }

    HResult setEvents(BrowserViewEvents *events) override
    {
        if (const HResult refused = record().refusal(QStringLiteral("setEvents")))
            return refused;
        m_events = record().events = events;
        return hresult::Ok;
    }
    HResult navigate(const QUrl &url) override
    {
        if (const HResult refused = record().refusal(QStringLiteral("navigate")))
            return refused;
        record().navigations.append(url);
        return hresult::Ok;
    }
    HResult stop() override
    {
        if (const HResult refused = record().refusal(QStringLiteral("stop")))
            return refused;
        ++record().stops;
        return hresult::Ok;
    }
    HResult executeScript(const QString &script, ScriptCompletion done) override
    {
        if (const HResult refused = record().refusal(QStringLiteral("executeScript")))
            return refused;
        record().scripts.append(script);
        const Context context = m_context;
        m_context.deliver(QStringLiteral("script"), [context, script, done = std::move(done)] {
            if (context.record->scriptAnswer) {
                const auto [result, json] = context.record->scriptAnswer(script);
                done(result, json);
            } else {
                done(hresult::Ok, QStringLiteral("null"));
            }
        });
        return hresult::Ok;
    }
    HResult executeIsolatedScript(const QString &script, ScriptCompletion done) override
    {
        ++record().isolatedScripts;
        return executeScript(script, std::move(done));
    }
    HResult setRequestFilter(RequestFilter allow) override
    {
        if (const HResult refused = record().refusal(QStringLiteral("setRequestFilter")))
            return refused;
        record().requestFilterSet = bool(allow);
        record().requestFilter = std::move(allow);
        return hresult::Ok;
    }

private:
    ScriptedBrowserRecord &record() { return *m_context.record; }
    Context m_context;
    BrowserViewEvents *m_events = nullptr;
};

class Window : public BrowserHostWindow
{
public:
    explicit Window(std::shared_ptr<ScriptedBrowserRecord> record) : m_record(std::move(record))
    {
        ++m_record->liveWindows;
    }
    ~Window() override { --m_record->liveWindows; }

private:
    std::shared_ptr<ScriptedBrowserRecord> m_record;
};

class Settings : public BrowserSettings
{
public:
    explicit Settings(ScriptedBrowserRecord &record) : m_record(record) {}
    HResult setScriptEnabled(bool enabled) override { return set(m_record.scriptEnabled, enabled); }
    HResult setHostObjectsAllowed(bool allowed) override { return set(m_record.hostObjectsAllowed, allowed); }
    HResult setWebMessagesEnabled(bool enabled) override { return set(m_record.webMessagesEnabled, enabled); }

private:
    static HResult set(bool &value, bool wanted)
    {
        value = wanted;
        return hresult::Ok;
    }
    ScriptedBrowserRecord &m_record;
};

class Profile : public BrowserProfile
{
public:
    explicit Profile(const Context &context) : m_context(context) {}

    HResult clearSiteData(ClearCompletion done) override
    {
        if (hresult::failed(m_context.scenario.clearRequest))
            return m_context.scenario.clearRequest;
        const Context context = m_context;
        m_context.deliver(QStringLiteral("clear"), [context, done = std::move(done)] {
            context.record->siteDataCleared = !hresult::failed(context.scenario.clearCompletion);
            done(context.scenario.clearCompletion);
        });
        return hresult::Ok;
    }

private:
    const Context &m_context;
};

class Controller : public BrowserController
{
public:
    explicit Controller(Context context)
        : m_context(std::move(context)), m_settings(*m_context.record), m_profile(m_context), m_view(m_context)
    {
        ++m_context.record->liveControllers;
        ++m_context.record->controllersMade;
        m_context.record->controllerVisible = true;
    }
    ~Controller() override { --m_context.record->liveControllers; }

    HResult setVisible(bool visible) override
    {
        if (const HResult refused = m_context.record->refusal(QStringLiteral("setVisible")))
            return refused;
        m_context.record->controllerVisible = visible;
        return hresult::Ok;
    }
    BrowserSettings *settings() override
    {
        return m_context.scenario.missingInterface == QLatin1String("settings") ? nullptr : &m_settings;
    }
    BrowserProfile *profile() override
    {
        return m_context.scenario.missingInterface == QLatin1String("profile") ? nullptr : &m_profile;
    }
    HResult close() override
    {
        if (!std::exchange(m_closed, true))
            ++m_context.record->controllersClosed;
        m_context.record->controllerClosed = true;
        return hresult::Ok;
    }

    BrowserView *view() override { return &m_view; }
    HResult lockDownFeatures() override { return set(QStringLiteral("lockDownFeatures"), record().lockedDown, true); }
    HResult setBounds(const QRect &bounds) override
    {
        return set(QStringLiteral("setBounds"), record().bounds, bounds);
    }
    HResult notifyParentWindowMoved() override
    {
        return set(QStringLiteral("notifyParentWindowMoved"), record().parentMoves, record().parentMoves + 1);
    }
    HResult moveFocusIntoContent() override
    {
        return set(QStringLiteral("moveFocusIntoContent"), record().focusMovesIn, record().focusMovesIn + 1);
    }
    HResult setBackgroundColor(const QColor &color) override
    {
        return set(QStringLiteral("setBackgroundColor"), record().backgroundColor, color);
    }

private:
    ScriptedBrowserRecord &record() { return *m_context.record; }
    template<typename T>
    HResult set(const QString &call, T &field, const T &value)
    {
        if (const HResult refused = record().refusal(call))
            return refused;
        field = value;
        return hresult::Ok;
    }

    Context m_context;
    Settings m_settings;
    Profile m_profile;
    View m_view;
    bool m_closed = false;
};

class Environment : public BrowserEnvironment
{
public:
    explicit Environment(Context context) : m_context(std::move(context)) { ++m_context.record->liveEnvironments; }
    ~Environment() override { --m_context.record->liveEnvironments; }

    std::optional<ControllerOptions> privateControllerOptions() override
    {
        if (m_context.scenario.privateOptionsMissing)
            return std::nullopt;
        return ControllerOptions { true, {} };
    }

    HResult requestController(BrowserHostWindow &, const ControllerOptions &options, ControllerCompletion done) override
    {
        if (hresult::failed(m_context.scenario.controllerRequest))
            return m_context.scenario.controllerRequest;
        m_context.record->controllerInPrivate = options.inPrivate;
        m_context.record->profileName = options.profileName;
        const Context context = m_context;
        m_context.deliver(QStringLiteral("controller"), [context, done = std::move(done)] {
            const BrowserScenario &scenario = context.scenario;
            const bool made = !hresult::failed(scenario.controller) && !scenario.controllerMissing;
            done(scenario.controller, made ? std::make_unique<Controller>(context) : nullptr);
        });
        return hresult::Ok;
    }

private:
    Context m_context;
};

bool parseResult(const QString &text, HResult &result)
{
    return hresult::parseHex(text.toStdString(), result);
}

// A result, or "none" for a success that leaves its object out.
bool parseCompletion(const QString &text, HResult &result, bool &missing)
{
    missing = text == QLatin1String("none");
    return missing || parseResult(text, result);
}

} // namespace

void ScriptedBrowserRecord::deliverHeld()
{
    const QList<std::function<void()>> now = std::exchange(heldCompletions, {});
    for (const std::function<void()> &completion : now)
        completion();
}

std::optional<BrowserScenario> BrowserScenario::parse(const QString &text)
{
    BrowserScenario scenario;
    for (const QString &pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        const QString key = pair.left(equals);
        const QString value = pair.mid(equals + 1);
        bool known = true;
        if (key == QLatin1String("version"))
            scenario.version = value;
        else if (key == QLatin1String("apartment"))
            known = parseResult(value, scenario.apartment);
        else if (key == QLatin1String("window"))
            known = scenario.windowFails = value == QLatin1String("fail");
        else if (key == QLatin1String("environment-request"))
            known = parseResult(value, scenario.environmentRequest);
        else if (key == QLatin1String("environment"))
            known = parseCompletion(value, scenario.environment, scenario.environmentMissing);
        else if (key == QLatin1String("private-options"))
            known = scenario.privateOptionsMissing = value == QLatin1String("none");
        else if (key == QLatin1String("controller-request"))
            known = parseResult(value, scenario.controllerRequest);
        else if (key == QLatin1String("controller"))
            known = parseCompletion(value, scenario.controller, scenario.controllerMissing);
        else if (key == QLatin1String("required-interface"))
            known = (scenario.missingInterface = value) == QLatin1String("settings") || value == QLatin1String("profile");
        else if (key == QLatin1String("private-profile-clear"))
            known = parseResult(value, scenario.clearRequest);
        else if (key == QLatin1String("clear"))
            known = parseResult(value, scenario.clearCompletion);
        else if (key == QLatin1String("silent"))
            known = QStringList { QStringLiteral("environment"), QStringLiteral("controller"), QStringLiteral("clear") }
                        .contains(scenario.silentCompletion = value);
        else
            known = false;
        if (!known)
            return std::nullopt;
    }
    return scenario;
}

ScriptedBrowserRuntime::ScriptedBrowserRuntime(BrowserScenario scenario)
    : m_scenario(std::move(scenario)), m_record(std::make_shared<ScriptedBrowserRecord>()),
      m_deliveries(std::make_unique<QObject>())
{
}

ScriptedBrowserRuntime::~ScriptedBrowserRuntime() = default;

HResult ScriptedBrowserRuntime::installedVersion(QString &version)
{
    if (!m_scenario.version)
        return hresult::fromSystemError(system_error::FileNotFound);
    version = *m_scenario.version;
    return hresult::Ok;
}

HResult ScriptedBrowserRuntime::initializeApartment()
{
    if (hresult::failed(m_scenario.apartment))
        return m_scenario.apartment;
    ++m_record->apartments;
    return hresult::Ok;
}

void ScriptedBrowserRuntime::releaseApartment()
{
    --m_record->apartments;
}

std::unique_ptr<BrowserHostWindow> ScriptedBrowserRuntime::createHiddenWindow(const QString &title)
{
    if (m_scenario.windowFails)
        return nullptr;
    m_record->windowTitle = title;
    return std::make_unique<Window>(m_record);
}

HResult ScriptedBrowserRuntime::requestEnvironment(const QString &dataFolder, EnvironmentCompletion done)
{
    if (hresult::failed(m_scenario.environmentRequest))
        return m_scenario.environmentRequest;
    m_record->dataFolder = dataFolder;
    const Context context { m_scenario, m_record, m_deliveries.get() };
    context.deliver(QStringLiteral("environment"), [context, done = std::move(done)] {
        const BrowserScenario &scenario = context.scenario;
        const bool made = !hresult::failed(scenario.environment) && !scenario.environmentMissing;
        done(scenario.environment, made ? std::make_unique<Environment>(context) : nullptr);
    });
    return hresult::Ok;
}

std::unique_ptr<BrowserChildWindow> ScriptedBrowserRuntime::createChildWindow(QObject *)
{
    if (m_record->refusedCalls.contains(QStringLiteral("childWindow")))
        return nullptr;
    return std::make_unique<ChildWindow>(m_record);
}

HResult ScriptedBrowserRuntime::requestEmbeddedEnvironment(const EmbeddedOptions &options, EnvironmentCompletion done)
{
    if (options.language.isEmpty())
        return hresult::InvalidArgument;
    if (const HResult refused = m_record->refusal(QStringLiteral("embeddedEnvironment")))
        return refused;
    m_record->language = options.language;
    return requestEnvironment(options.dataFolder, std::move(done));
}

} // namespace corvel::platform
