#pragma once

#include <QObject>
#include <QString>

#include "common/logging/logstream.h"

namespace corvel {

// The logging of the client and of the service. Every Qt message goes through
// a handler that writes one redacted line (see formatLogLine) to the console
// and, while logging is on, to this program's log file. The handler is in
// force from start-up, before any log file is opened.
class Logger : public QObject
{
    Q_OBJECT
public:
    explicit Logger(const QString &className);

    static Logger &instance();

    LogStream debug();
    LogStream info();
    LogStream warning();
    LogStream error();

    QString className() const { return m_className; }

    // What a line shows in place of an address, a network name or any other
    // value that must not be written out.
    template<typename T>
    static QString sensitive(const T &) { return QStringLiteral("XXXXXXXX"); }

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // Done at start-up already; kept callable for programs that replaced the handler.
    static void installMessageHandler();

    // Opens the client's or the service's log file for appending.
    static bool init(bool isServiceLog);
    // Closes the log file; lines still reach the console.
    static void deInit();
    static void clearLogs(bool isServiceLog);
    // The client's "cleanup" command: both logs emptied, the application data folder removed.
    static void cleanUp();
    // The service's part of it: only the service's own log emptied in the
    // service's log folder. The service runs as root, so its application data
    // folder would be one under root's home, which is not the service's.
    static void cleanUpServiceLog();

    // The whole log for export, empty when it cannot be read.
    static QString getLogFile();
    static QString getServiceLogFile();
    static bool openLogsFolder(bool isServiceLog);

    // Switch and clear the service's log over this thread's IPC client; false
    // when the service does not answer within the client's wait.
    static bool setServiceLogsEnabled(bool enabled);
    static bool clearServiceLogs();

    static QString clientLogFilePath();
    // The service's log folder under the machine's program data, empty when
    // there is none.
    static QString serviceLogDir();
    // The service's log file in that folder, empty without one.
    static QString serviceLogFilePath();

private:
    static QString clientLogDir();

    QString m_className;
};

} // namespace corvel
