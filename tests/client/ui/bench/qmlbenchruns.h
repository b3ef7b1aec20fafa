#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>

#include "client/account/origins/backendtransport.h"
#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/support/sourcepath.h"

// Times runs of a QML bench object: each run calls `method` (answering true
// when it started) and ends when `signal` arrives; `afterRun` sees each run
// end. The milliseconds of each run, or an empty list when one did not start
// or did not end within `waitMs`.
inline QList<double> timeQmlBenchRuns(QObject *bench, const char *method, const char *signal, int runs, int waitMs,
                                      const std::function<void()> &afterRun = {})
{
    QList<double> times;
    QElapsedTimer timer;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    QObject::connect(bench, signal, &loop, SLOT(quit()));
    for (int i = 0; i < runs; ++i) {
        QVariant started;
        timer.start();
        limit.start(waitMs);
        if (!QMetaObject::invokeMethod(bench, method, Q_RETURN_ARG(QVariant, started)) || !started.toBool()
            || loop.exec() != 0)
            return {};
        times << double(timer.nsecsElapsed()) / 1e6;
        limit.stop();
        if (afterRun)
            afterRun();
    }
    return times;
}

// The median of at least two values.
inline double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return (values.at(values.size() / 2 - 1) + values.at(values.size() / 2)) / 2;
}

// The bench object of a QML file under tests/client/ui/bench/qml, made with
// the stubs' origins and prepared; null with the reason when it cannot be.
inline std::unique_ptr<QObject> prepareQmlBench(QQmlEngine &engine, const BackendStubs &stubs, const QString &file,
                                                QString *error)
{
    corvel::registerBackendTransportType();
    QQmlComponent component(&engine, QUrl::fromLocalFile(sourceFilePath("tests/client/ui/bench/qml/" + file)));
    std::unique_ptr<QObject> bench(component.createWithInitialProperties(
        { { "apiOrigin", stubs.apiOrigin() }, { "websiteOrigin", stubs.websiteOrigin() } }));
    QVariant prepared;
    if (!bench || !QMetaObject::invokeMethod(bench.get(), "prepare", Q_RETURN_ARG(QVariant, prepared))
        || !prepared.toBool()) {
        *error = component.errorString();
        return {};
    }
    return bench;
}
