#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/browser/browserruntime.h"

namespace corvel::platform {

// What a scripted runtime answers, step by step. Its text form is a list of
// "key=value" pairs joined by ";":
//   version=<text>                 the installed version (absent: no runtime)
//   thread=<errno>                 the thread check fails with that error
//   window=fail                    the hidden window cannot be made
//   environment-request=<errno>    the environment request is refused
//   environment=<errno>|none       the environment completes with a failure,
//                                  or successfully without an environment
//   private-options=none           no private controller options
//   controller-request=<errno>     the controller request is refused
//   controller=<errno>|none        as environment, for the controller
//   required-interface=settings|profile   the controller lacks it
//   private-profile-clear=<errno>  the site-data clear is refused
//   clear=<errno>                  the clear completes with that error
//   silent=environment|controller|clear   that completion never comes
// <errno> is an error's name, as "EACCES", or "refused" for a refusal in
// words.
struct BrowserScenario
{
    std::optional<QString> version;
    Status thread;
    bool windowFails = false;
    Status environmentRequest;
    Status environment;
    bool environmentMissing = false;
    bool privateOptionsMissing = false;
    Status controllerRequest;
    Status controller;
    bool controllerMissing = false;
    QString missingInterface;
    Status clearRequest;
    Status clearCompletion;
    QString silentCompletion;

    // None when the text is not a scenario.
    static std::optional<BrowserScenario> parse(const QString &text);
};

// What the scripted runtime saw; shared by everything it made.
struct ScriptedBrowserRecord
{
    int liveWindows = 0;
    int liveEnvironments = 0;
    int liveControllers = 0;
    QString dataFolder;
    QString windowTitle;
    bool controllerInPrivate = false;
    bool controllerVisible = true;
    bool controllerClosed = false;
    bool scriptEnabled = true;
    bool hostObjectsAllowed = true;
    bool webMessagesEnabled = true;
    bool siteDataCleared = false;

    // The embedded browser of the checkout.
    int liveChildWindows = 0;
    QRect childGeometry;
    bool childVisible = false;
    QString language;
    bool lockedDown = false;
    QRect bounds;
    int parentMoves = 0;
    int focusMovesIn = 0;
    QColor backgroundColor;
    QList<QUrl> navigations;
    int stops = 0;
    QStringList scripts;
    bool requestFilterSet = false;
    // The installed filter: a test asks it what the page may fetch.
    BrowserView::RequestFilter requestFilter;
    QString profileName;
    int controllersMade = 0;
    int controllersClosed = 0;
    int isolatedScripts = 0;
    // The sink of the live view: a test reports page events through it.
    BrowserViewEvents *events = nullptr;

    // What a test scripts. A call named here ("navigate", "stop",
    // "executeScript", "setEvents", "setRequestFilter", "lockDownFeatures",
    // "setBounds", "notifyParentWindowMoved", "moveFocusIntoContent",
    // "setBackgroundColor", "setVisible", "childWindow",
    // "embeddedEnvironment") fails with that errno.
    QHash<QString, int> refusedCalls;
    // A script's completion: its JSON text, or its failure.
    std::function<Result<QString>(const QString &script)> scriptAnswer;
    // While set, environment, controller and script completions wait in
    // heldCompletions until a test delivers them.
    bool holdCompletions = false;
    QList<std::function<void()>> heldCompletions;

    Status refusal(const QString &call) const;
    // Runs what is held now, in order; what those completions hold anew
    // waits for the next call.
    void deliverHeld();
};

// A browser runtime that answers as its scenario says, delivering every
// completion through the event loop of the calling thread.
class ScriptedBrowserRuntime : public BrowserRuntime
{
public:
    explicit ScriptedBrowserRuntime(BrowserScenario scenario);
    ~ScriptedBrowserRuntime() override;

    const ScriptedBrowserRecord &record() const { return *m_record; }
    ScriptedBrowserRecord &record() { return *m_record; }

    Result<QString> installedVersion() override;
    Status checkApplicationThread() override;
    std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &title) override;
    Status requestEnvironment(const QString &dataFolder, EnvironmentCompletion done) override;
    std::unique_ptr<BrowserChildWindow> createChildWindow(QObject *hostItem) override;
    Status requestEmbeddedEnvironment(const EmbeddedOptions &options, EnvironmentCompletion done) override;

private:
    BrowserScenario m_scenario;
    std::shared_ptr<ScriptedBrowserRecord> m_record;
    // Pending completions die with the runtime.
    std::unique_ptr<QObject> m_deliveries;
};

} // namespace corvel::platform
