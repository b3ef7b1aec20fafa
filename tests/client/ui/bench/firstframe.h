#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

// For the start-up benchmark: the time from main to the first frame a named
// window shows, printed as "first-frame <ms>" on standard output, the
// process's CPU time until then as "first-frame-cpu <ms>", and the moment of
// that frame on the system's monotonic clock as "first-frame-at <us>", so the
// parent can count from the moment it started the process.
namespace firstframe {

inline QElapsedTimer &clock()
{
    static QElapsedTimer timer;
    return timer;
}

inline void startClock()
{
    clock().start();
}

// Looks for the window as soon as the event loop runs; after its first
// frame, prints and calls done.
inline void watch(const QString &objectName, std::function<void()> done)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, done] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || quick->objectName() != objectName)
                continue;
            timer->stop();
            QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [done] {
                static bool printed = false;
                if (printed)
                    return;
                printed = true;
                timespec now {};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-frame %lld\n", static_cast<long long>(clock().elapsed()));
                // CPU of all threads: on a shared machine it shows the work
                // done apart from waiting for a time slice.
                timespec cpu {};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::printf("first-frame-cpu %lld\n",
                            static_cast<long long>(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1000000);
                std::printf("first-frame-at %lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
                std::fflush(stdout);
                QTimer::singleShot(0, done);
            });
            return;
        }
    });
    timer->start();
}

} // namespace firstframe
