// The proxy-core library: behind the exports the service calls runs the
// proxy engine as a child process, with the client's document translated to
// the engine's form and its log lines handed to the service.

#include "platform/kycore/kycore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kycore/coreruntimefolder.h"
#include "platform/kycore/engineconfig.h"
#include "platform/kycore/engineprocess.h"

namespace {

constexpr int kReadyWaitMs = 10000;
constexpr int kStopWaitMs = 3000;

struct Handlers
{
    corvel_xray_line_callback log = nullptr;
    void *logContext = nullptr;
};

struct Core
{
    std::mutex mutex; // one export at a time
    std::mutex handlersMutex;
    Handlers handlers;
    std::string document;
    std::string configPath;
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

// Owner-only, written whole, never through a link someone else planted.
std::string writeDocument(const std::string &document, std::string *path)
{
    const QString folder = corvel::coreRuntimeFolder();
    if (!QDir().mkpath(folder))
        return "cannot make the runtime folder " + folder.toStdString();
    *path = QDir(folder).filePath(QStringLiteral("core-%1.json").arg(::getpid())).toStdString();
    ::unlink(path->c_str());
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return "cannot write the engine's configuration: " + std::string(std::strerror(errno));
    size_t done = 0;
    while (done < document.size()) {
        const ssize_t wrote = ::write(fd, document.data() + done, document.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += size_t(wrote);
    }
    const bool closed = ::close(fd) == 0;
    if (done != document.size() || !closed) {
        ::unlink(path->c_str());
        return "cannot write the engine's configuration";
    }
    return {};
}

void removeDocument(Core &c)
{
    if (!c.configPath.empty())
        ::unlink(c.configPath.c_str());
    c.configPath.clear();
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
    const corvel::EngineTranslation translation = corvel::translateForEngine(parsed.object());
    if (translation.refused())
        return text("this build's proxy engine cannot carry " + translation.refusedSetting.toStdString());
    for (const QString &dropped : translation.droppedSettings)
        sendLine("[Info] core: the engine goes without " + dropped.toStdString());
    c.document = QJsonDocument(*translation.document).toJson(QJsonDocument::Compact).toStdString();
    return nullptr;
}

char *corvel_xray_start(void)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    if (c.document.empty())
        return text("nothing configured");
    if (c.engine.running())
        return text("the core already runs");
    if (const std::string failed = writeDocument(c.document, &c.configPath); !failed.empty())
        return text(failed);
    const std::string failed =
        c.engine.start(corvel::coreEngineProgram().toStdString(), c.configPath, &sendLine, kReadyWaitMs);
    if (!failed.empty()) {
        removeDocument(c);
        return text(failed);
    }
    return nullptr;
}

char *corvel_xray_stop(void)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    if (!c.engine.stop(kStopWaitMs))
        return text("the engine did not end");
    removeDocument(c);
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
