#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "client/update/controllers/updatestartuphandshake.h"
#include "tests/support/codesigning/testcodesigning.h"

namespace updatetest {

// The paired updater of the start-up handshake: the fake installer in its
// pairing mode, run from images signed by the expected signer, by another
// company, or not at all (a squatter).
class FakeUpdaterImages
{
public:
    enum class Image { Signed, OtherSigner, Unsigned };

    // Empty on success, else why the images could not be made. `bytes`
    // pads the signed image to that size first (0: as built).
    QString create(qint64 bytes = 0);
    // The same, and this process's runtime folder becomes a fresh private
    // one, where the pipes of its handshakes lie.
    QString createInPrivateRuntime(qint64 bytes = 0);
    QString path(Image image) const;
    // The signature check that trusts the test authority, for the expected signer.
    corvel::UpdateStartupHandshake::Settings settings() const;
    QString trustFile() const { return m_signing.trustFile(); }

private:
    QString makeImage(const QString &name, const QString &signer, qint64 bytes);

    TestCodeSigning m_signing;
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
};

// One run of a paired updater, stopped by its pid when the object ends.
class FakeUpdater
{
public:
    ~FakeUpdater();
    // Starts `image` listening for `nonce` and answering by `reply` (see the
    // fake installer); false when it was not listening within 20 s.
    bool start(const QString &image, const QByteArray &nonce, const QString &reply);
    // The same at a socket path of the caller's (another runtime folder).
    bool startAt(const QString &image, const QString &socketPath, const QString &reply);
    // Whether the updater process has ended (it ends once its client closed).
    bool ended() const;
    // The first message it received, once it recorded one; empty otherwise.
    QByteArray received() const;
    // Whether it recorded anything yet (a message or a closed client).
    bool recorded() const;
    void stop();

private:
    QTemporaryDir m_records;
    std::unique_ptr<QProcess> m_process;
};

} // namespace updatetest
