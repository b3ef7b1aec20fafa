#include <QFile>
#include <QLibraryInfo>
#include <QTest>

#include <algorithm>

#include "startupdesk.h"
#include "tests/support/benchscale.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"

// The client's start against the least Qt Quick window, as a user sees it,
// on an X display (Xvfb) with the session bus and unlocked keyring of a
// logged-in desktop. The yardstick is one Window with one Text run by
// Debian's qml tool. Counted from the moment the program is started: the wall
// time, the CPU time (user + system, every thread) and the peak resident
// memory to its first visible window, to the first frame with content in it
// (its pixels not all one colour: the server fills a mapped window with one
// colour before the program draws, and a program may draw a blank surface
// first), and to the end of the start's work. The goal figures are the wall
// and CPU time to the first frame with content (2 or less, 1.5 or less) and
// the peak memory once the start has settled (1.5 or less): what a user sees
// when the window shows something, not when an empty one appears. Each figure
// is the median of the client/yardstick ratios of pairs of runs that
// alternate between the two, so that the machine's load hits both alike;
// starts after an earlier one (the settings and caches exist) and first
// starts (a home of their own) are told apart. The suite runs one pair of
// each and asserts nothing about time.
//
// The client is the program of this build; KY_STARTUP_CLIENT names another,
// e.g. the installed product (/opt/KestrelYard/KestrelYard).
class BenchStartup : public QObject
{
    Q_OBJECT

    struct Series
    {
        QList<double> client;
        QList<double> yardstick;
        QList<double> ratios;

        void add(double clientValue, double yardstickValue)
        {
            client << clientValue;
            yardstick << yardstickValue;
            ratios << clientValue / yardstickValue;
        }
    };

    static double median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        const qsizetype n = values.size();
        return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    }

    static QByteArray spread(const QList<double> &values)
    {
        const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
        return QByteArray::number(median(values), 'f', 0) + " (" + QByteArray::number(*low, 'f', 0) + "-"
               + QByteArray::number(*high, 'f', 0) + ")";
    }

    static void report(const QByteArray &what, const char *unit, const Series &series, const char *goal = nullptr)
    {
        qInfo("%s, %lld pairs: client %s %s, minimal window %s %s, paired median ratio %.2f%s%s%s",
              what.constData(), static_cast<long long>(series.ratios.size()), spread(series.client).constData(), unit,
              spread(series.yardstick).constData(), unit, median(series.ratios), goal ? " (goal <= " : "",
              goal ? goal : "", goal ? ")" : "");
    }

    static QByteArray loadAverage()
    {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
    }

