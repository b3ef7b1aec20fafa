/*
 * Suspends and resumes one system service's process, and keeps a marker file on disk for as long
 * as a suspension may be in force. set decides whether there is anything to do and apply does it,
 * changing m_suspended only after the process call succeeded. The marker is written before the
 * suspension and removed after the resume, so an interruption in between leaves a marker too many
 * rather than one too few.
 */
#include "service/network/router/connectionmanagersuspension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/logging/classloggers.h"
#include "platform/system/serviceprocesses.h"

namespace corvel {

ConnectionManagerSuspension::ConnectionManagerSuspension(ServiceProcesses &processes, const QString &dataFolder)
    : m_processes(processes), m_markerPath(QDir(dataFolder).filePath(QString::fromLatin1(kMarkerFileName)))
{
}

void ConnectionManagerSuspension::set(bool suspend)
{
    // A second suspend in a row ends here. After a restart m_suspended is false, yet set(false)
    // goes on if the marker exists.
    if (suspend == m_suspended && (suspend || !QFileInfo::exists(m_markerPath)))
        return;
    const bool done = apply(suspend);
    class_loggers::linuxRouter.debug() << "LinuxRouter::routeAddList" << (done ? "succeed to" : "failed to")
                                       << (suspend ? "suspend wcmSvc" : "resume wcmSvc");
}

bool ConnectionManagerSuspension::apply(bool suspend)
{
    const std::optional<qint64> processId = m_processes.available()
            ? m_processes.processIdOf(QString::fromLatin1(kServiceName))
            : std::nullopt;
    if (!processId) {
        // A process that is gone holds no suspension that could be lifted.
        if (!suspend && m_processes.available())
            QFile::remove(m_markerPath);
        return false;
    }
    if (suspend) {
        // Written first: a service that ends right after the suspension
        // still leaves word of it.
        if (!writeMarker()) {
            // The write may have failed after the file was created, and set would take its mere
            // existence for a suspension.
            QFile::remove(m_markerPath);
            return false;
        }
        if (const platform::Status suspended = m_processes.suspend(*processId); !suspended) {
            class_loggers::linuxRouter.warning() << "wcmSvc not suspended:" << suspended.failure();
            QFile::remove(m_markerPath);
            return false;
        }
    } else {
        if (const platform::Status resumed = m_processes.resume(*processId); !resumed) {
            class_loggers::linuxRouter.warning() << "wcmSvc not resumed:" << resumed.failure();
            // Marker and m_suspended stay as they are, so the next set(false) tries again.
            return false;
        }
        QFile::remove(m_markerPath);
    }
    m_suspended = suspend;
    return true;
}

bool ConnectionManagerSuspension::writeMarker() const
{
    if (!QDir().mkpath(QFileInfo(m_markerPath).absolutePath()))
        return false;
    QFile marker(m_markerPath);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return marker.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && marker.write("1") == 1;
}

} // namespace corvel
