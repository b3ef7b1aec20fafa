#include "client/ui/pagecontroller.h"

namespace corvel {

void PageController::showOnStartup()
{
    if (shouldStartMinimized())
        emit hideMainWindow();
    else
        emit raiseMainWindow();
}

} // namespace corvel