private slots:
    void startupAgainstMinimalWindow()
    {
        StartupDesk desk;
        if (const QString failure = desk.start(); !failure.isEmpty())
            KY_FIXTURE_UNAVAILABLE(failure);
        const QString qmlTool = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/qml");
        if (!QFile::exists(qmlTool))
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Debian's qml tool is not installed (qml-qt6, scripts/deps.sh test)"));
        const QString client = qEnvironmentVariable("KY_STARTUP_CLIENT", ky::test::buildPath("KY_CLIENT_BINARY"));

        const QString minimalWindow = desk.folder() + QStringLiteral("/minimal.qml");
        QFile qml(minimalWindow);
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\n"
                  "Window {\n"
                  "    width: 400\n"
                  "    height: 700\n"
                  "    visible: true\n"
                  "    Text { anchors.centerIn: parent; text: \"KYVPN\" }\n"
                  "}\n");
        qml.close();

        // A user's start after a clean quit: nothing answers the instance
        // probe (a killed run leaves its socket behind).
        const QString instanceSocket = desk.runtime() + QStringLiteral("/KestrelYardInstance");
        QString failure;
        const auto startClient = [&](const QString &home) {
            std::optional<StartupFigures> figures = desk.measure(client, {}, home, &failure);
            QFile::remove(instanceSocket);
            return figures;
        };
        const auto startYardstick = [&](const QString &home) {
            return desk.measure(qmlTool, { minimalWindow }, home, &failure);
        };

        // One start of each first: the settings, the keyring's entries and
        // the caches of the programs (compiled QML, shaders) exist from then
        // on, as on a desktop where both have run before.
        QVERIFY2(startClient(desk.home()), qPrintable(failure));
        QVERIFY2(startYardstick(desk.home()), qPrintable(failure));

        const int pairs = kyFullBenchmark() ? 8 : 1;
        const QByteArray loadBefore = loadAverage();
        // Per kind of start and moment: wall time, CPU time, peak memory.
        Series series[2][3][3];
        for (int i = 0; i < 2 * pairs; ++i) {
            // Starts after an earlier one, and first starts in a home of their
            // own (no settings, no caches), in turn; either side goes first.
            const int kind = i % 2;
            std::optional<StartupFigures> c;
            std::optional<StartupFigures> m;
            if ((i / 2) % 2 == 0) {
                c = startClient(kind ? desk.freshHome() : desk.home());
                QVERIFY2(c, qPrintable(failure));
                m = startYardstick(kind ? desk.freshHome() : desk.home());
            } else {
                m = startYardstick(kind ? desk.freshHome() : desk.home());
                QVERIFY2(m, qPrintable(failure));
                c = startClient(kind ? desk.freshHome() : desk.home());
            }
            QVERIFY2(c && m, qPrintable(failure));
            const StartupFigures::Use clientUse[] = { c->mapped, c->drawn, c->settled };
            const StartupFigures::Use yardstickUse[] = { m->mapped, m->drawn, m->settled };
            for (int moment = 0; moment < 3; ++moment) {
                series[kind][moment][0].add(clientUse[moment].wallMs, yardstickUse[moment].wallMs);
                series[kind][moment][1].add(clientUse[moment].cpuMs, yardstickUse[moment].cpuMs);
                series[kind][moment][2].add(clientUse[moment].peakRssMb, yardstickUse[moment].peakRssMb);
            }
        }
        qInfo("client %s; load average %s before, %s after", qPrintable(client), loadBefore.constData(),
              loadAverage().constData());
        const char *kinds[] = { "start after an earlier one", "first start" };
        enum Moment { Mapped, Drawn, Settled };
        const char *moments[] = { "to the first visible window", "to the first frame with content",
                                  "to the end of the start's work" };
        enum Figure { Wall, Cpu, Memory };
        const char *figures[] = { "wall time", "CPU time", "peak resident memory" };
        const char *units[] = { "ms", "ms", "MB" };
        const auto name = [&](int kind, int moment, int figure) {
            return QByteArray(kinds[kind]) + ", " + figures[figure] + " " + moments[moment];
        };
        // The goal figures first, then the rest of what was measured.
        struct Goal
        {
            Moment moment;
            Figure figure;
            const char *bound;
        };
        const Goal goals[] = { { Drawn, Wall, "2.0" }, { Drawn, Cpu, "1.5" }, { Settled, Memory, "1.5" } };
        for (int kind = 0; kind < 2; ++kind) {
            for (const Goal &goal : goals)
                report("goal: " + name(kind, goal.moment, goal.figure), units[goal.figure],
                       series[kind][goal.moment][goal.figure], goal.bound);
        }
        for (int kind = 0; kind < 2; ++kind) {
            for (int moment = 0; moment < 3; ++moment) {
                for (int figure = 0; figure < 3; ++figure) {
                    const bool isGoal = std::any_of(std::cbegin(goals), std::cend(goals), [&](const Goal &goal) {
                        return goal.moment == moment && goal.figure == figure;
                    });
                    if (!isGoal)
                        report(name(kind, moment, figure), units[figure], series[kind][moment][figure]);
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(BenchStartup)
#include "bench_startup.moc"
