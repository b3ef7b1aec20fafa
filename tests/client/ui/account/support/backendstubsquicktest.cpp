/*
 * Brings up the loopback backend before QML loads, then publishes it and the URL recorder to the
 * engine of the Qt Quick Test run.
 */
#include "backendstubsquicktest.h"

#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "client/account/origins/backendtransport.h"
#include "tests/support/sourcepath.h"

void BackendStubsQuickSetup::applicationAvailable()
{
    const QString reason = m_stubs.start();
    // A failed start only warns; QML reads the reason from the unavailable property.
    if (!reason.isEmpty())
        qWarning("the backend stubs cannot start: %s", qPrintable(reason));
    // The slot is named by a string, so renaming it fails only at run time.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_openedUrls, "open");
}

void BackendStubsQuickSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    corvel::registerBackendTransportType();
    engine->rootContext()->setContextProperty(QStringLiteral("BackendStubs"), &m_stubs);
    engine->rootContext()->setContextProperty(QStringLiteral("OpenedUrls"), &m_openedUrls);
}

int runQuickTestWithBackendStubs(int argc, char **argv, const char *name, const QString &qmlFile)
{
    BackendStubsQuickSetup setup;
    // Named so that the pointer from constData() stays valid during the run.
    const QByteArray sources = sourceFilePath(qmlFile).toUtf8();
    return quick_test_main_with_setup(argc, argv, name, sources.constData(), &setup);
}
