// The proxy-core library: behind the exports the service calls runs the
// proxy engine as a child process, with the client's document translated to
// the engine's form and its log lines handed to the service.

#include "platform/kycore/kycore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/childprocess/childconfinement.h"
#include "common/enginedocument/engineconfig.h"
#include "tools/kycore/engineprocess.h"

namespace {

constexpr int kReadyWaitMs = 10000;
constexpr int kStopWaitMs = 3000;
constexpr int kFailedStartStopWaitMs = 1000;
const char kEngine[] = "/usr/bin/v2ray";
// The engine marks its outbound sockets (the routes past the tunnel and the
// kill switch know them by it); nothing else it does needs a capability.
constexpr corvel::CapabilitySet kEngineCapabilities = corvel::capabilityOf(CAP_NET_ADMIN);

struct Handlers
{
    corvel_xray_line_callback log = nullptr;
    void *logContext = nullptr;
};

struct Core
{
    // One export at a time, but for the wait of a start for its engine's
    // word: a stop meanwhile ends the engine and that wait.
    std::mutex mutex;
    std::mutex startMutex; // one start at a time, its wait included
    std::mutex handlersMutex;
    Handlers handlers;
    QByteArray document;
    kycore::EngineProcess engine;
};

Core &core()
{
    static Core *instance = new Core; // lives until exit: the engine's reader may still call in
    return *instance;
}

char *text(const std::string &value)
{
    return ::strdup(value.c_str());
}

// A loopback port nothing listens on now, for a relay of the engine's own:
// the system's choice for a socket that is closed again at once.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

void sendLine(const std::string &line)
{
    Core &c = core();
    Handlers handlers;
    {
        std::lock_guard lock(c.handlersMutex);
        handlers = c.handlers;
    }
    if (handlers.log)
        handlers.log(line.c_str(), handlers.logContext);
}

} // namespace

extern "C" {

char *corvel_xray_configure(const char *configJson)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    if (c.engine.running())
        return text("the core runs; stop it first");
    c.document.clear();
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray(configJson ? configJson : ""), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return text("the configuration is not a JSON object");
    const corvel::EngineTranslation translation = corvel::translateForEngine(parsed.object(), &freeLoopbackPort);
    if (translation.refused())
        return text("this build's proxy engine cannot carry " + translation.refusedSetting.toStdString());
    for (const QString &dropped : translation.droppedSettings)
        sendLine("[Info] core: the engine goes without " + dropped.toStdString());
    c.document = QJsonDocument(*translation.document).toJson(QJsonDocument::Compact);
    return nullptr;
}

char *corvel_xray_start(void)
{
    Core &c = core();
    std::lock_guard starting(c.startMutex);
    {
        std::lock_guard lock(c.mutex);
        if (c.document.isEmpty())
            return text("nothing configured");
        if (c.engine.running())
            return text("the core already runs");
        // Never as root: a missing helper user stops the start here.
        corvel::platform::Result<corvel::ChildConfinement> rights =
            corvel::ChildConfinement::forHelperUser(kEngineCapabilities);
        if (!rights)
            return text("the engine is not started: " + rights.failure().text());
        // Debian's engine carries the file capability to bind low ports.
        rights->ignoreFileCapabilitiesOf(kEngine);
        if (const std::string failed = c.engine.launch(kEngine, c.document, *rights, &sendLine); !failed.empty())
            return text(failed);
    }
    const std::string failed = c.engine.awaitStart(kReadyWaitMs);
    if (failed.empty())
        return nullptr;
    std::lock_guard lock(c.mutex);
    c.engine.stop(kFailedStartStopWaitMs);
    return text(failed);
}

char *corvel_xray_stop(void)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    if (!c.engine.stop(kStopWaitMs))
        return text("the engine did not end");
    return nullptr;
}

char *corvel_xray_setsockcallback(corvel_xray_socket_callback callback, void *context)
{
    // The engine's sockets live in its own process, routed past the tunnel by
    // the marks its configuration gives them: none can be shown to a callback.
    (void)callback;
    (void)context;
    return text("this core makes no socket callbacks: its engine runs in a process of its own");
}

void corvel_xray_setloghandler(corvel_xray_line_callback callback, void *context)
{
    Core &c = core();
    std::lock_guard lock(c.handlersMutex);
    c.handlers.log = callback;
    c.handlers.logContext = context;
}

void corvel_xray_setphasehandler_v1(corvel_xray_line_callback callback, void *context, uint64_t generation)
{
    // The engine reports no phases of its own (see corvel_xray_reports_v1);
    // its log lines carry the story.
    (void)callback;
    (void)context;
    (void)generation;
}

uint32_t corvel_xray_reports_v1(void)
{
    return 0;
}

void corvel_xray_free(char *value)
{
    std::free(value);
}

} // extern "C"
