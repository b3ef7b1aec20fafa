#pragma once

#include <QEventLoop>
#include <QJSValue>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include "tests/support/stallmeter.h"

// The stall meter for a script test, which has no real event loop to wait
// in: measure() runs one.
class ScriptStallMeter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Calls `begin`, serves events until `done` holds and `settleMs` more
    // have passed (the frames that draw the result), and gives the longest
    // stall of `window`'s thread from just before `begin` in milliseconds,
    // as { wall, busy, busyApartFromDrawing }; null when `done` did not hold
    // within `timeoutMs`.
    Q_INVOKABLE QVariant measure(QQuickWindow *window, QJSValue begin, QJSValue done, int settleMs, int timeoutMs)
    {
        StallMeter meter;
        // Only a render loop that draws on this thread (the offscreen
        // platform's) tells it here.
        connect(window, &QQuickWindow::beforeRendering, &meter, &StallMeter::drawingStarted, Qt::DirectConnection);
        connect(window, &QQuickWindow::afterRendering, &meter, &StallMeter::drawingEnded, Qt::DirectConnection);
        QEventLoop loop;
        QTimer settle;
        settle.setSingleShot(true);
        settle.setInterval(settleMs);
        connect(&settle, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
        connect(&meter, &StallMeter::ticked, &loop, [&] {
            if (!settle.isActive() && done.call().toBool())
                settle.start();
        });
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
        QTimer::singleShot(0, &loop, [&begin] { begin.call(); });
        meter.start();
        const int timedOut = loop.exec();
        meter.stop();
        if (timedOut)
            return {};
        return QVariantMap { { QStringLiteral("wall"), meter.longestMs() },
                             { QStringLiteral("busy"), meter.longestBusyMs() },
                             { QStringLiteral("busyApartFromDrawing"), meter.longestBusyApartFromDrawingMs() } };
    }
};
