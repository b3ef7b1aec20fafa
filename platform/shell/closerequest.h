#pragma once

#include <QtGlobal>

namespace corvel::platform {

// A request from outside the window (another program, the session ending)
// to close one of the client's windows. Window ids are the desktop's handles;
// 0 is no window, as when the whole process is asked to end.
struct CloseRequest
{
    quintptr window = 0;
    quintptr activeWindow = 0;
};

// A close of the window the user is working in goes to the window itself
// (hide to tray or ask); a close aimed anywhere else is the system or an
// installer ending the client, which then quits at once.
bool closeRequestEndsClient(const CloseRequest &request);

} // namespace corvel::platform
