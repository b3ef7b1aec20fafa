#pragma once

#include <QByteArray>
#include <QFile>

#include <time.h>

// What one piece of work costs the process: the growth of its peak resident
// memory (the kernel's high-water mark, reset before the work) and the CPU
// time of the calling thread, which a loaded machine does not stretch.
class ResourceProbe
{
public:
    // False when the high-water mark cannot be reset.
    bool start()
    {
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
            return false;
        clearRefs.close();
        m_baselineKiB = statusKiB("VmHWM:");
        m_startNs = threadCpuNs();
        return m_baselineKiB > 0;
    }

    qint64 addedPeakKiB() const { return statusKiB("VmHWM:") - m_baselineKiB; }
    qint64 cpuMilliseconds() const { return (threadCpuNs() - m_startNs) / 1000000; }

private:
    static qint64 statusKiB(const char *field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    qint64 m_baselineKiB = 0;
    qint64 m_startNs = 0;
};
