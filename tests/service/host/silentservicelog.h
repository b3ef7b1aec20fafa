#pragma once

#include "service/ipc/servicelogcontrol.h"

// A service log that a test's service may switch without touching the machine.
class SilentServiceLog : public corvel::ServiceLogControl
{
public:
    void open() override {}
    void close() override {}
    void clear() override {}
    void cleanUp() override {}
};
