#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <climits>
#include <memory>
#include <optional>
#include <unistd.h>

#include "tests/client/ui/support/clientprocess.h"
#include "tests/client/ui/support/virtualdisplay.h"
#include "tests/client/ui/support/windowdriving.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"
#include "trayhost.h"

// The lab (ky-lab) run by a test as a newcomer runs it, its window on Xvfb
// driven with the mouse: started without a terminal, the demo account
// signed in, locations chosen as a user chooses them, the lab's own
// commands typed on its standard input.
class LabWindow
{
public:
    // The lab's start builds certificates and servers; on a loaded machine
    // that takes minutes.
    static constexpr int kStartMs = 300000;
    // A state of the connect road: its 45 s budget with room for a loaded machine.
    static constexpr int kStateWaitMs = 90000;
    // The lab's end: the client's quit, then the service's ordered stop and the servers.
    static constexpr int kEndMs = 180000;

    // Empty when everything the lab runs is there, else the missing program.
    static QString missingProgram()
    {
        static const char *const needed[] = { "ip", "openvpn", "nginx", "dnsmasq", "v2ray", "openssl", "python3",
                                              "Xvfb", "xdotool", "xwininfo", "dbus-run-session",
                                              "gnome-keyring-daemon", "ping", "curl", "nft", "socat", "trayer" };
        const QStringList folders { "/usr/sbin", "/usr/bin", "/sbin", "/bin" };
        for (const char *program : needed) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()
                && QStandardPaths::findExecutable(QString::fromLatin1(program), folders).isEmpty())
                return QString::fromLatin1(program);
        }
        return {};
    }

    static QString namespaceLink(const QString &path)
    {
        char target[PATH_MAX];
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        return size > 0 ? QString::fromUtf8(target, size) : QString();
    }

    // The processes of the machine that live in that pid namespace.
    static QStringList processesIn(const QString &pidNamespace)
    {
        QStringList found;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs)) {
            if (namespaceLink(QStringLiteral("/proc/%1/ns/pid").arg(pid)) == pidNamespace)
                found << pid;
        }
        return found;
    }

    static QString screenshotPath(const QString &name)
    {
        const QString folder = QDir(qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath()))
                                   .filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }

    VirtualDisplay display;
    // The desktop's tray, where the client docks its icon.
    TrayHost tray;
    ClientHome home;
    std::unique_ptr<ClientRun> lab;
    // The lab's pid namespace: everything it runs lives there.
    QString processes;
    QPoint origin;

    // Starts the lab with these arguments besides --observe; empty once its
    // instructions are out and its window shows, else why not (the fixture
    // is then unavailable).
    QString start(const QStringList &arguments = {})
    {
        if (!display.start())
            return QStringLiteral("Xvfb cannot start");
        if (const QString why = tray.start(display); !why.isEmpty())
            return why;
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("KY_OBSERVE_WINDOW_ITEMS"), QStringLiteral("1"));
        lab = std::make_unique<ClientRun>(home, ky::test::buildPath("KY_LAB_PROGRAM"));
        lab->setEnvironment(env);
        lab->start(QStringList { QStringLiteral("--observe") } + arguments);
        if (!lab->waitForOutput(QStringLiteral("lab: client started"), kStartMs))
            return QStringLiteral("the lab does not start: ") + lab->standardOutput() + lab->standardError();
        processes = namespaceLink(QStringLiteral("/proc/%1/ns/pid_for_children").arg(lab->pid()));
        return {};
    }

    // The window's place on the display, once it shows (again): a client
    // started beside other labs can take a while.
    bool findWindow(int waitMs = kStateWaitMs)
    {
        QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            if (const std::optional<QRect> window = windowGeometry(display)) {
                origin = window->topLeft();
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    // The process of the lab's pid namespace that the lab names `labPid`, by
    // its pid on this machine; 0 when none.
    qint64 hostPid(qint64 labPid) const
    {
        for (const QString &pid : processesIn(processes)) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            // "NSpid:" lists its pid in each namespace, the innermost last.
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("NSpid:") && line.simplified().split(' ').constLast().toLongLong() == labPid)
                    return pid.toLongLong();
            }
        }
        return 0;
    }

    // The window's place once a client the lab started again (its process
    // group led by the lab's `clientPid`) shows it; empty then, else why not.
    // Its start (a session bus, the keyring, then the client) takes as long
    // as the machine lets it: the wait goes on while the client runs and gets
    // on, its processes taking CPU time or it writing lines, and ends once it
    // ended, did nothing for a state's wait, or worked for as long as the
    // lab's own start may.
    QString findRestartedWindow(qint64 clientPid)
    {
        const qint64 group = hostPid(clientPid);
        if (group <= 0)
            return QStringLiteral("the client (pid %1 in the lab) does not run").arg(clientPid);
        const qsizetype said = lab->outputSize();
        QDeadlineTimer idle(kStateWaitMs);
        const QDeadlineTimer ceiling(kStartMs);
        std::optional<qint64> lastCpu;
        qsizetype lastOutput = -1;
        while (!idle.hasExpired()) {
            if (ceiling.hasExpired())
                return QStringLiteral("the client worked for %1 ms without showing its window").arg(kStartMs);
            if (const std::optional<QRect> window = windowGeometry(display)) {
                origin = window->topLeft();
                return {};
            }
            const std::optional<qint64> cpu = groupCpuTicks(group);
            if (!cpu) {
                // The lab's word on its end (how it ended), after the client's own last lines.
                lab->waitForOutput(QStringLiteral("lab: the client ended"), kStateWaitMs, said);
                return QStringLiteral("the client ended before its window showed");
            }
            const qsizetype output = lab->outputSize() + lab->observedCount() + lab->standardError().size();
            if (cpu != lastCpu || output != lastOutput)
                idle.setRemainingTime(kStateWaitMs);
            lastCpu = cpu;
            lastOutput = output;
            QTest::qWait(50);
        }
        return QStringLiteral("the client did nothing for %1 ms, and its window did not show").arg(kStateWaitMs);
    }

    // The CPU time the live processes of the group have taken, in clock
    // ticks; nothing when none lives.
    static std::optional<qint64> groupCpuTicks(qint64 group)
    {
        std::optional<qint64> ticks;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // After the name in parentheses: state, ppid, pgrp, ... utime (14th), stime (15th).
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 13 || fields.at(2).toLongLong() != group || fields.at(0) == "Z")
                continue;
            ticks = ticks.value_or(0) + fields.at(11).toLongLong() + fields.at(12).toLongLong();
        }
        return ticks;
    }

    // The demo account signs in from the sign-in form; with `keepSession`,
    // ticking "keep me signed in" first.
    bool signIn(bool keepSession = false)
    {
        return clickItem(*lab, display, origin, QStringLiteral("signInIdentifier"))
            && typeText(display, QStringLiteral("demo@lab.test"))
            && clickItem(*lab, display, origin, QStringLiteral("signInPassword"))
            && typeText(display, QStringLiteral("kestrel-lab"))
            && (!keepSession || clickItem(*lab, display, origin, QStringLiteral("signInKeepSession")))
            && clickItem(*lab, display, origin, QStringLiteral("signInSubmit"))
            && waitForItem(*lab, QStringLiteral("homeConnectButton")).rect.isValid();
    }

    // The window's lines since `from`, without the rows of locations to come.
    QString recentObserved(qsizetype from) const
    {
        static const QRegularExpression planned(QStringLiteral("item routeRow_PLANNED_"));
        QStringList lines = lab->observedLines().mid(from);
        lines.removeIf([](const QString &line) { return line.contains(planned); });
        return lines.join(u'\n');
    }

    // The first observed line since `from` the expression matches; -1 when none.
    qsizetype observedIndex(const QRegularExpression &expression, qsizetype from) const
    {
        const QStringList lines = lab->observedLines();
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (expression.match(lines.at(i).section(u'\t', 2)).hasMatch())
                return i;
        }
        return -1;
    }

    // Whether a line the expression matches comes since `from`, within the wait.
    bool waitForLine(const QString &expression, qsizetype from, int waitMs = kStateWaitMs)
    {
        return lab->waitForObservedMatch(QRegularExpression(expression), from, waitMs).hasMatch();
    }

    // Connected again after the state left it: the line written when the
    // home page shows again may still name the connection being replaced.
    bool waitForNewConnection(qsizetype from, int waitMs = kStateWaitMs)
    {
        const QRegularExpression other(QStringLiteral("^item homeStateText .*text=(?!Connected$)"));
        if (!lab->waitForObservedMatch(other, from, waitMs).hasMatch())
            return false;
        const QRegularExpression connected(QStringLiteral("^item homeStateText .*text=Connected$"));
        return lab->waitForObservedMatch(connected, observedIndex(other, from) + 1, waitMs).hasMatch();
    }

    // Does what a user does for one step: "route:<node>" chooses that
    // location under Route, anything else clicks the home page's item.
    bool choose(const QString &step)
    {
        if (!step.startsWith(QLatin1String("route:")))
            return clickItem(*lab, display, origin, step);
        // The list loads as the page shows; choosing a route returns home.
        const QString row = QStringLiteral("routeRow_") + step.section(u':', 1);
        const qsizetype mark = lab->observedCount();
        return clickItemUntilDrawn(*lab, display, origin, QStringLiteral("homeLocation"), row, 0)
            && clickItemUntilDrawn(*lab, display, origin, row, QStringLiteral("homeConnectButton"), mark);
    }

    // Types a command on the lab's standard input; the rest of the first
    // line the lab answers with `prefix` ("lab: <prefix>..."), empty when
    // none came.
    QString command(const QString &line, const QString &prefix, int waitMs = kStateWaitMs)
    {
        const QString said = QStringLiteral("lab: ") + prefix;
        const qsizetype from = lab->outputSize();
        if (!lab->writeInput(line.toUtf8() + '\n') || !lab->waitForOutput(said, waitMs, from))
            return {};
        // The lab writes each line whole; this command's answer is its last.
        const QString output = lab->standardOutput();
        return output.mid(output.lastIndexOf(said) + said.size()).section(u'\n', 0, 0);
    }
};
