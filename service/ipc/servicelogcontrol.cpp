#include "service/ipc/servicelogcontrol.h"

#include "common/logging/logger.h"

namespace corvel {

void LoggerServiceLog::open()
{
    Logger::init(true);
}

void LoggerServiceLog::close()
{
    Logger::deInit();
}

void LoggerServiceLog::clear()
{
    Logger::clearLogs(true);
}

void LoggerServiceLog::cleanUp()
{
    Logger::cleanUpServiceLog();
}

} // namespace corvel
