/*
 * Plays a browser runtime from a parsed scenario instead of a real browser. Requests refuse at
 * once or queue their completion on m_deliveries, so the caller hears back from the event loop;
 * the environment that arrives hands out the controller, and the controller its settings and
 * profile. Completions, environments and controllers carry a copy of the scenario and share one
 * record, where what was asked and how many objects live can be read even after the runtime has
 * gone. Destroying the runtime drops completions still queued.
 */
#include "platform/browser/scriptedbrowserruntime.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/faults/systemerrors.h"

namespace corvel::platform {

namespace {

// What a queued completion needs once the call that queued it has returned. It is copied by value,
// so the scenario stays readable and the record stays alive; the QPointer turns null when the
// runtime, which owns the object, is destroyed.
struct Context
{
    BrowserScenario scenario;
    std::shared_ptr<ScriptedBrowserRecord> record;
    QPointer<QObject> deliveries;

    // Later, through the event loop; never when the scenario keeps it silent.
    void deliver(const QString &completion, std::function<void()> call) const
    {
        if (scenario.silentCompletion == completion || !deliveries)
            return;
        // Queued even on the same thread, so a completion never runs inside the request that
        // caused it; Qt drops it if the receiver is destroyed first.
        QMetaObject::invokeMethod(deliveries, std::move(call), Qt::QueuedConnection);
    }
};

// Counts itself in the record for as long as it lives, so a window left behind shows as a count
// above 0.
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

// Writes straight into the record and reports success each time. The reference stays valid because
// the owning controller's context holds a share of the record.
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
        // A refused request reports through its return value alone: done is dropped uncalled.
        if (hresult::failed(m_context.scenario.clearRequest))
            return m_context.scenario.clearRequest;
        // The queued call takes its own copy, since m_context refers into the controller, which
        // may be gone by delivery.
        const Context context = m_context;
        m_context.deliver(QStringLiteral("clear"), [context, done = std::move(done)] {
            // The record is set first, so done already sees the result there.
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
    // m_context is declared before m_settings and m_profile, because both are built from it and
    // keep references to it or its record.
    explicit Controller(Context context) : m_context(std::move(context)), m_settings(*m_context.record), m_profile(m_context)
    {
        ++m_context.record->liveControllers;
        // Starts visible, so a hidden controller in the record shows that setVisible(false) was
        // called.
        m_context.record->controllerVisible = true;
    }
    ~Controller() override { --m_context.record->liveControllers; }

    HResult setVisible(bool visible) override
    {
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
        // Closing only leaves a mark; liveControllers falls when the object is destroyed.
        m_context.record->controllerClosed = true;
        return hresult::Ok;
    }

private:
    Context m_context;
    Settings m_settings;
    Profile m_profile;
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
        return ControllerOptions { true };
    }

    HResult requestController(BrowserHostWindow &, const ControllerOptions &options, ControllerCompletion done) override
    {
        if (hresult::failed(m_context.scenario.controllerRequest))
            return m_context.scenario.controllerRequest;
        m_context.record->controllerInPrivate = options.inPrivate;
        const Context context = m_context;
        m_context.deliver(QStringLiteral("controller"), [context, done = std::move(done)] {
            const BrowserScenario &scenario = context.scenario;
            // Three outcomes: a failure with null, a success with null when the scenario says
            // "none", and a success with a controller.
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
    // For "none" the result keeps the value it had, and the flag alone withholds the object.
    missing = text == QLatin1String("none");
    return missing || parseResult(text, result);
}

} // namespace

// Reads pairs such as "version=124.0.2478.51;controller=none;silent=clear". One bad pair fails the
// whole text, while an empty text gives the default scenario.
std::optional<BrowserScenario> BrowserScenario::parse(const QString &text)
{
    BrowserScenario scenario;
    for (const QString &pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // -1 is a pair without "=", 0 one without a name. "version=" passes with an empty value,
        // which still counts as an installed version.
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

// m_deliveries belongs to the thread that makes the runtime, so that thread's event loop has to
// run for completions to arrive.
ScriptedBrowserRuntime::ScriptedBrowserRuntime(BrowserScenario scenario)
    : m_scenario(std::move(scenario)), m_record(std::make_shared<ScriptedBrowserRecord>()),
      m_deliveries(std::make_unique<QObject>())
{
}

ScriptedBrowserRuntime::~ScriptedBrowserRuntime() = default;

HResult ScriptedBrowserRuntime::installedVersion(QString &version)
{
    // A scenario without a version plays an absent runtime; the caller's text is left untouched.
    if (!m_scenario.version)
        return hresult::fromSystemError(system_error::FileNotFound);
    version = *m_scenario.version;
    return hresult::Ok;
}

HResult ScriptedBrowserRuntime::initializeApartment()
{
    // A refused apartment is not counted, so releasing it would take the count below the truth.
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

} // namespace corvel::platform
