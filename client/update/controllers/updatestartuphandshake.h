#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "platform/codesigning/codesignaturecheck.h"
#include "platform/updateready/updatereadypipe.h"

class QObject;

namespace corvel {

// Tells the paired updater that started this client that its window came up,
// and hears whether the updater accepts it. Only an updater that carries the
// update signature gets the ready message: whoever created the pipe's name
// first is identified by its process and its image's signature checked.
class UpdateStartupHandshake
{
public:
    using Done = std::function<void(bool accepted)>;

    static inline const QByteArray kReadyMessage = QByteArrayLiteral("KY_UPDATE_UI_READY_V1\n");
    static inline const QByteArray kAcceptance = QByteArrayLiteral("ACCEPTED\n");
    static constexpr int kReplyCapacity = 128;

    struct Settings
    {
        // The signature the updater's image must carry, as for a downloaded
        // installer.
        QString expectedSigner;
        std::shared_ptr<const platform::CodeSignatureCheck> signatures;
        platform::UpdateReadyPipe::Waits waits = platform::UpdateReadyPipe::Waits::product();

        static Settings product();
    };

    // 36 characters: hexadecimal digits of either case, with dashes at 8,
    // 13, 18 and 23.
    static bool isValidNonce(const QByteArray &nonce);

    // The whole exchange, blocking; true only when the identified updater
    // accepted. For a worker thread: it touches only what it is given.
    static bool run(const QByteArray &nonce, const Settings &settings);

    // Runs the exchange on the global thread pool and calls `done` on
    // `context`'s thread, unless `context` ended first.
    static void start(QObject *context, const QByteArray &nonce, const Settings &settings, Done done);
};

} // namespace corvel
