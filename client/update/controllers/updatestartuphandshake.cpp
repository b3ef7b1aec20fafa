#include "client/update/controllers/updatestartuphandshake.h"

#include <QDebug>

namespace corvel {

void UpdateStartupHandshake::start(Done)
{
    qInfo("The updater's start-up handshake is not part of this build; connections stay blocked");
}

} // namespace corvel
