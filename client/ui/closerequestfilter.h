#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "platform/shell/closerequest.h"

namespace corvel {

class TerminationRequests;

// Closes that come from outside the window. A close request for any of the
// client's windows other than the active one (an installer or the session
// ending the client) makes the client quit at once, queued; a close of the
// active window goes on to the window, whose QML decides. On this desktop
// such requests arrive as termination signals for the whole process.
class CloseRequestFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit CloseRequestFilter(QObject *parent = nullptr);

    // Always false: the request still reaches its window.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // True when the request ends the client (forceQuit is queued).
    bool handleCloseRequest(const platform::CloseRequest &request);

private:
    TerminationRequests *m_terminationRequests = nullptr;
};

// Installs the filter once per process; it goes when the application quits.
void installCloseRequestFilter();

} // namespace corvel
