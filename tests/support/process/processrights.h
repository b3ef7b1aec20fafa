/*
 * Turns the text of a process's /proc status file into numbers a test can compare. Reading and
 * parsing are apart: ofProcess() fetches the text of a live process and passes it to fromStatus(),
 * which also takes text from elsewhere. A process that cannot be read gives the defaults, with
 * valid false, so a caller must look at valid before it believes a zero.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>

namespace ky::test {

// Who a process runs as and what it may do, from its /proc status.
struct ProcessRights
{
    QList<qint64> uids; // real, effective, saved, file system
    QList<qint64> groups; // the supplementary ones
    std::uint64_t inheritable = 0;
    std::uint64_t permitted = 0;
    std::uint64_t effective = 0;
    std::uint64_t bounding = 0;
    std::uint64_t ambient = 0;
    bool noNewPrivileges = false;
    bool valid = false;

    // The same set in every one of the five.
    bool onlyCapabilities(std::uint64_t set) const
    {
        return inheritable == set && permitted == set && effective == set && bounding == set && ambient == set;
    }

    static ProcessRights fromStatus(const QByteArray &status)
    {
        ProcessRights rights;
        for (const QByteArray &line : status.split('\n')) {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (line.startsWith("Uid:")) {
                for (const QByteArray &id : value.simplified().split(' '))
                    rights.uids << id.toLongLong();
            } else if (line.startsWith("Groups:")) {
                // A process with no supplementary groups has an empty value, and splitting that
                // gives one empty item, which toLongLong() would turn into group 0.
                for (const QByteArray &id : value.simplified().split(' '))
                    if (!id.isEmpty())
                        rights.groups << id.toLongLong();
            } else if (line.startsWith("CapInh:")) {
                // Capability sets are hexadecimal without a prefix: "0000000000001000" gives
                // 0x1000, bit 12, CAP_NET_ADMIN.
                rights.inheritable = value.toULongLong(nullptr, 16);
            } else if (line.startsWith("CapPrm:")) {
                rights.permitted = value.toULongLong(nullptr, 16);
            } else if (line.startsWith("CapEff:")) {
                rights.effective = value.toULongLong(nullptr, 16);
            } else if (line.startsWith("CapBnd:")) {
                rights.bounding = value.toULongLong(nullptr, 16);
            } else if (line.startsWith("CapAmb:")) {
                rights.ambient = value.toULongLong(nullptr, 16);
            } else if (line.startsWith("NoNewPrivs:")) {
                rights.noNewPrivileges = value == "1";
                // Only this line sets valid, so text without it, empty text included, stays
                // invalid.
                rights.valid = true;
            }
        }
        return rights;
    }

    static ProcessRights ofProcess(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        return status.open(QIODevice::ReadOnly) ? fromStatus(status.readAll()) : ProcessRights {};
    }
};

} // namespace ky::test
