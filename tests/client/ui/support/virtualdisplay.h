#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

#include <optional>

#include <signal.h>

#include "clientprocess.h"
#include "tests/support/process/testprocess.h"

// Xvfb on a display it picks itself, local connections only, white desktop.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGTERM);
            if (!m_server.waitForFinished(ClientHome::kWaitMs))
                m_server.kill();
        }
    }

    bool start()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x900x24",
                                                 "-wr", "-noreset" });
        if (!m_server.waitForStarted(ClientHome::kWaitMs))
            return false;
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        QByteArray output;
        while (!deadline.hasExpired() && !output.contains('\n') && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(100);
            output += m_server.readAllStandardOutput();
        }
        bool ok = false;
        const int number = output.trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }

    QString display() const { return m_display; }

    // Runs an X client program against the display; its standard output,
    // or nothing when it failed.
    std::optional<QByteArray> output(const QString &program, const QStringList &arguments) const
    {
        ky::test::TestProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(program, arguments);
        if (!tool.waitForFinished(ClientHome::kWaitMs) || tool.exitStatus() != QProcess::NormalExit
            || tool.exitCode() != 0)
            return std::nullopt;
        return tool.readAllStandardOutput();
    }
    QByteArray run(const QString &program, const QStringList &arguments) const
    {
        return output(program, arguments).value_or(QByteArray());
    }
    bool exec(const QString &program, const QStringList &arguments) const
    {
        return output(program, arguments).has_value();
    }

private:
    ky::test::TestProcess m_server;
    QString m_display;
};

// The client's windows on the display, in the order the X server lists
// them (the topmost first): its main window, its menus and balloons, and its
// icon where a tray docks it. They are the windows of the client's window
// class: Qt's own windows (its selection owner, a 3x3 window named after the
// application) have none.
inline QList<QRect> clientWindows(const VirtualDisplay &display)
{
    const QString tree = QString::fromUtf8(display.run(QStringLiteral("xwininfo"), { "-root", "-tree" }));
    static const QRegularExpression window(QStringLiteral(
        "\\(\"[^\"\\n]*\" \"Kestrel ?Yard\"\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    QList<QRect> windows;
    for (QRegularExpressionMatchIterator it = window.globalMatch(tree); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        windows << QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                         match.captured(2).toInt());
    }
    return windows;
}

// Where the client's window sits on the display: its origin and size, once
// it is mapped with more than a sliver. It is the largest of the client's
// windows: a menu or a notification balloon, smaller, may lie above it.
inline std::optional<QRect> windowGeometry(const VirtualDisplay &display)
{
    std::optional<QRect> largest;
    for (const QRect &window : clientWindows(display)) {
        if (window.width() > 48 && window.height() > 48
            && (!largest || window.width() * window.height() > largest->width() * largest->height()))
            largest = window;
    }
    return largest;
}

inline std::optional<QRect> waitForWindow(const VirtualDisplay &display)
{
    QDeadlineTimer deadline(ClientHome::kWaitMs);
    while (!deadline.hasExpired()) {
        if (const std::optional<QRect> geometry = windowGeometry(display))
            return geometry;
        QTest::qWait(50);
    }
    return std::nullopt;
}

