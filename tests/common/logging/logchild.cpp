// A program that logs and exits, so that tests can watch its console.
#include <QCoreApplication>
#include <QThread>

#include "common/logging/logger.h"
#include "platform/faults/failure.h"

#include <cerrno>

// The first argument selects what to log. The exit code is 0 when the mode has run, 2 when the log
// file could not be opened, and 1 for an unknown or absent mode, since value(1) is then empty.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    // No log is opened here on purpose: the output must be redacted without init having been
    // called.
    if (mode == "levels") {
        qDebug() << "secret debug vpn.example.org";
        qInfo() << "secret info 10.0.0.1";
        qWarning() << "secret warning";
        qCritical() << "secret critical";
        corvel::Logger("Child").error() << "secret error";
        return 0;
    }
    if (mode == "events") {
        // The log file is open: it still gets no event name.
        if (!corvel::Logger::init(false))
            return 2;
        qInfo() << "Started as console application";
        qWarning() << "Cannot open log file:" << QStringLiteral("/home/alice/vpn.example.org.log");
        corvel::Logger("Child").info() << "Local server stopped";
        // A value comes first here, so even the literal after it must not be shown.
        corvel::Logger("Child").info() << QStringLiteral("hunter") << "after a value";
        corvel::Logger("Child").error() << "Saved password" << "hunter";
        return 0;
    }
    if (mode == "failures") {
        using corvel::platform::Failure;
        corvel::Logger("Child").warning() << "Route not added:" << Failure::system("RTM_NEWROUTE", ENODEV);
        corvel::Logger("Child").warning() << "Kill switch not applied:"
                                          << Failure::refused("nft_run_cmd_from_buffer", "hunter at vpn.example.org");
        corvel::Logger("Child").warning() << "Route to" << QStringLiteral("10.0.0.1") << "not added:"
                                          << Failure::system("RTM_NEWROUTE", EEXIST);
        return 0;
    }
    if (mode == "fatal") {
        // Ends the process abnormally, so no exit code is returned from here.
        qFatal("secret fatal");
    }
    if (mode == "threads") {
        // A missing or unreadable number becomes 0, which starts no threads or writes no lines.
        const int threadCount = app.arguments().value(2).toInt();
        const int linesPerThread = app.arguments().value(3).toInt();
        if (!corvel::Logger::init(false))
            return 2;
        QList<QThread *> threads;
        for (int t = 0; t < threadCount; ++t) {
            // The values are captured by copy, because t changes while the threads run.
            threads.append(QThread::create([t, linesPerThread] {
                corvel::Logger logger(QStringLiteral("Thread%1").arg(t));
                for (int i = 0; i < linesPerThread; ++i) {
                    // Odd lines go through Qt's message handler and even ones through the Logger,
                    // so both paths compete for the same outputs.
                    if (i % 2)
                        qDebug() << "secret line" << i;
                    else
                        logger.info() << "secret line" << quint64(i);
                }
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // A QThread must have finished before it is deleted.
            thread->wait();
            delete thread;
        }
        return 0;
    }
    return 1;
}
