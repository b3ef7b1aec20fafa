/*
 * Gives the whole process one in-memory client, whose open error is set once to
 * ErrorServiceNotActive.
 */
#include "platform/wlan/wlanclient.h"

#include "platform/wlan/inmemorywlanclient.h"

namespace corvel::platform {

WlanClient &WlanClient::system()
{
    static InMemoryWlanClient client;
    static const bool absent = (client.setOpenError(wlan::ErrorServiceNotActive), true);
    Q_UNUSED(absent);
    return client;
}

} // namespace corvel::platform
