#pragma once

#include <QString>

namespace corvel {

class ServiceProcesses;

// Keeps the system's connection manager service from reacting while this
// service holds many routes. A marker file says that a suspension may still
// be in force, so that a service that ended without resuming it resumes it
// at its next start.
class ConnectionManagerSuspension
{
public:
    static constexpr const char *kServiceName = "wcmSvc";
    static constexpr const char *kMarkerFileName = "wcmsvc-suspended";

    ConnectionManagerSuspension(ServiceProcesses &processes, const QString &dataFolder);

    // Suspends or resumes the service's process once; a resume is also made
    // when only the marker says that one is due.
    void set(bool suspend);
    bool suspended() const { return m_suspended; }
    QString markerPath() const { return m_markerPath; }

private:
    bool apply(bool suspend);
    bool writeMarker() const;

    ServiceProcesses &m_processes;
    QString m_markerPath;
    bool m_suspended = false;
};

} // namespace corvel
