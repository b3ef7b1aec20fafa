/*
 * Turns termination requests into a queued forceQuit on the application and ties the filter to the
 * application's life. Each request is passed to handleCloseRequest together with the active
 * window's id, and closeRequestEndsClient decides whether it ends the client. Two globals limit
 * installation to once per process and let the quit handler delete the filter.
 */
#include "client/ui/closerequestfilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>

#include "client/ui/corvelapplication.h"
#include "platform/system/terminationrequests.h"

namespace corvel {

namespace {

// Stays true after the filter is deleted, so a call during shutdown cannot install a second one.
bool g_installed = false;
CloseRequestFilter *g_filter = nullptr;

quintptr activeWindowId()
{
    const QWindow *window = QGuiApplication::focusWindow();
    return window ? quintptr(window->winId()) : 0;
}

} // namespace

CloseRequestFilter::CloseRequestFilter(QObject *parent)
    : QObject(parent), m_terminationRequests(new TerminationRequests(this))
{
    connect(m_terminationRequests, &TerminationRequests::requested, this,
            [this] { handleCloseRequest({ 0, activeWindowId() }); });
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    return false;
}

bool CloseRequestFilter::handleCloseRequest(const platform::CloseRequest &request)
{
    auto *application = qobject_cast<CorvelApplication *>(QCoreApplication::instance());
    if (!application || !platform::closeRequestEndsClient(request))
        return false;
    // Queued, so forceQuit runs from the event loop after this handler has returned, not inside
    // it.
    QMetaObject::invokeMethod(application, &CorvelApplication::forceQuit, Qt::QueuedConnection);
    return true;
}

void installCloseRequestFilter()
{
    // Without an application the flag stays false, so a later call can still install the filter.
    if (g_installed || !QCoreApplication::instance())
        return;
    g_installed = true;
    g_filter = new CloseRequestFilter;
    QCoreApplication::instance()->installNativeEventFilter(g_filter);
    QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
        [] {
            if (!g_filter)
                return;
            QCoreApplication::instance()->removeNativeEventFilter(g_filter);
            // The filter was created without a parent, so this is what frees it.
            delete g_filter;
            g_filter = nullptr;
        },
        Qt::DirectConnection);
}

} // namespace corvel
