#pragma once

#include <QObject>
#include <QString>

#include "backendstubs.h"

class QQmlEngine;

// Starts the backend stubs before any QML runs, so the account script's
// transport sees the trusted test CA, and hands them to QML as "BackendStubs".
class BackendStubsQuickSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    BackendStubs m_stubs;
};

// Runs the Qt Quick Test file at qmlFile (relative to the source folder)
// with the stubs running.
int runQuickTestWithBackendStubs(int argc, char **argv, const char *name, const QString &qmlFile);
