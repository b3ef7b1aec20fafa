/*
 * Hands callers one shared in-memory event source, built on the first call.
 */
#include "platform/power/powereventsource.h"

#include "platform/power/inmemorypowereventsource.h"

namespace corvel::platform {

PowerEventSource &PowerEventSource::system()
{
    static InMemoryPowerEventSource source;
    return source;
}

} // namespace corvel::platform
