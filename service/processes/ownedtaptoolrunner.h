#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>

#include "service/processes/ownedtapwaits.h"

namespace corvel {

// The SHA-256 of the tool file shipped with this service, in lower-case hex.
QByteArray pinnedOwnedTapToolDigest();
// The SHA-256 of the tool's test build, which only the test build of the
// service also runs; empty in the product.
QByteArray testBuildOwnedTapToolDigest();

// Runs the owned adapter tool once and returns its one-line answer. It runs
// only the tool file it was built with, waits a bounded time per command and
// accepts only a short JSON object of the tool's schema; whenever it gives up
// it names the stage in the error word and returns an empty object. A thread
// asked to end (QThread::requestInterruption) ends the tool and gives up at once.
class OwnedTapToolRunner
{
public:
    struct Settings
    {
        QString toolPath;
        QByteArray pinnedDigest;
        OwnedTapWaits waits;
        // A second file accepted besides the pinned one; empty: none.
        QByteArray testBuildDigest;
    };

    // The tool beside the service program, with the built-in digests.
    OwnedTapToolRunner();
    explicit OwnedTapToolRunner(const Settings &settings);

    // Within the tool's bounds, and never past the limit given.
    QJsonObject run(const QString &command, const QString &argument, QString *errorWord = nullptr,
                    QDeadlineTimer limit = QDeadlineTimer(QDeadlineTimer::Forever)) const;

    const Settings &settings() const { return m_settings; }
    static QString defaultToolPath();

private:
    bool isAcceptedDigest(const QByteArray &digest) const;

    Settings m_settings;
};

namespace owned_tap_error {
inline constexpr char kIdentity[] = "helper identity check";
inline constexpr char kStart[] = "helper start";
inline constexpr char kTimeout[] = "helper timeout";
inline constexpr char kStopped[] = "helper stopped with the service";
inline constexpr char kFailed[] = "helper rejected request or failed";
inline constexpr char kReplySize[] = "helper reply size";
inline constexpr char kReplySchema[] = "helper reply schema";
} // namespace owned_tap_error

} // namespace corvel
