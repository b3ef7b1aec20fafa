#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <optional>

#include "tests/client/ui/support/virtualdisplay.h"
#include "tests/support/process/testprocess.h"

// A tray on the lab's display, as a desktop without a status-notifier host
// has one: Debian's trayer, an XEmbed system tray, which docks the client's
// tray icon as a window of its own. Driven as a user drives it: the icon
// right-clicked, its menu chosen from with the keyboard.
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

    // The icon is the small one: the main window and a menu are far larger.
    static std::optional<QRect> iconGeometry(const VirtualDisplay &display)
    {
        for (const QRect &window : clientWindows(display)) {
            if (window.width() > 1 && window.height() > 1 && window.width() <= 48 && window.height() <= 48)
                return window;
        }
        return std::nullopt;
    }

    // Opens the icon's menu with the right button and chooses its last
    // entry ("Quit") with the keyboard, as a user does; empty once chosen,
    // else what failed and the display's windows.
    static QString chooseLastMenuEntry(const VirtualDisplay &display)
    {
        const auto failed = [&display](const QString &what) {
            return what + u'\n' + QString::fromUtf8(display.run(QStringLiteral("xwininfo"), { "-root", "-tree" }));
        };
        QDeadlineTimer deadline(kWaitMs);
        std::optional<QRect> icon;
        while (!(icon = iconGeometry(display)) && !deadline.hasExpired())
            QTest::qWait(100);
        if (!icon)
            return failed(QStringLiteral("no icon of the client's in the tray"));
        const qsizetype before = clientWindows(display).size();
        const QPoint centre = icon->center();
        if (!display.exec(QStringLiteral("xdotool"), { "mousemove", QString::number(centre.x()),
                                                       QString::number(centre.y()), "click", "3" }))
            return failed(QStringLiteral("xdotool could not click the icon"));
        // The menu takes the keyboard once it shows, as a window of its own;
        // Up from no entry chooses the last one.
        while (clientWindows(display).size() <= before) {
            if (deadline.hasExpired())
                return failed(QStringLiteral("the icon's menu did not show"));
            QTest::qWait(100);
        }
        if (!display.exec(QStringLiteral("xdotool"), { "key", "Up", "Return" }))
            return failed(QStringLiteral("xdotool could not choose in the menu"));
        return {};
    }

private:
    ky::test::TestProcess m_tray;
};
