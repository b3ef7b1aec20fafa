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

// Prints the median, the 95th percentile and the slowest of the runs.
inline void reportRuns(const char *what, QList<double> times)
{
    std::sort(times.begin(), times.end());
    const double p95 = times.at(qMin(times.size() - 1, qsizetype(times.size() * 0.95)));
    qInfo("%s, %d runs: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms", what, int(times.size()),
          medianOf(times), p95, times.last());
}

// One API route the stub answers at once with this JSON body.
struct ImmediateAnswer
{
    QString method;
    QString path;
    QByteArray body;
};

// Starts the stubs and scripts their API answers; why they cannot start, or
// empty.
inline QString startAnsweringStubs(BackendStubs &stubs, const QList<ImmediateAnswer> &answers)
{
    if (const QString reason = stubs.start(); !reason.isEmpty())
        return QStringLiteral("the backend stubs cannot start: ") + reason;
    for (const ImmediateAnswer &answer : answers)
        stubs.script("api", answer.method, answer.path, { QVariantMap { { "body", answer.body } } });
    return {};
}

// The bench object of a QML file under tests/client/ui/bench/qml, made with
// the stubs' origins and the given properties, and prepared; null with the
// reason when it cannot be.
inline std::unique_ptr<QObject> prepareQmlBench(QQmlEngine &engine, const BackendStubs &stubs, const QString &file,
                                                QString *error, QVariantMap properties = {})
{
    corvel::registerBackendTransportType();
    QQmlComponent component(&engine, QUrl::fromLocalFile(sourceFilePath("tests/client/ui/bench/qml/" + file)));
    properties.insert(QStringLiteral("apiOrigin"), stubs.apiOrigin());
    properties.insert(QStringLiteral("websiteOrigin"), stubs.websiteOrigin());
    std::unique_ptr<QObject> bench(component.createWithInitialProperties(properties));
    QVariant prepared;
    if (!bench || !QMetaObject::invokeMethod(bench.get(), "prepare", Q_RETURN_ARG(QVariant, prepared))
        || !prepared.toBool()) {
        *error = component.errorString();
        return {};
    }
    return bench;
}
