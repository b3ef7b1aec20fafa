#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// A fixture the test needs (a server, a tool, a privilege) cannot be had.
// Where CI is set the machine is meant to provide it, so that is a failure;
// elsewhere the test is skipped, naming the cause. Returns from the caller.
#define KY_FIXTURE_UNAVAILABLE(reason)                                                                                 \
    do {                                                                                                               \
        const QByteArray kyFixtureReason = QString(reason).toUtf8();                                                   \
        if (qEnvironmentVariableIsSet("CI"))                                                                           \
            QFAIL(("fixture unavailable: " + kyFixtureReason).constData());                                           \
        QSKIP(kyFixtureReason.constData());                                                                            \
    } while (false)
