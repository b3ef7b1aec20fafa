/*
 * Makes Qt use its own event dispatcher through an environment variable.
 */
#include "service/ipc/eventdispatcherchoice.h"

#include <QtGlobal>

namespace corvel {

void chooseQtEventDispatcher()
{
    qputenv("QT_NO_GLIB", "1");
}

} // namespace corvel
