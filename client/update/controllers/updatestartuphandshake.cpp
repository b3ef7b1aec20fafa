/*
 * Carries out the client's side of a short exchange with the updater over a pipe opened with the
 * nonce. start() moves the blocking run() to a pool thread and brings the result back through a
 * future watcher. Inside run() each step depends on the one before: the nonce's form, the pipe,
 * the identity of the process serving it, the ready message, the reply. A failure at any step ends
 * in false, and the identity check must stay ahead of the write so that an unidentified process is
 * told nothing.
 */
#include "client/update/controllers/updatestartuphandshake.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent>

#include "client/update/kyupdateverification.h"
#include "platform/codesigning/appendedsignaturecheck.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif
#include "platform/updateready/processimage.h"

namespace corvel {

namespace {

// Plain range comparisons also work for bytes that are negative as char, which isxdigit() must not
// be given.
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The process that opened the pipe's name must be a signed updater, judged
// on the image it runs from.
bool serverIsSignedUpdater(const platform::UpdateReadyPipe &pipe, const UpdateStartupHandshake::Settings &settings)
{
    // The id belongs to the pipe's other end, so the pipe has to be open by now.
    const std::optional<qint64> processId = pipe.serverProcessId();
    if (!processId || !settings.signatures)
        return false;
    const std::optional<platform::ProcessImage> image = platform::ProcessImage::open(*processId);
    if (!image)
        return false;
    // Path and descriptor come from the same opened image, which stays in scope until the check
    // has returned.
    return KyUpdateVerification::acceptsSignature(
        settings.signatures->check(image->path(), image->descriptor()), settings.expectedSigner);
}

} // namespace

UpdateStartupHandshake::Settings UpdateStartupHandshake::Settings::product()
{
    Settings settings;
    const KyUpdateVerification::Settings update = KyUpdateVerification::Settings::product();
    settings.expectedSigner = update.expectedSigner;
    settings.signatures = update.signatures;
#if KY_TEST_HOOKS
    // The test build may trust the test signing authority instead.
    if (const QString trust = testHookSetting("KY_UPDATE_SIGNING_TRUST"); !trust.isEmpty())
        settings.signatures = std::make_shared<platform::AppendedSignatureCheck>(QStringList { trust });
#endif
    return settings;
}

bool UpdateStartupHandshake::isValidNonce(const QByteArray &nonce)
{
    // Checked first, so every index below is in range: 32 digits and 4 dashes.
    if (nonce.size() != 36)
        return false;
    for (int i = 0; i < nonce.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A digit at position 8 fails, and so does a dash at position 7.
        if (dash ? nonce.at(i) != '-' : !isHexDigit(nonce.at(i)))
            return false;
    }
    return true;
}

bool UpdateStartupHandshake::run(const QByteArray &nonce, const Settings &settings)
{
    if (!isValidNonce(nonce))
        return false;
    platform::UpdateReadyPipe pipe(settings.waits);
    if (const platform::Status opened = pipe.open(nonce); !opened) {
        qInfo().noquote() << "The updater's pipe was not reached:" << QString::fromStdString(opened.failure().text());
        return false;
    }
    if (!serverIsSignedUpdater(pipe, settings))
        return false;
    if (const platform::Status written = pipe.write(kReadyMessage); !written) {
        qInfo().noquote() << "The updater was not told the client is ready:"
                          << QString::fromStdString(written.failure().text());
        return false;
    }
    const platform::Result<QByteArray> reply = pipe.read(kReplyCapacity);
    if (!reply) {
        qInfo().noquote() << "The updater gave no answer:" << QString::fromStdString(reply.failure().text());
        return false;
    }
    // The reply must equal all nine bytes, line end included; "ACCEPTED" without it is a refusal.
    return reply->size() < kReplyCapacity && *reply == kAcceptance;
}

void UpdateStartupHandshake::start(QObject *context, const QByteArray &nonce, const Settings &settings, Done done)
{
    auto *watcher = new QFutureWatcher<bool>(context);
    // Connected before the future is set, so a quick finish isn't missed. The watcher is the
    // context's child: if the context goes first, `done` is never called, though the exchange
    // itself runs on.
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, [watcher, done = std::move(done)] {
        const bool accepted = watcher->result();
        // Deferred, because the watcher is still emitting its own signal here.
        watcher->deleteLater();
        done(accepted);
    });
    // Nonce and settings are captured by value, since the caller's references may be gone while
    // the worker runs.
    watcher->setFuture(QtConcurrent::run([nonce, settings] { return run(nonce, settings); }));
}

} // namespace corvel
