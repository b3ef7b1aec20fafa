/*
 * Plays a browser runtime from a BrowserScenario and notes what was asked of it in one shared
 * ScriptedBrowserRecord. The runtime leads to an environment, the environment to a controller, and
 * the controller owns its settings, profile and view. A request can fail at once through its
 * returned Status, and then its completion is not called; otherwise the answer comes later through
 * Context::deliver, from the event loop or from deliverHeld. Pending answers are tied to a QObject
 * owned by the runtime, so they lapse when the runtime is destroyed.
 */
#include "tests/doubles/platform/browser/scriptedbrowserruntime.h"

#include <QMetaObject>
#include <QPointer>

#include <cerrno>

namespace corvel::platform {

namespace {

// What an answer needs when it arrives later. Completions capture a copy, so they do not depend on
// the environment or view that started them. The scenario is copied, the record is shared, and
// deliveries turns null once the runtime is gone.
struct Context
{
    BrowserScenario scenario;
    std::shared_ptr<ScriptedBrowserRecord> record;
    QPointer<QObject> deliveries;

    // Later, through the event loop, or when a test delivers what it held;
    // never when the scenario keeps it silent.
    void deliver(const QString &completion, std::function<void()> call) const
    {
        // The request itself has already passed, so its caller sees success and then hears
        // nothing; the completion is destroyed uncalled.
        if (scenario.silentCompletion == completion || !deliveries)
            return;
        // The flag is read when the answer is produced. Clearing it later does not release what is
        // already held; only deliverHeld runs those.
        if (record->holdCompletions) {
            // The guarded pointer is captured and tested again at delivery, so a held completion
            // does nothing if the runtime died in between.
            record->heldCompletions.append([deliveries = deliveries, call = std::move(call)] {
                if (deliveries)
                    call();
            });
            return;
        }
        // A queued call keeps the completion from running inside the request, so the caller gets
        // its Status first. Qt drops the call if deliveries is destroyed before it runs.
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
    // Destroying the child window also counts as hiding it, with no setVisible(false) needed.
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
        // The record has a single sink slot. It is cleared only if it still holds this view's
        // sink, so an old view that dies late does not remove the sink of a newer one.
        if (m_context.record->events == m_events)
            m_context.record->events = nullptr;
    }

