/*
 * Answers a developer probe named on the raw command line and gives back the exit code for the
 * process. runPrivateProbe has privateProbeFor match the option, turns logging to standard error
 * and calls the matching function, which prints its answer as one JSON line. Each of those
 * functions creates its own QCoreApplication, and a process may hold only one, so runPrivateProbe
 * must be called before another is created.
 */
#include "client/ui/privateprobes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>

#include "client/account/checkout/checkout.h"
#include "client/base/clientidentity.h"
#include "client/ui/cancelprepareprobe.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/logging/logline.h"

namespace corvel {

namespace {

QString jsonString(const QString &text)
{
    // QJsonDocument takes an array or an object at its top, so the text is wrapped in an array to
    // get Qt's escaping, and the brackets are cut off again: ["ok"] becomes "ok" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Output to a pipe is buffered, so the flush hands the line to the reader at once.
    std::fflush(stdout);
}

// A probe's standard output is its one answer line: every log line of the
// probe goes to standard error, as redacted as ever.
void logToStandardError(QtMsgType type, const QMessageLogContext &, const QString &)
{
    // Critical and fatal messages both become Error. The message's own text is not used: the line
    // is made from the level and the time alone.
    const LogLevel level = type == QtDebugMsg ? LogLevel::Debug
        : type == QtInfoMsg                   ? LogLevel::Info
        : type == QtWarningMsg                ? LogLevel::Warning
                                              : LogLevel::Error;
    const QByteArray line = formatLogLine(level, QDateTime::currentDateTimeUtc()).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

int probeCheckoutEnvironment(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    printLine(checkoutEnvironmentLine(secureCheckoutEnvironmentStatus()));
    // The exit code is 0 whatever the status is; only the printed line tells it.
    return 0;
}

int probeServiceReady(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QSharedPointer<IpcInterfaceReplica> service = IpcClient::Interface();
    // The pointer may be null, and a replica that exists may still not be valid; either counts as
    // not ready.
    const bool ready = service && service->isReplicaValid();
    printLine(serviceReadyLine(ready));
    return ready ? 0 : kServiceNotReadyExitCode;
}

// A positive number of milliseconds from the environment, else the default.
int waitFromEnvironment(const char *variable, int defaultMs)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    // "250" gives 250; an unset variable, "abc", "0" and "-5" all give the default.
    return ok && value > 0 ? value : defaultMs;
}

int probeOwnedTapCancelPrepare(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Qt derives the places of settings and application data from these two names, so they are set
    // before the probe runs.
    QCoreApplication::setOrganizationName(client_identity::organizationName);
    QCoreApplication::setApplicationName(client_identity::applicationName);
    CancelPrepareProbe::Waits waits;
    // Each wait is passed in as its own default, so a variable that is not set leaves it
    // unchanged.
    waits.serviceReplyMs = waitFromEnvironment(kCancelProbeReplyWaitVariable, waits.serviceReplyMs);
    waits.cleanupMs = waitFromEnvironment(kCancelProbeCleanupWaitVariable, waits.cleanupMs);
    waits.cancelAfterMs = waitFromEnvironment(kCancelProbeCancelAfterVariable, waits.cancelAfterMs);
    return CancelPrepareProbe(waits).run(&printLine);
}

} // namespace

std::optional<PrivateProbe> privateProbeFor(int argc, const char *const *argv, const ClientBuild &build)
{
    // The program's name counts as the first argument, so 2 means exactly one option. A second
    // argument of any kind makes this no probe.
    if (!build.acceptanceHooks || argc != 2 || !argv[1])
        return std::nullopt;
    const auto is = [argument = argv[1]](const QString &option) {
        // The whole argument has to be equal: "--ky-private-service-ready=1" does not match.
        return std::strcmp(argument, option.toLatin1().constData()) == 0;
    };
    if (is(kCheckoutEnvironmentProbe))
        return PrivateProbe::CheckoutEnvironment;
    if (is(kOwnedTapCancelPrepareProbe))
        return PrivateProbe::OwnedTapCancelPrepare;
    if (is(kServiceReadyProbe))
        return PrivateProbe::ServiceReady;
    return std::nullopt;
}

QString checkoutEnvironmentLine(const QString &status)
{
    // The status arrives with its quotes from jsonString, so the pattern has none around %1. The
    // second field is fixed text, not a measured result.
    return QStringLiteral("{\"checkoutEnvironment\":%1,\"accountOrPaymentActions\":false}").arg(jsonString(status));
}

QString serviceReadyLine(bool ready)
{
    return QStringLiteral("{\"privateAcceptanceOnly\":true,\"pairedLocalServiceReady\":%1,"
                          "\"accountOrTunnelActions\":false}")
        .arg(jsonBool(ready));
}

QString ownedTapCancelPrepareLine(bool passed, bool cancelDuringPreparing, bool cleanupConfirmed)
{
    // Only the first three values come from the caller; the last two are fixed. As the line is
    // plain text, its keys keep this order, where a QJsonObject would sort them.
    return QStringLiteral("{\"schema\":\"ky.windows.native-prepare-cancel-acceptance.v1\",\"passed\":%1,"
                          "\"cancelDuringPreparing\":%2,\"cleanupConfirmed\":%3,\"tunnelStarted\":false,"
                          "\"accountActions\":false}")
        .arg(jsonBool(passed), jsonBool(cancelDuringPreparing), jsonBool(cleanupConfirmed));
}

std::optional<int> runPrivateProbe(int argc, char **argv, const ClientBuild &build)
{
    const std::optional<PrivateProbe> probe = privateProbeFor(argc, argv, build);
    if (!probe)
        return std::nullopt;
    // Installed before the probe creates its application, so that messages from that step also
    // stay off standard output.
    qInstallMessageHandler(&logToStandardError);
    switch (*probe) {
    case PrivateProbe::CheckoutEnvironment: return probeCheckoutEnvironment(argc, argv);
    case PrivateProbe::OwnedTapCancelPrepare: return probeOwnedTapCancelPrepare(argc, argv);
    case PrivateProbe::ServiceReady: return probeServiceReady(argc, argv);
    }
    // Every enumerator returns above; this is reached only by a value outside the enum.
    return std::nullopt;
}

} // namespace corvel
