/*
 * Tests that log files hold only a time, a level and a fixed text, that the console adds at most
 * the harmless words of a message, and that an observer in the process sees everything. File tests
 * run in this process on a log below a temporary home, which init closes and removes before each
 * one. Console tests start the separate program named by KY_LOGCHILD through runChild and examine
 * its two output streams. consoleEventName, which picks the words to show, is also tested directly
 * with a table of messages.
 */
#include <QTest>
#include <QDirIterator>
#include <QStandardPaths>

#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

#include "common/logging/classloggers.h"
#include "common/logging/logger.h"
#include "common/logging/logobserver.h"
#include "common/logging/logline.h"
#include "platform/faults/failure.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Anchored at both ends, so a single character of message text beyond the fixed wording makes a
// line malformed. The one capture is the level.
const QRegularExpression kLine(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z\] \[(TRACE|DEBUG|INFO|WARNING|ERROR)\] Kestrel Yard runtime : runtime_event_details_withheld$)");

// Skipping empty parts drops the piece after the last newline: two lines that each end in one give
// two entries, not three.
QStringList linesOf(const QByteArray &text)
{
    return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
}

// Reads the file anew at each call. A log that cannot be opened gives an empty list, so a missing
// file counts as zero lines.
QStringList clientLogLines()
{
    QFile file(Logger::clientLogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return linesOf(file.readAll());
}

// A line that does not match comes back with a prefix, so it equals no level and the failed
// comparison prints the line itself.
QString levelOf(const QString &line)
{
    const QRegularExpressionMatch match = kLine.match(line);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("malformed: ") + line;
}

// What is left of a finished child. The exit code has a meaning only when the status is
// NormalExit.
struct ChildRun
{
    QProcess::ExitStatus status;
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Runs the logging program to its end, because console output and a fatal exit can only be watched
// from outside. A caller may pass an environment to give the child a home of its own.
ChildRun runChild(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    ky::test::TestProcess child;
    child.setProcessEnvironment(environment);
    child.start(ky::test::buildPath("KY_LOGCHILD"), arguments);
    // The exit status and the complete output are available only after the process has finished.
    child.waitForFinished(60000);
    return { child.exitStatus(), child.exitCode(), child.readAllStandardOutput(), child.readAllStandardError() };
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    // Redirects the home and data folders before a log path is first asked for. Later tests delete
    // the application data folder, which must be the one below m_home and not the user's. The
    // application name is part of that folder's path.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toLocal8Bit());
        QCoreApplication::setApplicationName("Kestrel Yard Test");
    }

    // Runs before each test function and data row. The log is closed first: on Unix a removed file
    // that is still open would go on taking the lines, and the new one would miss them.
    void init() { Logger::deInit(); QFile::remove(Logger::clientLogFilePath()); }

    void lineFormat()
    {
        const QDateTime time(QDate(2025, 1, 31), QTime(8, 15, 2, 123), Qt::UTC);
        QCOMPARE(formatLogLine(LogLevel::Debug, time),
                 QStringLiteral("[2025-01-31 08:15:02.123Z] [DEBUG] Kestrel Yard runtime : runtime_event_details_withheld"));
        // Local times are written in UTC.
        QCOMPARE(formatLogLine(LogLevel::Info, time.toOffsetFromUtc(3600)).left(26),
                 QStringLiteral("[2025-01-31 08:15:02.123Z]"));
    }

    void levelTags_data()
    {
        // The level is a plain int so that rows can go outside the enum. The rows also fix the
        // enum's numbering from 0 to 4.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tag");
        QTest::newRow("trace") << 0 << "[TRACE]";
        QTest::newRow("debug") << 1 << "[DEBUG]";
        QTest::newRow("info") << 2 << "[INFO]";
        QTest::newRow("warning") << 3 << "[WARNING]";
        QTest::newRow("error") << 4 << "[ERROR]";
        // One step beyond either end of the range gives an empty tag.
        QTest::newRow("5") << 5 << "";
        QTest::newRow("-1") << -1 << "";
    }
    void levelTags()
    {
        QFETCH(int, level);
        QFETCH(QString, tag);
        QCOMPARE(logLevelTag(LogLevel(level)), tag);
    }

    // One redacted line per message, at the message's level; noise writes nothing.
    void messagesInTheLog_data()
    {
        QTest::addColumn<QtMsgType>("type");
        QTest::addColumn<QString>("message");
        // An empty level means that the message must leave no line.
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << QtDebugMsg << "connecting to vpn.example.org" << "DEBUG";
        QTest::newRow("info") << QtInfoMsg << "key vpn://AAAA" << "INFO";
        QTest::newRow("warning") << QtWarningMsg << "bad 10.0.0.1" << "WARNING";
        QTest::newRow("critical") << QtCriticalMsg << "password hunter2" << "ERROR";
        // Some 21 million characters must still end up as one short line, since the text itself is
        // not written.
        QTest::newRow("huge") << QtDebugMsg << QString(20 * 1024 * 1024, 'x') << "DEBUG";
        // This row and the next show the limits of the noise filter: it minds upper and lower
        // case, and the phrase must stand at the start of the message.
        QTest::newRow("prefix in other case") << QtDebugMsg << "populating font family" << "DEBUG";
        QTest::newRow("prefix later in the text") << QtDebugMsg << "x Unknown property" << "DEBUG";
        QTest::newRow("empty") << QtDebugMsg << "" << "";
        QTest::newRow("blanks only") << QtWarningMsg << "  \t \n " << "";
        QTest::newRow("populating font") << QtDebugMsg << "Populating font family aliases took 12 ms" << "";
        QTest::newRow("unknown property") << QtWarningMsg << "Unknown property foo" << "";
        QTest::newRow("pixmap") << QtWarningMsg << "Could not create pixmap from :/a.png" << "";
        QTest::newRow("stale focus") << QtWarningMsg << "stale focus object QQuickItem" << "";
        QTest::newRow("OpenType") << QtWarningMsg << "a OpenType support missing for \"X\", script 11" << "";
    }
    void messagesInTheLog()
    {
        QFETCH(QtMsgType, type);
        QFETCH(QString, message);
        QFETCH(QString, level);
        QVERIFY(Logger::init(false));
        // The handler is called directly, so the row's type and text reach it without Qt's own
        // output macros in between.
        Logger::messageHandler(type, QMessageLogContext(), message);
        const QStringList lines = clientLogLines();
        QCOMPARE(lines.size(), level.isEmpty() ? 0 : 1);
        if (!level.isEmpty())
            QCOMPARE(levelOf(lines.first()), level);
    }

    // Covers the kinds of values a stream takes, and that each statement gives one line at the
    // level it names.
    void loggersWriteAtTheirLevels()
    {
        QVERIFY(Logger::init(false));
        class_loggers::usersController.error() << QString("user") << QByteArray("bytes") << "text" << quint64(7);
        class_loggers::xrayConfigurator.info() << this;
        // A stream with nothing put into it still writes its line, as does the empty string below.
        // A blank message through Qt's handler writes none.
        class_loggers::focusController.warning();
        class_loggers::localSocketController.debug() << QString();
        const QStringList lines = clientLogLines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(levelOf(lines.at(0)), QStringLiteral("ERROR"));
        QCOMPARE(levelOf(lines.at(1)), QStringLiteral("INFO"));
        QCOMPARE(levelOf(lines.at(2)), QStringLiteral("WARNING"));
        QCOMPARE(levelOf(lines.at(3)), QStringLiteral("DEBUG"));
        QCOMPARE(class_loggers::xrayInstaller.className(), QStringLiteral("XrayInstaller"));
    }

    // The text stays out of every written line but reaches an observer in process.
    void observerSeesTheMessageText()
    {
        QVERIFY(Logger::init(false));
        QStringList seen;
        // The observer holds a reference to the local list, so it has to be removed before this
        // function ends.
        setLogObserver([&seen](const QString &className, LogLevel level, const QString &message) {
            seen.append(QStringLiteral("%1|%2|%3").arg(className).arg(int(level)).arg(message));
        });
        class_loggers::usersController.error() << "code" << quint64(7);
        // The shared instance has no class name, which gives the empty first field in the expected
        // text.
        Logger::instance().debug() << QString("plain");
        class_loggers::xrayInstaller.info();
        setLogObserver({});
        // Logged after the observer was removed: it adds a fourth line to the file but no fourth
        // entry to the list.
        class_loggers::usersController.error() << "unseen";

        // Parts of a message are joined by one blank, so "code" and 7 become "code 7". A stream
        // without parts gives an empty message, not a missing one.
        QCOMPARE(seen, (QStringList { QStringLiteral("UsersController|%1|code 7").arg(int(LogLevel::Error)),
                                      QStringLiteral("|%1|plain").arg(int(LogLevel::Debug)),
                                      QStringLiteral("XrayInstaller|%1|").arg(int(LogLevel::Info)) }));
        QCOMPARE(clientLogLines().size(), 4);
        QVERIFY(!clientLogLines().join('\n').contains("code"));
    }

    // A stream writes its line when it is destroyed. After a move, two objects are destroyed but
    // only the one that took over may write.
    void movedStreamWritesOnce()
    {
        QVERIFY(Logger::init(false));
        {
            LogStream first = Logger::instance().info();
            LogStream second = std::move(first);
            second << "moved";
        }
        QCOMPARE(clientLogLines().size(), 1);
    }

    void appendsToTheExistingLog()
    {
        QVERIFY(Logger::init(false));
        qDebug() << "one";
        Logger::deInit();
        // Falls between closing and reopening, so it must be missing from the file.
        qDebug() << "closed: console only";
        QVERIFY(Logger::init(false));
        qDebug() << "two";
        QCOMPARE(clientLogLines().size(), 2);
        // One newline for each line shows that the second opening neither truncated the file nor
        // joined its line to the first.
        QCOMPARE(Logger::getLogFile().count('\n'), 2);
    }

    // Clearing must empty the file without closing it, and the next line must start at its
    // beginning. Writing on at the old position would leave a gap before the text, and the line
    // would not match.
    void clearingAnOpenLog()
    {
        QVERIFY(Logger::init(false));
        qDebug() << "one";
        qDebug() << "two";
        Logger::clearLogs(false);
        QCOMPARE(QFileInfo(Logger::clientLogFilePath()).size(), 0);
        qWarning() << "after";
        const QStringList lines = clientLogLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(levelOf(lines.first()), QStringLiteral("WARNING"));
    }

    // Clearing must not open the log as a side effect, or the line after it would be written.
    void clearingAClosedLogKeepsItClosed()
    {
        QVERIFY(Logger::init(false));
        qDebug() << "one";
        Logger::deInit();
        Logger::clearLogs(false);
        qDebug() << "two";
        QCOMPARE(clientLogLines().size(), 0);
    }

    // Opening must fail cleanly when the folder cannot be made or the file cannot be opened, and
    // must work again once the obstacle is gone.
    void initFailures()
    {
        const QString folder = QFileInfo(Logger::clientLogFilePath()).path();
        // Earlier tests have created the folder, and its name is needed for the blocking file.
        QDir(folder).removeRecursively();

        // A file where the folder should be.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!Logger::init(false));
        // Removes the first obstacle, since the path below could not be created through a plain
        // file.
        QVERIFY(QFile::remove(folder));

        // A folder where the file should be.
        QVERIFY(QDir().mkpath(Logger::clientLogFilePath()));
        QVERIFY(!Logger::init(false));
        QVERIFY(QDir(folder).removeRecursively());
        // With the folder gone, reading the log gives an empty string and does not fail.
        QCOMPARE(Logger::getLogFile(), QString());
        QVERIFY(Logger::init(false));
    }

    void serviceLog()
    {
        // The X characters are replaced by random ones, so each test that does this gets a fresh
        // folder below m_home.
        QTemporaryDir programData(m_home.filePath("ProgramData-XXXXXX"));
        QVERIFY(programData.isValid());
        // Kept so that the following tests see the environment as it was.
        const QByteArray previous = qgetenv("XDG_DATA_DIRS");
        // The wanted folder is second in the list, so the lookup has to pass over the system's
        // entry and not simply take the first.
        qputenv("XDG_DATA_DIRS", "/usr/share:" + programData.path().toLocal8Bit());
        QCOMPARE(Logger::serviceLogDir(), programData.path() + "/Kestrel Yard/log");

        QVERIFY(Logger::init(true));
        qCritical() << "service";
        // The pattern describes a line without its newline, so that is trimmed off first.
        QVERIFY(kLine.match(Logger::getServiceLogFile().trimmed()).hasMatch());
        QVERIFY(QFile::exists(programData.path() + "/Kestrel Yard/log/KestrelYard-service-private-v1.log"));
        Logger::clearLogs(true);
        qInfo() << "after clearing";
        // Only the line written after the clearing is left, which also shows that the service log
        // stayed open.
        QCOMPARE(Logger::getServiceLogFile().count('\n'), 1);
        Logger::deInit();

        qputenv("XDG_DATA_DIRS", previous);
    }

    // Clearing the other program's log leaves this program writing its own.
    void clearingTheServiceLogKeepsTheClientLogOpen_data()
    {
        // False clears the service log alone; true cleans up everything.
        QTest::addColumn<bool>("wholeCleanUp");
        QTest::newRow("clearLogs(true)") << false;
        QTest::newRow("cleanUp") << true;
    }
    void clearingTheServiceLogKeepsTheClientLogOpen()
    {
        QFETCH(bool, wholeCleanUp);
        QTemporaryDir programData(m_home.filePath("ProgramData-XXXXXX"));
        QVERIFY(programData.isValid());
        const QByteArray previous = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", "/usr/share:" + programData.path().toLocal8Bit());

        QVERIFY(Logger::init(false));
        qDebug() << "before";
        // cleanUp also discards the client's earlier line, so one line remains after it and two
        // after clearLogs(true). In both cases the "after" line must be written.
        if (wholeCleanUp)
            Logger::cleanUp();
        else
            Logger::clearLogs(true);
        qDebug() << "after";
        Logger::deInit();
        qputenv("XDG_DATA_DIRS", previous);

        QCOMPARE(clientLogLines().size(), wholeCleanUp ? 1 : 2);
        // The size also reads 0 when there is no such file, so the check holds whether it was
        // emptied or never made.
        QCOMPARE(QFileInfo(programData.path() + "/Kestrel Yard/log/KestrelYard-service-private-v1.log").size(), 0);
    }

    // With only the system's folder listed there is no place for a service log: the folder is
    // empty, init fails and reading gives an empty string.
    void noProgramData()
    {
        qputenv("XDG_DATA_DIRS", "/usr/share");
        QCOMPARE(Logger::serviceLogDir(), QString());
        QVERIFY(!Logger::init(true));
        QCOMPARE(Logger::getServiceLogFile(), QString());
        Logger::clearLogs(true);
        // An empty folder joined with a slash and the file name would point into the root
        // directory. Clearing must not create that file.
        QVERIFY(!QFile::exists("/KestrelYard-service-private-v1.log"));
    }

    // cleanUp takes the whole data folder with it, not just the logs, so a file that the logger
    // never wrote must be gone too.
    void cleanUpRemovesTheApplicationData()
    {
        QVERIFY(Logger::init(false));
        qDebug() << "line";
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Opening it works because init has already created the folder for the log below it.
        QFile other(appData + "/other.json");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        Logger::cleanUp();
        QVERIFY(!QFile::exists(appData + "/other.json"));
        QCOMPARE(clientLogLines().size(), 0);
    }

    // The child never opens a log: the redacting handler must be in force anyway.
    void levelsReachTheConsoleRedacted()
    {
        const ChildRun run = runChild({ "levels" });
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // Checked before the levels, and with the full output as the failure message, so that a
        // leak can be seen at once.
        QVERIFY2(!run.out.contains("secret") && !run.err.contains("secret"), run.out + run.err);
        QStringList outLevels, errLevels;
        for (const QString &line : linesOf(run.out))
            outLevels << levelOf(line);
        for (const QString &line : linesOf(run.err))
            errLevels << levelOf(line);
        // Errors go to the error stream and the lower levels to standard output. The two errors
        // are the qCritical line and the one from the Logger.
        QCOMPARE(outLevels, QStringList({ "DEBUG", "INFO", "WARNING" }));
        QCOMPARE(errLevels, QStringList({ "ERROR", "ERROR" }));
    }

    // The console names what happened, never a value; the file keeps the
    // withheld text alone.
    void eventNamesReachTheConsoleOnly()
    {
        // A home of its own for the child, so that the search below finds no log but the one this
        // run wrote.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        const ChildRun run = runChild({ "events" }, environment);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QStringList events;
        // Keeps everything after the fixed marker, which is the event name or the withheld text
        // that stands in for it.
        for (const QString &line : linesOf(run.out) + linesOf(run.err))
            events << line.section(QStringLiteral(" runtime : "), 1);
        // Standard output is read before the error stream, so the one error, "Saved ...", comes
        // last. The fourth message starts with a value, leaves no words to show and falls back to
        // the withheld text.
        QCOMPARE(events, QStringList({ "Started as console application", "Cannot open log file",
                                       "Local server stopped", "runtime_event_details_withheld",
                                       "Saved ..." }));
        QVERIFY2(!run.out.contains("hunter") && !run.err.contains("hunter") && !run.out.contains("alice"),
                 run.out + run.err);
        // Searches all subfolders, so the test does not depend on where exactly the log lies.
        QDirIterator logs(home.path(), { "*.log" }, QDir::Files, QDirIterator::Subdirectories);
        QStringList fileLines;
        while (logs.hasNext()) {
            QFile log(logs.next());
            QVERIFY(log.open(QIODevice::ReadOnly));
            fileLines += linesOf(log.readAll());
        }
        // All five messages are in the file, and the loop below shows that none of them took its
        // event name along.
        QCOMPARE(fileLines.size(), 5);
        for (const QString &line : fileLines)
            QVERIFY2(kLine.match(line).hasMatch(), qPrintable(line));
    }

    // A failed call's name and errno say what went wrong without a value of
    // the user's: they reach the console. A peer's words may echo what it
    // was given, and a failure after a value is a value too.
    void failuresReachTheConsoleWithoutAPeersWords()
    {
        const ChildRun run = runChild({ "failures" });
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QStringList events;
        for (const QString &line : linesOf(run.out) + linesOf(run.err))
            events << line.section(QStringLiteral(" runtime : "), 1);
        // A system failure keeps its call and error name. A refusal keeps the call but has the
        // peer's words replaced. In the third message the address comes first, so the failure
        // after it disappears behind the same dots.
        QCOMPARE(events, QStringList({ "Route not added: RTM_NEWROUTE failed with ENODEV: No such device",
                                       "Kill switch not applied: nft_run_cmd_from_buffer refused ...",
                                       "Route to ..." }));
        QVERIFY2(!run.out.contains("hunter") && !run.out.contains("example"), run.out);
    }

    // The observer gets the refusal's words that the console withholds. No log is open here, so it
    // also shows that observing does not depend on one.
    void observerSeesAFailureWhole()
    {
        QStringList seen;
        setLogObserver([&seen](const QString &, LogLevel, const QString &message) { seen.append(message); });
        Logger::instance().warning() << "Kill switch not applied:"
                                     << platform::Failure::refused("nft_run_cmd_from_buffer", "Error: no table");
        Logger::instance().warning() << "Route not added:" << platform::Failure::system("RTM_NEWROUTE", ENODEV);
        setLogObserver({});
        QCOMPARE(seen, QStringList({ "Kill switch not applied: nft_run_cmd_from_buffer refused: Error: no table",
                                     "Route not added: RTM_NEWROUTE failed with ENODEV: No such device" }));
    }

    // A value never reaches the console and never cuts its sentence: where
    // it stood, the line says "...".
    void consoleEventNames_data()
    {
        QTest::addColumn<QString>("message");
        // An empty event means that no word of the message may be shown.
        QTest::addColumn<QString>("event");
        QTest::newRow("words") << "Local server stopped" << "Local server stopped";
        QTest::newRow("qualified names") << "IpcServer::~IpcServer" << "IpcServer::~IpcServer";
        QTest::newRow("sentence with a colon") << "Owned UDP adapter release: pinned helper confirmed removal"
                                               << "Owned UDP adapter release: pinned helper confirmed removal";
        // A value at the end that follows a colon is dropped together with the colon, without dots
        // in its place.
        QTest::newRow("quoted value after a colon") << "Cannot open log file: \"/var/log/x\"" << "Cannot open log file";
        QTest::newRow("host name") << "connecting to vpn.example.org" << "connecting to ...";
        QTest::newRow("address") << "bad 10.0.0.1" << "bad ...";
        QTest::newRow("version at the end") << "Started Kestrel Yard version 5.0.2.323 "
                                            << "Started Kestrel Yard version ...";
        QTest::newRow("value inside the sentence")
            << "No translation for \"my_MM\" - the texts stay in English"
            << "No translation for ... - the texts stay in English";
        // Punctuation closes a value: the comma stays attached to the dots and the sentence goes
        // on.
        QTest::newRow("value closed by a comma") << "Route to 10.0.0.1, then through the uplink"
                                                 << "Route to ..., then through the uplink";
        // Without punctuation the words between values, here dev and metric, are swallowed with
        // them, and one set of dots stands for the whole run.
        QTest::newRow("a run of values is one") << "Route via 10.0.0.1 dev eth0 metric 5" << "Route via ...";
        QTest::newRow("digits, then a secret word") << "Trying to connect to VPN, server id is 7c1e"
                                                    << "Trying to connect to VPN, server ...";
        // The dash lets the sentence resume, but the next word is a secret one, so it and what
        // follows become a second set of dots.
        QTest::newRow("secret after a dash") << "Failed for 10.0.0.1 - token abc" << "Failed for ... - ...";
        QTest::newRow("link") << "key vpn://AAAA" << "";
        // The value is made of plain letters, so only the word before it can give it away. As that
        // word opens the message, nothing is left to show.
        QTest::newRow("letters-only password") << "password hunter" << "";
        // The secret word itself is hidden too, not only what comes after it.
        QTest::newRow("after a secret word") << "Saved token abcdef" << "Saved ...";
        QTest::newRow("user name") << "Signed in user alice" << "Signed in ...";
        QTest::newRow("secret words in capitals and plural") << "Rotated Tokens abc" << "Rotated ...";
        QTest::newRow("compound secret names") << "Read api_key abc" << "Read ...";
        QTest::newRow("secret in a camel-case name") << "Loaded privateKey abc" << "Loaded ...";
        QTest::newRow("secret in a dashed name") << "Sent x-auth-token abc" << "Sent ...";
        QTest::newRow("user name joined") << "Found user_name bob" << "Found ...";
        QTest::newRow("account name") << "Deleted account bob" << "Deleted ...";
        // Ordinary words that hold a secret word's letters, or name a person
        // in general, leave the sentence whole.
        QTest::newRow("passed") << "All checks passed" << "All checks passed";
        QTest::newRow("another user")
            << "A process of another user holds the socket" << "A process of another user holds the socket";
        QTest::newRow("the account") << "Signed out of the account" << "Signed out of the account";
        QTest::newRow("bypass") << "Routes bypass the tunnel" << "Routes bypass the tunnel";
        QTest::newRow("compass") << "Compass points north" << "Compass points north";
        QTest::newRow("keyboard") << "Keyboard focus moved" << "Keyboard focus moved";
        QTest::newRow("certain") << "Certain routes stay" << "Certain routes stay";
        QTest::newRow("pinned and tokenised") << "Pinned helper tokenised input" << "Pinned helper tokenised input";
        QTest::newRow("users and sessions") << "Users of sessions listed" << "Users of sessions listed";
        QTest::newRow("private folder") << "Private runtime folder missing" << "Private runtime folder missing";
        // Letters alone are not enough to pass as a word: beyond some length they count as a
        // value.
        QTest::newRow("long random word") << "Received aVeryLongRandomLookingStringOfLettersOnly" << "Received ...";
        // Of 33 words, 32 are kept. The repeated text ends in a blank, which separates the last
        // word from the dots.
        QTest::newRow("thirty-two words at most")
            << QStringLiteral("w ").repeated(33).trimmed() << QStringLiteral("w ").repeated(32) + QStringLiteral("...");
        // The product's own words that are not letters alone: a function's
        // name, a program's tag, its names with a digit, a sentence's end.
        QTest::newRow("a function") << "XrayProtocol::start()" << "XrayProtocol::start()";
        QTest::newRow("a destructor") << "XrayProtocol::~XrayProtocol()" << "XrayProtocol::~XrayProtocol()";
        QTest::newRow("a program's tag") << "[tun2socks] status output received" << "[tun2socks] status output received";
        QTest::newRow("a program's name with a digit") << "Tun2socks process crashed!" << "Tun2socks process crashed!";
        QTest::newRow("IPv6") << "IPv6 routing stopped." << "IPv6 routing stopped.";
        // Brackets and parentheses do not excuse their content: a tag or a call shows only if what
        // it holds passes as words.
        QTest::newRow("a value in a tag") << "[10.0.0.1] answered" << "";
        QTest::newRow("a value called") << "7c1e() ran" << "";
        // Four dots: three for the host name and one that ends the sentence, after which the text
        // goes on.
        QTest::newRow("a value before a sentence's end") << "Connected to vpn.example.org. Routes follow"
                                                         << "Connected to .... Routes follow";
        // The first word is not in Latin letters and nothing after it is shown either, so the
        // plain "ok" goes as well.
        QTest::newRow("other scripts") << "连接 ok" << "";
        QTest::newRow("equals sign") << "mode=udp" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("dashes alone") << "- -" << "";
    }
    void consoleEventNames()
    {
        QFETCH(QString, message);
        QFETCH(QString, event);
        QCOMPARE(consoleEventName(message), event);
    }

    // A stream's literal with values appended: "literal" << value.
    void consoleEventNamesOfStreams_data()
    {
        QTest::addColumn<QString>("literal");
        // Stands for the values themselves: the function is told that some follow, not what they
        // are.
        QTest::addColumn<bool>("valuesFollow");
        QTest::addColumn<QString>("event");
        QTest::newRow("alone") << "Local server stopped" << false << "Local server stopped";
        QTest::newRow("values follow") << "No translation for" << true << "No translation for ...";
        // The same rule as for a whole message: a closing colon goes, and no dots are added.
        QTest::newRow("values after a colon") << "Cannot open log file:" << true << "Cannot open log file";
        QTest::newRow("values after a secret word") << "Saved password" << true << "Saved ...";
    }
    void consoleEventNamesOfStreams()
    {
        QFETCH(QString, literal);
        QFETCH(bool, valuesFollow);
        QFETCH(QString, event);
        QCOMPARE(consoleEventName(literal, valuesFollow), event);
    }

    // A fatal message is logged as one ERROR line on the error stream before the process aborts,
    // which QProcess reports as a crash. The single line also rules out a second, unredacted copy
    // of the text.
    void fatalWritesALineAndEnds()
    {
        const ChildRun run = runChild({ "fatal" });
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.out, QByteArray());
        const QStringList lines = linesOf(run.err);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(levelOf(lines.first()), QStringLiteral("ERROR"));
    }

    // Lines from many threads arrive whole, none lost, in the file and on the console.
    void manyThreadsWriteWholeLines()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        // Both numbers go to the child as arguments, so the expected total and the work done
        // cannot drift apart.
        const int threads = 8, linesPerThread = 2000;
        const ChildRun run = runChild({ "threads", QString::number(threads), QString::number(linesPerThread) }, environment);
        QCOMPARE(run.exitCode, 0);

        // The child sets no application name, so Qt uses the name of its executable, which appears
        // here as a folder.
        QFile log(home.filePath("data/ky_logchild/log/Kestrel Yard-private-v1.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The child logs only debug and info lines in this mode, so its whole console output is on
        // the standard stream.
        for (const QByteArray &output : { log.readAll(), run.out }) {
            const QStringList lines = linesOf(output);
            QCOMPARE(lines.size(), threads * linesPerThread);
            // Two lines written into each other would break the pattern even if the count happened
            // to be right.
            for (const QString &line : lines)
                QVERIFY2(kLine.match(line).hasMatch(), qPrintable(line));
        }
    }

private:
    // Holds the home and data folders of this process and is deleted with the test object.
    QTemporaryDir m_home;
};

// Provides a QCoreApplication, which the application name and the child processes need, without a
// display.
QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