    Status setEvents(BrowserViewEvents *events) override
    {
        // A Status tests true on success, so !refused means the call was scripted to fail.
        // Returning here leaves the record untouched, as in the calls below.
        if (Status refused = record().refusal(QStringLiteral("setEvents")); !refused)
            return refused;
        // The view keeps its own copy of the pointer so that its destructor can tell whose sink
        // the record holds.
        m_events = record().events = events;
        return {};
    }
    Status navigate(const QUrl &url) override
    {
        if (Status refused = record().refusal(QStringLiteral("navigate")); !refused)
            return refused;
        record().navigations.append(url);
        return {};
    }
    Status stop() override
    {
        if (Status refused = record().refusal(QStringLiteral("stop")); !refused)
            return refused;
        ++record().stops;
        return {};
    }
    Status executeScript(const QString &script, ScriptCompletion done) override
    {
        if (Status refused = record().refusal(QStringLiteral("executeScript")); !refused)
            return refused;
        record().scripts.append(script);
        // The lambda takes this copy rather than the view, which may be gone when the answer
        // arrives.
        const Context context = m_context;
        // The script is noted at the call, but scriptAnswer is looked up at delivery, so a test
        // can set or change it in between. Without one the result is the JSON text null.
        m_context.deliver(QStringLiteral("script"), [context, script, done = std::move(done)] {
            if (context.record->scriptAnswer)
                done(context.record->scriptAnswer(script));
            else
                done(QStringLiteral("null"));
        });
        return {};
    }
    Status executeIsolatedScript(const QString &script, ScriptCompletion done) override
    {
        // Counted before any refusal. The script then takes the ordinary path, so it also appears
        // in scripts and fails under the name "executeScript".
        ++record().isolatedScripts;
        return executeScript(script, std::move(done));
    }
    Status setRequestFilter(RequestFilter allow) override
    {
        if (Status refused = record().refusal(QStringLiteral("setRequestFilter")); !refused)
            return refused;
        // Has to be read before the move on the next line empties the filter. An empty filter is
        // recorded as not set.
        record().requestFilterSet = bool(allow);
        record().requestFilter = std::move(allow);
        return {};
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

// Writes straight into the record without asking refusedCalls, so these three setters succeed
// whatever a test refuses. The reference stays valid because the owning controller's context
// shares the record.
class Settings : public BrowserSettings
{
public:
    explicit Settings(ScriptedBrowserRecord &record) : m_record(record) {}
    Status setScriptEnabled(bool enabled) override { return set(m_record.scriptEnabled, enabled); }
    Status setHostObjectsAllowed(bool allowed) override { return set(m_record.hostObjectsAllowed, allowed); }
    Status setWebMessagesEnabled(bool enabled) override { return set(m_record.webMessagesEnabled, enabled); }

private:
    static Status set(bool &value, bool wanted)
    {
        value = wanted;
        return {};
    }
    ScriptedBrowserRecord &m_record;
};

// Refers to the controller's own context instead of copying it, so a profile must not outlive its
// controller.
class Profile : public BrowserProfile
{
public:
    explicit Profile(const Context &context) : m_context(context) {}

    Status clearSiteData(ClearCompletion done) override
    {
        // A refused request returns at once and done is not called; clearCompletion is the failure
        // that arrives later.
        if (!m_context.scenario.clearRequest)
            return m_context.scenario.clearRequest;
        const Context context = m_context;
        m_context.deliver(QStringLiteral("clear"), [context, done = std::move(done)] {
            // Set at completion, not at the request, so a test can tell a clear that was asked for
            // from one that finished. It comes before done so that the callback already sees it.
            context.record->siteDataCleared = context.scenario.clearCompletion.ok();
            done(context.scenario.clearCompletion);
        });
        return {};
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
    // Dropping a controller without close() lowers the live count but leaves controllersClosed
    // alone, so the two can be told apart.
    ~Controller() override { --m_context.record->liveControllers; }

    Status setVisible(bool visible) override
    {
        if (Status refused = m_context.record->refusal(QStringLiteral("setVisible")); !refused)
            return refused;
        m_context.record->controllerVisible = visible;
        return {};
    }
    // Null stands for an interface the controller lacks. Otherwise the pointer belongs to the
    // controller and lasts as long as it does.
    BrowserSettings *settings() override
    {
        return m_context.scenario.missingInterface == QLatin1String("settings") ? nullptr : &m_settings;
    }
    BrowserProfile *profile() override
    {
        return m_context.scenario.missingInterface == QLatin1String("profile") ? nullptr : &m_profile;
    }
    Status close() override
    {
        // exchange returns the old flag, so only the first close of this controller is counted;
        // repeated calls still succeed.
        if (!std::exchange(m_closed, true))
            ++m_context.record->controllersClosed;
        m_context.record->controllerClosed = true;
        return {};
    }

    BrowserView *view() override { return &m_view; }
    Status lockDownFeatures() override { return set(QStringLiteral("lockDownFeatures"), record().lockedDown, true); }
    Status setBounds(const QRect &bounds) override
    {
        return set(QStringLiteral("setBounds"), record().bounds, bounds);
    }
    Status notifyParentWindowMoved() override
    {
        // The new count is worked out first and stored only if the call is not refused: with 2
        // moves noted, 3 is passed in, and a refusal leaves 2.
        return set(QStringLiteral("notifyParentWindowMoved"), record().parentMoves, record().parentMoves + 1);
    }
    Status moveFocusIntoContent() override
    {
        return set(QStringLiteral("moveFocusIntoContent"), record().focusMovesIn, record().focusMovesIn + 1);
    }
    Status setBackgroundColor(const QColor &color) override
    {
        return set(QStringLiteral("setBackgroundColor"), record().backgroundColor, color);
    }

private:
    ScriptedBrowserRecord &record() { return *m_context.record; }
    // Shared path of the calls that just note a value: ask for a scripted refusal under the call's
    // name, then store. The name must match the key a test puts in refusedCalls.
    template<typename T>
    Status set(const QString &call, T &field, const T &value)
    {
        if (Status refused = record().refusal(call); !refused)
            return refused;
        field = value;
        return {};
    }

    // Must stay the first member: the three below are built from it, and the profile keeps a
    // reference to it.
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

    Status requestController(BrowserHostWindow &, const ControllerOptions &options, ControllerCompletion done) override
    {
        if (!m_context.scenario.controllerRequest)
            return m_context.scenario.controllerRequest;
        // Noted during the call, because options is only a reference and may be gone when the
        // completion runs.
        m_context.record->controllerInPrivate = options.inPrivate;
        m_context.record->profileName = options.profileName;
        const Context context = m_context;
        m_context.deliver(QStringLiteral("controller"), [context, done = std::move(done)] {
            const BrowserScenario &scenario = context.scenario;
            // Three outcomes: a failure with null, a success with null when the scenario says
            // "none", or a success with a controller. It is built only at delivery, so a silent or
            // held completion leaves the counts unchanged.
            const bool made = scenario.controller && !scenario.controllerMissing;
            done(scenario.controller, made ? std::make_unique<Controller>(context) : nullptr);
        });
        return {};
    }

private:
    Context m_context;
};

// An errno's name, as "EACCES", or "refused": the failure of that call.
bool parseResult(const QString &call, const QString &text, Status &result)
{
    if (text == QLatin1String("refused")) {
        result = Failure::refused(call.toStdString(), "the scenario refuses");
        return true;
    }
    // Looks the name up backwards by asking errorName for each number from 1 to 255. A text that
    // matches none returns false and leaves result as it was.
    for (int errorNumber = 1; errorNumber < 256; ++errorNumber) {
        if (QString::fromStdString(errorName(errorNumber)) == text) {
            result = Failure::system(call.toStdString(), errorNumber);
            return true;
        }
    }
    return false;
}

// A failure, or "none" for a success that leaves its object out.
bool parseCompletion(const QString &call, const QString &text, Status &result, bool &missing)
{
    // "none" skips parseResult, which would reject the word, and so leaves result alone.
    missing = text == QLatin1String("none");
    return missing || parseResult(call, text, result);
}

} // namespace

// Success unless the call is listed, otherwise a system failure with the listed errno. Names are
// compared exactly, so an entry that no call uses has no effect.
Status ScriptedBrowserRecord::refusal(const QString &call) const
{
    const auto refused = refusedCalls.constFind(call);
    if (refused == refusedCalls.cend())
        return {};
    return Failure::system(call.toStdString(), *refused);
}

void ScriptedBrowserRecord::deliverHeld()
{
    // The list is taken out before anything runs, because a completion may append to it: an
    // environment answer that requests a controller holds a new one. Held answers for environment,
    // controller and script, each requested by the one before, thus take three calls.
    const QList<std::function<void()>> now = std::exchange(heldCompletions, {});
    for (const std::function<void()> &completion : now)
        completion();
}

// Reads pairs from left to right, and one bad pair rejects the whole text. Empty parts are
// skipped, so a trailing ';' is allowed and an empty text gives the default scenario.
std::optional<BrowserScenario> BrowserScenario::parse(const QString &text)
{
    BrowserScenario scenario;
    for (const QString &pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // Rejects a pair without '=' (index -1) and one with an empty key (index 0). Only the
        // first '=' splits, so "version=a=b" has the value "a=b".
        if (equals <= 0)
            return std::nullopt;
        const QString key = pair.left(equals);
        const QString value = pair.mid(equals + 1);
        // Only version leaves this as it is, since it takes any text. The other keys overwrite it,
        // so a value they do not know, such as window=ok, is an error and not a silent "no".
        bool known = true;
        if (key == QLatin1String("version"))
            scenario.version = value;
        else if (key == QLatin1String("thread"))
            known = parseResult(key, value, scenario.thread);
        else if (key == QLatin1String("window"))
            known = scenario.windowFails = value == QLatin1String("fail");
        else if (key == QLatin1String("environment-request"))
            known = parseResult(key, value, scenario.environmentRequest);
        else if (key == QLatin1String("environment"))
            known = parseCompletion(key, value, scenario.environment, scenario.environmentMissing);
        else if (key == QLatin1String("private-options"))
            known = scenario.privateOptionsMissing = value == QLatin1String("none");
        else if (key == QLatin1String("controller-request"))
            known = parseResult(key, value, scenario.controllerRequest);
        else if (key == QLatin1String("controller"))
            known = parseCompletion(key, value, scenario.controller, scenario.controllerMissing);
        else if (key == QLatin1String("required-interface"))
            known = (scenario.missingInterface = value) == QLatin1String("settings") || value == QLatin1String("profile");
        else if (key == QLatin1String("private-profile-clear"))
            known = parseResult(key, value, scenario.clearRequest);
        else if (key == QLatin1String("clear"))
            known = parseResult(key, value, scenario.clearCompletion);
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

// The delivery object belongs to the thread that constructs the runtime, and queued completions
// run there.
ScriptedBrowserRuntime::ScriptedBrowserRuntime(BrowserScenario scenario)
    : m_scenario(std::move(scenario)), m_record(std::make_shared<ScriptedBrowserRecord>()),
      m_deliveries(std::make_unique<QObject>())
{
}

// Objects already handed out keep the record alive through their shared pointers and still note
// calls, but their completions no longer arrive.
ScriptedBrowserRuntime::~ScriptedBrowserRuntime() = default;

Result<QString> ScriptedBrowserRuntime::installedVersion()
{
    // No version in the scenario means no runtime installed, reported as ENOENT.
    if (!m_scenario.version)
        return Failure::system("installedVersion", ENOENT);
    return *m_scenario.version;
}

Status ScriptedBrowserRuntime::checkApplicationThread()
{
    // Success unless the scenario has a thread key; the actual thread is not looked at.
    return m_scenario.thread;
}

std::unique_ptr<BrowserHostWindow> ScriptedBrowserRuntime::createHiddenWindow(const QString &title)
{
    if (m_scenario.windowFails)
        return nullptr;
    m_record->windowTitle = title;
    return std::make_unique<Window>(m_record);
}

Status ScriptedBrowserRuntime::requestEnvironment(const QString &dataFolder, EnvironmentCompletion done)
{
    // Returned at once, with done uncalled and the data folder not noted.
    if (!m_scenario.environmentRequest)
        return m_scenario.environmentRequest;
    m_record->dataFolder = dataFolder;
    const Context context { m_scenario, m_record, m_deliveries.get() };
    context.deliver(QStringLiteral("environment"), [context, done = std::move(done)] {
        const BrowserScenario &scenario = context.scenario;
        // The environment follows the same three outcomes as the controller: failure, success
        // without an object, or success with one.
        const bool made = scenario.environment && !scenario.environmentMissing;
        done(scenario.environment, made ? std::make_unique<Environment>(context) : nullptr);
    });
    return {};
}

std::unique_ptr<BrowserChildWindow> ScriptedBrowserRuntime::createChildWindow(QObject *)
{
    // The result is a pointer, so the listed errno is not used here; being listed is enough to get
    // null.
    if (m_record->refusedCalls.contains(QStringLiteral("childWindow")))
        return nullptr;
    return std::make_unique<ChildWindow>(m_record);
}

Status ScriptedBrowserRuntime::requestEmbeddedEnvironment(const EmbeddedOptions &options, EnvironmentCompletion done)
{
    // Checked before the scripted refusal, so an empty language gives EINVAL even when the call is
    // also refused.
    if (options.language.isEmpty())
        return Failure::system("requestEmbeddedEnvironment", EINVAL);
    if (Status refused = m_record->refusal(QStringLiteral("embeddedEnvironment")); !refused)
        return refused;
    m_record->language = options.language;
    // From here the plain request takes over, so the scenario's environment keys and the
    // "environment" completion apply to embedded use too.
    return requestEnvironment(options.dataFolder, std::move(done));
}

} // namespace corvel::platform
