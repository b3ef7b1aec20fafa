#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "backendstubs.h"

class QQmlEngine;

// Takes every https address the script would open in the system browser, so
// nothing is launched and a test reads what was asked for; "OpenedUrls" in QML.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QStringList list() const { return m_urls; }
    Q_INVOKABLE void clear() { m_urls.clear(); }
public slots:
    void open(const QUrl &url) { m_urls.append(url.toString(QUrl::FullyEncoded)); }

private:
    QStringList m_urls;
};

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
    OpenedUrls m_openedUrls;
};

// Runs the Qt Quick Test file at qmlFile (relative to the source folder)
// with the stubs running.
int runQuickTestWithBackendStubs(int argc, char **argv, const char *name, const QString &qmlFile);
