#pragma once

#include <QString>

#include "displayrelay.h"

// The lab's client runs in a network namespace of its own, where the X
// server's abstract socket is out of sight: it reaches the display by the
// socket file /tmp/.X11-unix/X<n>. That file is no X server's own: an X
// server started in another network namespace of the machine finds the
// display number free there, unlinks the file and binds its own, and
// removes it when it ends; a client started later then fails "could not
// connect to display". The bridge lays a folder of the lab's own over
// /tmp/.X11-unix in the lab's mount namespace, where a relay answers under
// the display's file name and connects each client to the display's abstract
// socket in the lab's network namespace, which only the server that holds it
// answers. The relay carries the descriptors X clients pass with their
// requests.
class DisplayBridge
{
public:
    ~DisplayBridge();

    // Empty once the bridge answers for `display` (":<n>" or ":<n>.<screen>")
    // with its socket in `folder`, or when the display is no local one or
    // has no abstract socket (a client reaches that as it would anyway);
    // else why not.
    QString start(const QString &display, const QString &folder);
    void stop();

private:
    DisplayRelay m_relay;
};
