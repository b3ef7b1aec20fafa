#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

struct xcb_connection_t;

// Watches an X display for the top-level windows of a process, as the server
// reports them: a window counts when it is a child of the root (no window
// manager runs) that names the process in _NET_WM_PID. Set up before the
// process starts, it sees even a window mapped at once.
class WindowMapWatch
{
public:
    // Moments on CLOCK_MONOTONIC, in microseconds.
    struct FirstWindow
    {
        qint64 mapped = 0; // the server mapped it
        qint64 drawn = 0; // the process drew content into it while mapped (not one colour)
    };

    explicit WindowMapWatch(const QString &display);
    ~WindowMapWatch();
    WindowMapWatch(const WindowMapWatch &) = delete;
    WindowMapWatch &operator=(const WindowMapWatch &) = delete;

    // Empty once connected, else why not.
    QString error() const { return m_error; }

    // When the process's first top-level window was mapped, and first showed
    // content (pixels of more than one colour); nothing when the bound passes
    // or `alive` answers false first.
    // `mapped` runs as soon as the map is seen.
    std::optional<FirstWindow> waitForFirstWindow(pid_t pid, std::chrono::milliseconds bound,
                                                  const std::function<bool()> &alive,
                                                  const std::function<void()> &mapped);

private:
    std::optional<pid_t> windowProcess(quint32 window);
    bool showsContent(quint32 window);
    void forget(quint32 window);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_pidAtom = 0;
    quint8 m_damageEvent = 0;
    // Every top-level window made since the watch began, with the damage
    // object that reports drawing into it.
    QHash<quint32, quint32> m_damages;
    QString m_error;
};

// CLOCK_MONOTONIC in microseconds.
qint64 monotonicMicroseconds();
