#include "service/ipc/servicelogcontrol.h"

#include <QFile>

#include "common/logging/logger.h"

namespace corvel {

void LoggerServiceLog::open()
{
    // Root's alone to read, whatever the umask made of it.
    if (Logger::init(true))
        QFile::setPermissions(Logger::serviceLogFilePath(), QFile::ReadOwner | QFile::WriteOwner);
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
