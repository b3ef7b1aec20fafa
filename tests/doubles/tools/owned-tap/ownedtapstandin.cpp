// A stand-in of the owned adapter tool: it answers the tool's one JSON line
// as a scenario says, so the service's client of the tool can be driven
// through every answer, failure and misbehaviour of it.
//
// KY_OWNED_TAP_STANDIN        a scenario for every command
// KY_OWNED_TAP_STANDIN_FILE   a JSON object of scenarios by command ("*" for
//                             the rest); a scenario is its name or an object
//                             {"scenario", "guid", "leaseId", "link"}
// KY_OWNED_TAP_STANDIN_LOG    a file that gets one line per run: pid and arguments
// KY_OWNED_TAP_STANDIN_GATE   a folder: "gate" writes "started" there and
//                             answers once "open" appears
//
// Scenarios: ready, owned-not-ready, no-owner, hang, crash, fail, size-1024,
// size-1025, wrong-schema, text-has-owner, upper-lease, ready-without-guid,
// not-object, empty, binary, gate.

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/inotify.h>
#include <unistd.h>


namespace {

const QString kDefaultGuid = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");
const QString kDefaultLease = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kDefaultLink = QStringLiteral("kytap0003");

struct Scenario
{
    QString name;
    QString guid = kDefaultGuid;
    QString leaseId = kDefaultLease;
    QString link = kDefaultLink;
};

QString jsonText(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject { { "v", text } }).toJson(QJsonDocument::Compact))
            .mid(5)
            .chopped(1);
}

// The tool's key order: schema, hasOwner, ready, leaseId, guid, link. The
// link is named with the GUID, as the tool names both once the link is owned.
QByteArray answer(const QString &schema, const QString &hasOwner, bool ready, const QString &leaseId,
                  const QString &guid, const QString &extra = {}, const QString &link = kDefaultLink)
{
    return QStringLiteral("{\"schema\":%1,\"hasOwner\":%2,\"ready\":%3,\"leaseId\":%4,\"guid\":%5,\"link\":%6%7}\n")
            .arg(jsonText(schema), hasOwner, ready ? QStringLiteral("true") : QStringLiteral("false"),
                 jsonText(leaseId), jsonText(guid), jsonText(guid.isEmpty() ? QString() : link), extra)
            .toUtf8();
}

QByteArray owned(const Scenario &s, bool ready, const QString &guid)
{
    return answer(QStringLiteral("ky.windows.owned-tap.v1"), QStringLiteral("true"), ready, s.leaseId, guid, {}, s.link);
}

QByteArray noOwner()
{
    return answer(QStringLiteral("ky.windows.owned-tap.v1"), QStringLiteral("false"), false, {}, {});
}

// A ready answer padded with a key of its own to exactly this many bytes.
QByteArray paddedTo(const Scenario &s, int size)
{
    const int base = owned(s, true, s.guid).size() + int(qstrlen(",\"padding\":\"\""));
    const QString padding = QString(qMax(0, size - base), QLatin1Char(' '));
    return answer(QStringLiteral("ky.windows.owned-tap.v1"), QStringLiteral("true"), true, s.leaseId, s.guid,
                  QStringLiteral(",\"padding\":\"%1\"").arg(padding), s.link);
}

[[noreturn]] void fail(const char *stage)
{
    std::fprintf(stderr, "KY owned adapter: %s\n", stage);
    std::exit(2);
}

Scenario scenarioFor(const QString &command)
{
    Scenario scenario;
    scenario.name = qEnvironmentVariable("KY_OWNED_TAP_STANDIN", QStringLiteral("ready"));
    const QString filePath = qEnvironmentVariable("KY_OWNED_TAP_STANDIN_FILE");
    if (filePath.isEmpty())
        return scenario;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        fail("scenario");
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue entry = all.contains(command) ? all.value(command) : all.value(QStringLiteral("*"));
    if (entry.isString()) {
        scenario.name = entry.toString();
    } else if (entry.isObject()) {
        const QJsonObject object = entry.toObject();
        scenario.name = object.value("scenario").toString(scenario.name);
        scenario.guid = object.value("guid").toString(scenario.guid);
        scenario.leaseId = object.value("leaseId").toString(scenario.leaseId);
        scenario.link = object.value("link").toString(scenario.link);
    }
    return scenario;
}

