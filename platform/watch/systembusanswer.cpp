#include "platform/watch/systembusanswer.h"

#include <QSocketNotifier>

#include <systemd/sd-bus.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace corvel::platform {

namespace {

// Milliseconds from now until sd-bus's deadline (absolute, CLOCK_MONOTONIC,
// as steady_clock reads it on Linux), rounded up so that sd-bus is not woken
// before it and spun.
int millisecondsToSdBusDeadline(std::uint64_t deadlineUs)
{
    using namespace std::chrono;
    const auto nowUs = std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    if (deadlineUs <= nowUs)
        return 0;
    const std::uint64_t ms = (deadlineUs - nowUs + 999) / 1000;
    return ms > std::uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

} // namespace

SystemBusAnswer::SystemBusAnswer(QObject *parent)
    : QObject(parent), m_outcome(Failure::refused("system bus", "the daemon has not answered"))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &SystemBusAnswer::drive);
}

SystemBusAnswer::~SystemBusAnswer()
{
    dropConnection();
}

void SystemBusAnswer::ask()
{
    if (m_bus || m_finished)
        return;
    // sd-bus takes the address as libdbus and Qt do, connects without
    // blocking and queues its login and hello: nothing here waits.
    if (const int opened = ::sd_bus_open_system(&m_bus); opened < 0) {
        m_bus = nullptr;
        finish(Failure::system("sd_bus_open_system", -opened));
        return;
    }
    drive();
}

void SystemBusAnswer::drive()
{
    if (!m_bus)
        return;
    // One step a call; a step that made no progress waits for the socket.
    int progress = 0;
    do {
        progress = ::sd_bus_process(m_bus, nullptr);
        if (progress < 0) {
            finish(Failure::system("sd_bus_process", -progress));
            return;
        }
        const int ready = ::sd_bus_is_ready(m_bus);
        if (ready < 0) {
            finish(Failure::system("sd_bus_is_ready", -ready));
            return;
        }
        if (ready > 0) {
            finish({});
            return;
        }
    } while (progress > 0);
    if (Status watching = watchConnection(); !watching)
        finish(std::move(watching));
}

Status SystemBusAnswer::watchConnection()
{
    // sd-bus moves on to the next address of the list on a new socket.
    const int fd = ::sd_bus_get_fd(m_bus);
    if (fd < 0)
        return Failure::system("sd_bus_get_fd", -fd);
    const int events = ::sd_bus_get_events(m_bus);
    if (events < 0)
        return Failure::system("sd_bus_get_events", -events);
    std::uint64_t deadlineUs = 0;
    if (const int timed = ::sd_bus_get_timeout(m_bus, &deadlineUs); timed < 0)
        return Failure::system("sd_bus_get_timeout", -timed);

    if (fd != m_fd) {
        releaseNotifiers();
        m_fd = fd;
        m_readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(m_readable, &QSocketNotifier::activated, this, &SystemBusAnswer::drive);
        connect(m_writable, &QSocketNotifier::activated, this, &SystemBusAnswer::drive);
    }
    m_readable->setEnabled((events & POLLIN) != 0);
    m_writable->setEnabled((events & POLLOUT) != 0);
    if (deadlineUs == std::numeric_limits<std::uint64_t>::max())
        m_deadline.stop();
    else
        m_deadline.start(millisecondsToSdBusDeadline(deadlineUs));
    return {};
}

void SystemBusAnswer::finish(Status outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = std::move(outcome);
    dropConnection();
    emit answered();
}

void SystemBusAnswer::dropConnection()
{
    m_deadline.stop();
    releaseNotifiers();
    if (m_bus) {
        // Neither waits: whatever is still queued is dropped.
        ::sd_bus_close(m_bus);
        m_bus = ::sd_bus_unref(m_bus);
    }
}

void SystemBusAnswer::releaseNotifiers()
{
    // They stop watching before sd-bus closes their socket; one of them may
    // be the sender of the signal this runs under, so it is deleted from the
    // event loop.
    for (QSocketNotifier *notifier : { m_readable, m_writable }) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readable = nullptr;
    m_writable = nullptr;
    m_fd = -1;
}

} // namespace corvel::platform
