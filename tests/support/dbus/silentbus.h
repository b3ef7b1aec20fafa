#pragma once

#include <QString>
#include <QTemporaryDir>

// A bus that takes no connection: a listening socket nobody accepts on, as
// a bus flooded with connections leaves a new one waiting. A program that
// takes its address for the system bus and asks it anything waits.
class SilentBus
{
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus &) = delete;
    SilentBus &operator=(const SilentBus &) = delete;

    // Empty when the socket could not be made.
    QString address() const { return m_address; }
    // Whether a connection came and waits to be accepted.
    bool wasCalled() const;

private:
    QTemporaryDir m_folder;
    int m_socket = -1;
    QString m_address;
};
