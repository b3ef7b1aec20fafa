#pragma once

#include <QNetworkRequest>
#include <QUrl>

#include <functional>

class QNetworkReply;
class QObject;

namespace corvel {

// A request of the updater: the transfer time-out given, no redirect
// followed, no cookie, no reused credentials, no cache, no compression.
QNetworkRequest makeUpdateRequest(const QUrl &url, int transferTimeoutMs);

// No error, the very URL asked for, status 200 and no redirect target.
bool isExpectedReply(const QNetworkReply *reply, const QUrl &expected);

// How long an installer of this many bytes may take: its time at 64 KiB/s
// plus two minutes, between ten minutes and an hour.
int updateDownloadDeadlineMs(qint64 bytes);

// The updater's waits. The product keeps these values; tests take over the
// timers to fire them on cue.
struct UpdateTimings
{
    // Runs `action` once after `ms`, unless `context` is gone by then.
    using SingleShot = std::function<void(int ms, QObject *context, std::function<void()> action)>;

    int manifestTransferTimeoutMs = 8000;
    int installerTransferTimeoutMs = 30000;
    int checkAbortMs = 10000;
    std::function<int(qint64 bytes)> downloadDeadlineMs = updateDownloadDeadlineMs;
    SingleShot singleShot = qtSingleShot;

    static void qtSingleShot(int ms, QObject *context, std::function<void()> action);
};

} // namespace corvel
