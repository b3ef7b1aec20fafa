#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>

#include "tests/support/benchscale.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

// Cold start to the first frame, offscreen: the client of the test build and
// the least Qt Quick window program, started in turn, each several times.
// Counted from the moment this program starts the process (loading the
// libraries and the program's static set-up included) to the moment the
// process reports its first frame on the same monotonic clock; the benchmark
// prints both medians and their ratio (the goal is 2 or less), and, apart,
// the times each process counts from its main.
class BenchClientStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    struct FirstFrame
    {
        double wallMs = -1; // from the process's start
        double fromMainMs = -1;
        double cpuMs = -1; // all threads, from the process's start
    };

    static qint64 monotonicMicroseconds()
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<qint64>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }

    static double reported(const QByteArray &output, const QByteArray &label)
    {
        const qsizetype at = output.indexOf(label);
        if (at < 0)
            return -1;
        return output.mid(at + label.size()).trimmed().split('\n').first().toDouble();
    }

    // The program's reported times; -1 where it did not report.
    FirstFrame firstFrame(const QString &program)
    {
        ky::test::TestProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("TMPDIR"), m_home.path());
        // A runtime folder of its own: no other client answers its start.
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        const qint64 startedUs = monotonicMicroseconds();
        process.start(program, {});
        if (!process.waitForFinished(60000))
            return {};
        const QByteArray output = process.readAllStandardOutput();
        const double frameUs = reported(output, "first-frame-at ");
        return {frameUs > 0 ? (frameUs - static_cast<double>(startedUs)) / 1000 : -1, reported(output, "first-frame "),
                reported(output, "first-frame-cpu ")};
    }

    static double median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        const qsizetype n = values.size();
        return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    }

private slots:
    void coldStartToFirstFrame()
    {
        const int runs = kyFullBenchmark() ? 15 : 5;
        QList<double> client;
        QList<double> minimal;
        QList<double> clientFromMain;
        QList<double> minimalFromMain;
        QList<double> clientCpu;
        QList<double> minimalCpu;
        // One start of each first: files and libraries come into the cache.
        QVERIFY(firstFrame(ky::test::buildPath("KY_FIRST_FRAME_CLIENT")).wallMs > 0);
        QVERIFY(firstFrame(ky::test::buildPath("KY_MINIMAL_WINDOW")).wallMs > 0);
        for (int i = 0; i < runs; ++i) {
            const FirstFrame c = firstFrame(ky::test::buildPath("KY_FIRST_FRAME_CLIENT"));
            const FirstFrame m = firstFrame(ky::test::buildPath("KY_MINIMAL_WINDOW"));
            QVERIFY2(c.wallMs > 0, "the client did not show a frame");
            QVERIFY2(m.wallMs > 0, "the minimal window did not show a frame");
            client << c.wallMs;
            minimal << m.wallMs;
            clientFromMain << c.fromMainMs;
            minimalFromMain << m.fromMainMs;
            clientCpu << c.cpuMs;
            minimalCpu << m.cpuMs;
        }
        const double clientMedian = median(client);
        const double minimalMedian = median(minimal);
        qInfo("first frame from the process's start, median of %d: client %.1f ms, minimal Qt Quick window %.1f ms, "
              "ratio %.2f",
              runs, clientMedian, minimalMedian, clientMedian / minimalMedian);
        const double clientFromMainMedian = median(clientFromMain);
        const double minimalFromMainMedian = median(minimalFromMain);
        qInfo("first frame from main, median: client %.1f ms, minimal Qt Quick window %.1f ms, ratio %.2f",
              clientFromMainMedian, minimalFromMainMedian, clientFromMainMedian / minimalFromMainMedian);
        // On a shared machine the wall time follows the load; the CPU time
        // shows the work itself.
        qInfo("CPU until the first frame, median: client %.1f ms, minimal Qt Quick window %.1f ms", median(clientCpu),
              median(minimalCpu));
    }
};

QTEST_GUILESS_MAIN(BenchClientStartup)
#include "bench_clientstartup.moc"
