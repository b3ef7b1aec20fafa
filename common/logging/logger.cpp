/*
 * Routes Qt's messages into the program's log and manages the two log files. messageHandler drops
 * noise and hands the rest to the shared untagged logger at the matching level, while classes with
 * a logger of their own start streams from that. The process has one LogSink with one open file,
 * so init, clearing and reading all work through it, and a flag remembers which log it holds.
 * Requests that concern the running service's log go over this thread's IPC client instead.
 */
#include "common/logging/logger.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <cstdlib>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/logging/logsink.h"
#include "platform/installation/installationlayout.h"

namespace corvel {

namespace {

const QString kClientLogFileName = QStringLiteral("%1-private-v1.log").arg(QStringLiteral("Kestrel Yard"));
const QString kServiceLogFileName = QStringLiteral("%1-private-v1.log").arg(QStringLiteral("KestrelYard-service"));

// Messages that fonts and QML emit by the thousand and that say nothing.
bool isNoise(const QString &message)
{
    static const QStringList noisyPrefixes = { QStringLiteral("Unknown property"),
                                               QStringLiteral("Could not create pixmap"),
                                               QStringLiteral("Populating font"),
                                               QStringLiteral("stale focus object") };
    // An empty message counts as blank too, as all_of is true for an empty range.
    const bool blank = std::all_of(message.cbegin(), message.cend(), [](QChar c) { return c.isSpace(); });
    if (blank || message.contains(QLatin1String("OpenType support missing for")))
        return true;
    return std::any_of(noisyPrefixes.cbegin(), noisyPrefixes.cend(),
                       [&message](const QString &prefix) { return message.startsWith(prefix); });
}

// Which of the two logs the open log file is: clearing the other one must
// not switch this process over to it.
std::atomic<bool> g_openLogIsServiceLog = false;

// Redaction starts before main: no message may reach Qt's default output,
// which prints its text in full.
const bool kHandlerInstalled = (Logger::installMessageHandler(), true);

} // namespace

Logger::Logger(const QString &className) : m_className(className)
{
}

Logger &Logger::instance()
{
    // Built on first use, because a message may arrive while other static objects are still being
    // constructed.
    static Logger logger { QString() };
    return logger;
}

LogStream Logger::debug() { return LogStream(this, LogLevel::Debug); }
LogStream Logger::info() { return LogStream(this, LogLevel::Info); }
LogStream Logger::warning() { return LogStream(this, LogLevel::Warning); }
LogStream Logger::error() { return LogStream(this, LogLevel::Error); }

void Logger::messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Noise is dropped whatever its level, before a stream is made.
    if (isNoise(message))
        return;
    switch (type) {
    case QtDebugMsg: instance().debug().appendMessage(message); break;
    case QtInfoMsg: instance().info().appendMessage(message); break;
    case QtWarningMsg: instance().warning().appendMessage(message); break;
    case QtCriticalMsg: instance().error().appendMessage(message); break;
    // abort runs no destructors, so the temporary stream has to end with its own statement before
    // it.
    case QtFatalMsg:
        instance().error().appendMessage(message);
        std::abort();
    }
}

void Logger::installMessageHandler()
{
    // The initialiser of this constant calls this very function. Naming it here only marks it as
    // used; its value is not read.
    Q_UNUSED(kHandlerInstalled);
    qInstallMessageHandler(&Logger::messageHandler);
}

bool Logger::init(bool isServiceLog)
{
    const QString folder = isServiceLog ? serviceLogDir() : clientLogDir();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString filePath = QDir(folder).filePath(isServiceLog ? kServiceLogFileName : kClientLogFileName);
    if (!LogSink::instance().open(filePath)) {
        qWarning() << "Cannot open log file:" << filePath;
        return false;
    }
    // Set only once the file is open, so that clearLogs, which reopens by this flag, is not sent
    // to a log that failed to open.
    g_openLogIsServiceLog = isServiceLog;
    installMessageHandler();
    return true;
}

void Logger::deInit()
{
    LogSink::instance().close();
}

void Logger::clearLogs(bool isServiceLog)
{
    LogSink &sink = LogSink::instance();
    const bool wasOpen = sink.isOpen();
    // Both facts are saved before the sink is closed, as they decide what is reopened at the end.
    // For example, a process writing the service's log that calls clearLogs(false) empties the
    // client's file, then goes on with init(true). If no log was open, none is opened, so logging
    // that was off stays off.
    const bool openLogIsServiceLog = g_openLogIsServiceLog;
    sink.close();
    const QString filePath = isServiceLog ? serviceLogFilePath() : clientLogFilePath();
    // Without a program-data folder there is no service log to clear.
    if (!filePath.isEmpty()) {
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.resize(0);
            file.close();
        }
    }
    if (wasOpen)
        init(openLogIsServiceLog);
}

void Logger::cleanUp()
{
    clearLogs(false);
    // An empty path would name the working directory.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!appData.isEmpty())
        QDir(appData).removeRecursively();
    clearLogs(true);
}

void Logger::cleanUpServiceLog()
{
    clearLogs(true);
}

namespace {

QString readLog(const QString &filePath)
{
    // Lines this process still holds in its sink must reach the file before it is read. An
    // unreadable file gives the same empty text as an empty log.
    LogSink::instance().flush();
    QFile file(filePath);
    if (filePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString Logger::getLogFile()
{
    return readLog(clientLogFilePath());
}

QString Logger::getServiceLogFile()
{
    return readLog(serviceLogFilePath());
}

bool Logger::openLogsFolder(bool isServiceLog)
{
    const QString folder = isServiceLog ? serviceLogDir() : clientLogDir();
    const QUrl url = QUrl::fromLocalFile(folder);
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qWarning() << "Can't open url:" << url.toString();
    return opened;
}

bool Logger::setServiceLogsEnabled(bool enabled)
{
    // Stays false when withInterface does not run the function. True means the call was issued,
    // not that the service has carried it out. The lambda holds this local by reference, so it
    // must not outlive the call.
    bool sent = false;
    IpcClient::withInterface([enabled, &sent](const QSharedPointer<IpcInterfaceReplica> &service) {
        service->setLogsEnabled(enabled);
        sent = true;
        qDebug() << "Logger::setServiceLogsEnabled(): Logs transitioned to be " << (enabled ? "enabled" : "disabled");
    });
    return sent;
}

bool Logger::clearServiceLogs()
{
    bool sent = false;
    IpcClient::withInterface([&sent](const QSharedPointer<IpcInterfaceReplica> &service) {
        service->clearLogs();
        sent = true;
        qDebug() << "Logger::clearServiceLogs(): Logs cleared";
    });
    return sent;
}

QString Logger::clientLogDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/log");
}

QString Logger::clientLogFilePath()
{
    return clientLogDir() + QDir::separator() + kClientLogFileName;
}

QString Logger::serviceLogDir()
{
    return InstallationLayout::logFolder();
}

QString Logger::serviceLogFilePath()
{
    const QString folder = serviceLogDir();
    // Without a folder the path stays empty rather than becoming a file name under the root
    // directory; clearLogs and readLog test for that.
    return folder.isEmpty() ? QString() : folder + QDir::separator() + kServiceLogFileName;
}

} // namespace corvel
