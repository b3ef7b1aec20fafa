#pragma once

#include <QProcess>

#include "tests/client/ui/support/virtualdisplay.h"
#include "tests/support/process/testprocess.h"

// A tray on the lab's display, as a desktop without a status-notifier host
// has one: Debian's trayer, an XEmbed system tray, which docks the client's
// tray icon as a window of its own (a Qt widget with a shared-memory backing
// store, which the lab's display relay must carry).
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

private:
    ky::test::TestProcess m_tray;
};
