#pragma once

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

#include <optional>

#include "tests/client/ui/support/virtualdisplay.h"
#include "tests/support/process/testprocess.h"

// A tray on the lab's display, as a desktop without a status-notifier host
// has one: Debian's trayer, an XEmbed system tray, which docks the client's
// tray icon as a window of its own (a Qt widget with a shared-memory backing
// store, which the lab's display relay must carry). Driven as a user drives
// it: the icon right-clicked, an entry of its menu clicked by what it reads.
class TrayHost
{
public:
    static constexpr int kWaitMs = 60000;

    ~TrayHost()
    {
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.kill();
            m_tray.waitForFinished();
        }
    }

    // Empty once the tray runs on the display; else why not.
    QString start(const VirtualDisplay &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display());
        m_tray.setProcessEnvironment(env);
        m_tray.start(QStringLiteral("trayer"), { "--edge", "top", "--align", "right", "--widthtype", "request",
                                                  "--height", "24" });
        if (!m_tray.waitForStarted(kWaitMs))
            return QStringLiteral("trayer does not start: ") + m_tray.errorString();
        return {};
    }

    // The icon is the small one of the client's windows: its main window,
    // its menus and its notification balloons are far larger.
    static std::optional<QRect> iconGeometry(const VirtualDisplay &display)
    {
        for (const QRect &window : clientWindows(display)) {
            if (window.width() > 1 && window.height() > 1 && window.width() <= 48 && window.height() <= 48)
                return window;
        }
        return std::nullopt;
    }

    // Opens the icon's menu with the right button and clicks the entry that
    // reads `text`, as a user does; empty once clicked, else what failed and
    // the display's windows. The client reports its menu as drawn (the
    // observed client's "[MENU]" lines): the display's list of windows cannot
    // tell it, as a notification balloon beside the icon comes and goes
    // meanwhile.
    static QString chooseMenuEntry(ClientRun &client, const VirtualDisplay &display, const QString &text)
    {
        const auto failed = [&display](const QString &what) {
            return what + u'\n' + QString::fromUtf8(display.run(QStringLiteral("xwininfo"), { "-root", "-tree" }));
        };
        // Docked once the tray embedded it.
        std::optional<QRect> icon;
        QTest::qWaitFor([&] { return (icon = iconGeometry(display)).has_value(); }, kWaitMs);
        if (!icon)
            return failed(QStringLiteral("no icon of the client's in the tray"));
        const qsizetype mark = client.observedCount();
        // The icon's upper half: a balloon points at its centre from below,
        // and a press on the balloon closes the balloon, not opens the menu.
        const QPoint spot(icon->center().x(), icon->top() + icon->height() / 4);
        if (!display.exec(QStringLiteral("xdotool"), { "mousemove", QString::number(spot.x()),
                                                       QString::number(spot.y()), "click", "3" }))
            return failed(QStringLiteral("xdotool could not click the icon"));
        static const QRegularExpression shown(QStringLiteral("^shown -?\\d+ -?\\d+ \\d+ \\d+$"));
        if (!client.waitForObservedMatch(shown, mark, kWaitMs).hasMatch())
            return failed(QStringLiteral("the icon's menu did not show"));
        const QRegularExpression entry(QStringLiteral("^entry (-?\\d+) (-?\\d+) (\\d+) (\\d+) enabled=1 text=%1$")
                                           .arg(QRegularExpression::escape(text)));
        // Its entries come before the line that says it is drawn.
        QRegularExpressionMatch found;
        for (const QString &line : client.observedLines().mid(mark)) {
            if ((found = entry.match(line.section(u'\t', 2))).hasMatch())
                break;
        }
        if (!found.hasMatch())
            return failed(QStringLiteral("the icon's menu has no entry \"%1\" to choose").arg(text));
        const QRect box(found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(),
                        found.captured(4).toInt());
        if (!display.exec(QStringLiteral("xdotool"), { "mousemove", QString::number(box.center().x()),
                                                       QString::number(box.center().y()), "click", "1" }))
            return failed(QStringLiteral("xdotool could not click the menu's entry"));
        return {};
    }

private:
    ky::test::TestProcess m_tray;
};
