#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <memory>

#include "tests/support/dbus/privatebus.h"
#include "tests/support/process/testprocess.h"
#include "windowmapwatch.h"

// What one start of a windowed program cost, from the moment it was started
// to its first visible top-level window, and until it had settled.
struct StartupFigures
{
    // What the process had used by a moment of its start.
    struct Use
    {
        double wallMs = 0;
        double cpuMs = 0; // user + system, every thread
        double peakRssMb = 0;
    };
    Use mapped; // its first window is visible
    Use drawn; // the first frame with content (not one colour) is drawn into it
    Use settled; // the start's work is over: the process stopped working
};

// A desktop for start-up measurements: Xvfb, a session bus of its own with
// an unlocked gnome-keyring on it, and a throw-away HOME, runtime folder and
// TMPDIR, the same for every program started here. Everything dies with the
// desk or with the test.
class StartupDesk
{
public:
    StartupDesk();
    ~StartupDesk();

    // Empty once everything answers, else why not.
    QString start();

    QString folder() const { return m_root.path(); }
    QString runtime() const { return m_root.filePath(QStringLiteral("runtime")); }

    // The home folder every start shares, as a user's does.
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    // A home folder no program has used yet: a first start, without the
    // settings and caches of an earlier one.
    QString freshHome();

    // Starts the program with the desk's environment and the home folder,
    // waits for its first visible window and for it to settle, then kills it.
    // Nothing, with the cause in failure, when it shows no window.
    std::optional<StartupFigures> measure(const QString &program, const QStringList &arguments, const QString &home,
                                          QString *failure);

private:
    QProcessEnvironment environment(const QString &home) const;
    QString startDisplay();

    QTemporaryDir m_root;
    ky::test::TestProcess m_displayServer;
    QString m_display;
    PrivateBus m_bus;
    ky::test::TestProcess m_keyring;
    std::unique_ptr<WindowMapWatch> m_watch;
    int m_homes = 0;
};
