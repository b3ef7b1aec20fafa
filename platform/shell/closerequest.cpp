/*
 * Compares two window ids: 0, or a window other than the active one, ends the client.
 */
#include "platform/shell/closerequest.h"

namespace corvel::platform {

bool closeRequestEndsClient(const CloseRequest &request)
{
    return request.window == 0 || request.window != request.activeWindow;
}

} // namespace corvel::platform