void logRun(const QStringList &arguments)
{
    const QString path = qEnvironmentVariable("KY_OWNED_TAP_STANDIN_LOG");
    if (path.isEmpty())
        return;
    QFile log(path);
    if (log.open(QIODevice::Append))
        log.write(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationPid()).arg(arguments.join(' ')).toUtf8());
}

void waitAtGate()
{
    const QString gate = qEnvironmentVariable("KY_OWNED_TAP_STANDIN_GATE");
    QFile started(gate + QStringLiteral("/started"));
    if (gate.isEmpty() || !started.open(QIODevice::WriteOnly))
        fail("gate");
    started.close();
    // Woken by the folder's changes; asked again after each, and once after
    // the watch is set, so an "open" made in between is seen.
    const int changes = ::inotify_init1(IN_CLOEXEC);
    if (changes < 0 || ::inotify_add_watch(changes, QFile::encodeName(gate).constData(), IN_CREATE | IN_MOVED_TO) < 0)
        fail("gate");
    alignas(inotify_event) char events[4096];
    while (!QFile::exists(gate + QStringLiteral("/open"))) {
        if (::read(changes, events, sizeof events) < 0 && errno != EINTR)
            fail("gate");
    }
    ::close(changes);
}

bool isRemoval(const QString &command)
{
    return command == QLatin1String("remove-owned") || command == QLatin1String("remove-owned-lease");
}

QByteArray answerFor(const Scenario &s)
{
    const QString &name = s.name;
    if (name == QLatin1String("ready"))
        return owned(s, true, s.guid);
    if (name == QLatin1String("owned-not-ready"))
        return owned(s, false, {});
    if (name == QLatin1String("no-owner"))
        return noOwner();
    if (name == QLatin1String("hang")) {
        for (;;)
            ::pause();
    }
    if (name == QLatin1String("crash"))
        std::abort();
    if (name == QLatin1String("fail"))
        fail("device");
    if (name == QLatin1String("size-1024"))
        return paddedTo(s, 1024);
    if (name == QLatin1String("size-1025"))
        return paddedTo(s, 1025);
    if (name == QLatin1String("wrong-schema"))
        return answer(QStringLiteral("ky.windows.owned-tap.v0"), QStringLiteral("true"), true, s.leaseId, s.guid, {}, s.link);
    if (name == QLatin1String("text-has-owner"))
        return answer(QStringLiteral("ky.windows.owned-tap.v1"), QStringLiteral("\"true\""), true, s.leaseId, s.guid, {},
                      s.link);
    if (name == QLatin1String("upper-lease"))
        return answer(QStringLiteral("ky.windows.owned-tap.v1"), QStringLiteral("true"), true, s.leaseId.toUpper(),
                      s.guid, {}, s.link);
    if (name == QLatin1String("ready-without-guid"))
        return owned(s, true, {});
    if (name == QLatin1String("not-object"))
        return QByteArrayLiteral("[\"ky.windows.owned-tap.v1\"]\n");
    if (name == QLatin1String("empty"))
        return {};
    if (name == QLatin1String("binary"))
        return QByteArray("\x00\x01\xfe\xff{\x00}", 7);
    if (name == QLatin1String("gate")) {
        waitAtGate();
        return owned(s, true, s.guid);
    }
    fail("scenario");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    logRun(arguments);
    if (arguments.isEmpty() || arguments.size() > 2)
        fail("arguments");
    const QString command = arguments.first();
    const bool knownCommand = command == QLatin1String("query") || command == QLatin1String("ensure") || isRemoval(command);
    if (!knownCommand || isRemoval(command) != (arguments.size() == 2))
        fail("arguments");

    const QByteArray line = answerFor(scenarioFor(command));
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return 0;
}
