// A stand-in of the proxy-core library: the exports behave as the service
// relies on, the core is a plain SOCKS5 relay, and a control file scripts
// failures and the lines the core reports.

#include "tests/doubles/tools/kycore/kycorestandin.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tests/hooks/pausepoint.h"
#include "tests/hooks/testhooks.h"
#include "tests/doubles/tools/kycore/socksrelay.h"

namespace {

// Each callback is stored next to the context it must be called with. handlers() copies the whole
// struct under the mutex, so a caller cannot pair a new callback with an old context.
struct Handlers
{
    corvel_xray_socket_callback socket = nullptr;
    void *socketContext = nullptr;
    corvel_xray_line_callback log = nullptr;
    void *logContext = nullptr;
    corvel_xray_line_callback phase = nullptr;
    void *phaseContext = nullptr;
    uint64_t generation = 0;
};

// What start needs from the configuration. Port 0 means that no "socks" inbound was found, and an
// empty user means that no account is asked for.
struct Inbound
{
    std::string address = "127.0.0.1";
    int port = 0;
    std::string user;
    std::string password;
};

// State shared by the exported calls and the relay's threads. The mutex guards the plain fields,
// but relay.start() and relay.stop() run without it: the relay's threads take it in their
// observers, and stop() joins those threads.
struct Core
{
    std::mutex mutex;
    Handlers handlers;
    std::map<std::string, uint64_t> counts;
    std::set<char *> texts;
    std::string lastConfig;
    bool configured = false;
    bool running = false;
    // Counts the stops; a start that hangs waits for the next one.
    uint64_t stops = 0;
    std::condition_variable stopped;
    Inbound inbound;
    kycore::SocksRelay relay;
};

Core &core()
{
    static Core *instance = new Core; // lives until exit; its threads may still call in
    return *instance;
}

// Returns a copy so that callbacks run after the mutex is released. A callback that calls back
// into an export would otherwise lock a non-recursive mutex twice.
Handlers handlers()
{
    std::lock_guard lock(core().mutex);
    return core().handlers;
}

// Under the core's mutex.
char *newText(const std::string &text)
{
    // Allocated with malloc to match the std::free in corvel_xray_free, with one byte more for the
    // closing NUL. The pointer is remembered so that only texts handed out here are freed there.
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    core().texts.insert(copy);
    ++core().counts["textsReturned"];
    return copy;
}

// The file is read anew on each call, so a test can change the script between calls. With no path,
// an unreadable file or invalid JSON the object is empty, which scripts no failure, no hang and no
// lines.
QJsonObject control()
{
    const QString path = corvel::testHookSetting("KY_KYCORE_CONTROL");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A missing key or a value that is not a string gives an empty text, which the callers take as "do
// not fail".
std::string scriptedError(const char *key)
{
    return control().value(QLatin1String(key)).toString().toStdString();
}

Inbound socksInbound(const QJsonObject &config)
{
    Inbound inbound;
    // The first "socks" inbound wins and later ones are ignored. If its accounts are missing or
    // empty, user and password stay empty, and the relay then asks for no authentication.
    for (const QJsonValue &value : config.value(QLatin1String("inbounds")).toArray()) {
        const QJsonObject candidate = value.toObject();
        if (candidate.value(QLatin1String("protocol")).toString() != QLatin1String("socks"))
            continue;
        inbound.port = candidate.value(QLatin1String("port")).toInt();
        const QString listen = candidate.value(QLatin1String("listen")).toString();
        // An empty or missing "listen" keeps the loopback default.
        if (!listen.isEmpty())
            inbound.address = listen.toStdString();
        const QJsonObject account =
                candidate.value(QLatin1String("settings")).toObject().value(QLatin1String("accounts")).toArray().first().toObject();
        inbound.user = account.value(QLatin1String("user")).toString().toStdString();
        inbound.password = account.value(QLatin1String("pass")).toString().toStdString();
        break;
    }
    return inbound;
}

// The line may be null, because a script can ask for a null line; it is passed to the handler as
// it is.
void sendLog(const char *line)
{
    const Handlers h = handlers();
    if (h.log)
        h.log(line, h.logContext);
}

void sendPhase(const std::string &line)
{
    const Handlers h = handlers();
    if (h.phase)
        h.phase(line.c_str(), h.phaseContext);
}

// With generation 7, the text "a:{generation}:b" becomes "a:7:b". The text is taken by value
// because replace() changes it in place.
std::string phaseLine(QString text, uint64_t generation)
{
    return text.replace(QLatin1String("{generation}"), QString::number(generation)).toStdString();
}

// The scripted lines, sent from a thread of the core's own as the real core
// does; start returns once they were delivered.
void sendScriptedLines(const QJsonObject &script)
{
    const QJsonArray logLines = script.value(QLatin1String("logLines")).toArray();
    const QJsonArray phaseLines = script.value(QLatin1String("phaseLines")).toArray();
    // Capturing by reference works because the thread is joined before this function returns. No
    // caller may hold the core's mutex here, since sendLog and sendPhase take it on the new thread
    // and the join would never end.
    std::thread sender([&] {
        for (const QJsonValue &line : logLines)
            sendLog(line.isNull() ? nullptr : line.toString().toUtf8().constData());
        const uint64_t generation = handlers().generation;
        for (const QJsonValue &line : phaseLines)
            sendPhase(phaseLine(line.toString(), generation));
    });
    sender.join();
}

// Connects the relay's events to the handlers and counters. The observers run on the relay's
// threads and look the handlers up at each event, so a handler set after start is used as well.
kycore::RelayObservers relayObservers()
{
    kycore::RelayObservers observers;
    observers.socketCreated = [](int socket) {
        const Handlers h = handlers();
        {
            // Counted whether or not a handler is set. The inner block releases the mutex before
            // the handler is called.
            std::lock_guard lock(core().mutex);
            ++core().counts["socketsReported"];
        }
        if (h.socket)
            h.socket(uintptr_t(socket), h.socketContext);
    };
    observers.logLine = [](const std::string &line) { sendLog(line.c_str()); };
    observers.phase = [](int phase, int failureClass) {
        // A refused connection under generation 7 gives "KYPHASE:7:3:5": phase 3 for the failed
        // connect, then failure class 5.
        sendPhase("KYPHASE:" + std::to_string(handlers().generation) + ":" + std::to_string(phase) + ":"
                  + std::to_string(failureClass));
    };
    observers.clientRefused = [] {
        std::lock_guard lock(core().mutex);
        ++core().counts["connectionsRefused"];
    };
    return observers;
}

} // namespace

extern "C" {

char *corvel_xray_configure(const char *configJson)
{
    const std::string error = scriptedError("configureError");
    const QByteArray text = configJson ? QByteArray(configJson) : QByteArray();
    std::lock_guard lock(core().mutex);
    ++core().counts["configure"];
    // Recorded before the checks, so even a refused configuration can be read back. A refusal
    // leaves the earlier inbound and the configured flag untouched.
    core().lastConfig = text.toStdString();
    if (core().running)
        return newText("core is running");
    if (!error.empty())
        return newText(error);
    // A null or invalid text parses to an empty object. That still counts as configured, with port
    // 0 and so no listener at start.
    core().inbound = socksInbound(QJsonDocument::fromJson(text).object());
    core().configured = true;
    return nullptr;
}

// A scripted error comes first, then the state check, then a scripted hang, and only then is the
// inbound opened. Null means success; otherwise the caller gets a text to hand back to
// corvel_xray_free.
char *corvel_xray_start(void)
{
    const QJsonObject script = control();
    const std::string error = script.value(QLatin1String("startError")).toString().toStdString();
    Inbound inbound;
    {
        std::lock_guard lock(core().mutex);
        ++core().counts["start"];
        if (!error.empty())
            return newText(error);
        if (!core().configured || core().running)
            return newText(core().running ? "core is running" : "core is not configured");
        // Copied so that the relay can be started without the mutex.
        inbound = core().inbound;
    }
    if (const int hangMs = script.value(QLatin1String("startHangMs")).toInt(); hangMs > 0) {
        corvel::testPausePoint("core-start-hangs");
        std::unique_lock lock(core().mutex);
        const uint64_t stopsBefore = core().stops;
        // The wait releases the mutex, so a stop can get in. Comparing the stop count, not just
        // waiting for a signal, ignores spurious wakeups and catches a stop that came before the
        // wait began. Both outcomes return an error, so a start that hangs never sets running.
        core().stopped.wait_for(lock, std::chrono::milliseconds(hangMs),
                                [stopsBefore] { return core().stops != stopsBefore; });
        return newText(core().stops != stopsBefore ? "the engine was stopped before it started"
                                                   : "the engine did not report its start");
    }
    std::string listenError;
    // With port 0 nothing listens, yet the start succeeds and the scripted lines are still sent.
    if (inbound.port != 0
        && !core().relay.start(inbound.address, inbound.port, inbound.user, inbound.password, relayObservers(),
                               &listenError)) {
        std::lock_guard lock(core().mutex);
        return newText(listenError);
    }
    {
        std::lock_guard lock(core().mutex);
        core().running = true;
    }
    sendScriptedLines(script);
    return nullptr;
}

// A scripted error returns before anything is touched, so the core goes on running and a hanging
// start is not woken.
char *corvel_xray_stop(void)
{
    const std::string error = scriptedError("stopError");
    {
        std::lock_guard lock(core().mutex);
        ++core().counts["stop"];
        if (!error.empty())
            return newText(error);
    }
    // Called without the mutex because it joins threads whose observers may be waiting for it.
    core().relay.stop();
    {
        std::lock_guard lock(core().mutex);
        core().running = false;
        // The next start needs a new configure first.
        core().configured = false;
        ++core().stops;
    }
    core().stopped.notify_all();
    return nullptr;
}

// A null callback is refused and the earlier one stays, unlike the log and phase handlers, where
// null turns the lines off.
char *corvel_xray_setsockcallback(corvel_xray_socket_callback callback, void *context)
{
    std::lock_guard lock(core().mutex);
    ++core().counts["setsockcallback"];
    if (!callback)
        return newText("no socket callback");
    core().handlers.socket = callback;
    core().handlers.socketContext = context;
    return nullptr;
}

void corvel_xray_setloghandler(corvel_xray_line_callback callback, void *context)
{
    std::lock_guard lock(core().mutex);
    core().handlers.log = callback;
    core().handlers.logContext = context;
}

void corvel_xray_setphasehandler_v1(corvel_xray_line_callback callback, void *context, uint64_t generation)
{
    std::lock_guard lock(core().mutex);
    core().handlers.phase = callback;
    core().handlers.phaseContext = context;
    core().handlers.generation = generation;
}

void corvel_xray_free(char *text)
{
    if (!text)
        return;
    std::lock_guard lock(core().mutex);
    // A pointer that is not in the set is counted and left alone, so a wrong free shows up in a
    // counter and does not corrupt the heap.
    if (core().texts.erase(text) == 0) {
        ++core().counts["unknownFrees"];
        return;
    }
    ++core().counts["textsFreed"];
    std::free(text);
}

// Uses find() so that asking does not create an entry. A null name is looked up as the empty name,
// and a name never counted gives 0.
uint64_t kycore_standin_count(const char *name)
{
    std::lock_guard lock(core().mutex);
    const auto found = core().counts.find(name ? name : "");
    return found == core().counts.end() ? 0 : found->second;
}

size_t kycore_standin_last_config(char *buffer, size_t size)
{
    std::lock_guard lock(core().mutex);
    const std::string &text = core().lastConfig;
    // One byte is kept for the NUL: a text of 8 bytes and a size of 5 copy 4 bytes and return 8. A
    // null buffer or size 0 only asks for the length.
    if (buffer && size > 0) {
        const size_t copied = std::min(size - 1, text.size());
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}

int kycore_standin_inbound_port(void)
{
    std::lock_guard lock(core().mutex);
    return core().running ? core().relay.port() : 0;
}

} // extern "C"
