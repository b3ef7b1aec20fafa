/*
 * Makes copies of the fake installer with differing signatures and runs one as a child process
 * that plays the updater's side of the handshake. The images are created first, and a path from
 * FakeUpdaterImages is then handed to FakeUpdater. The child reports back through files in the
 * records folder: "pair.listening" once it can be reached, "pair.record" once it has a message or
 * has closed its client. A new run begins by stopping the last one and emptying that folder, so a
 * record belongs to the current run.
 */
#include "fakeupdater.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/codesigning/appendedsignaturecheck.h"
#include "tests/support/buildpath.h"
#include "updatetestkit.h"
#include "tests/support/process/testprocess.h"

namespace updatetest {

QString FakeUpdaterImages::create(qint64 bytes)
{
    // Each step runs only while the error is still empty, so the caller gets the first failure and
    // later steps never build on a missing signer.
    QString error = m_signing.create();
    if (error.isEmpty())
        error = m_signing.issueSigner(QStringLiteral("updater"), QStringLiteral(KY_UPDATE_SIGNER));
    if (error.isEmpty())
        error = m_signing.issueSigner(QStringLiteral("other"), QStringLiteral("Other Company Ltd."));
    if (error.isEmpty())
        error = makeImage(QStringLiteral("signed"), QStringLiteral("updater"), bytes);
    if (error.isEmpty())
        error = makeImage(QStringLiteral("other"), QStringLiteral("other"), 0);
    if (error.isEmpty())
        error = makeImage(QStringLiteral("unsigned"), QString(), 0);
    return error;
}

QString FakeUpdaterImages::createInPrivateRuntime(qint64 bytes)
{
    if (!m_runtime.isValid()
        || !QFile::setPermissions(m_runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QStringLiteral("no private runtime folder");
    // The variable stays set after this object is gone while the folder is deleted with it, so
    // keep the object alive as long as handshakes are made.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    return create(bytes);
}

QString FakeUpdaterImages::makeImage(const QString &name, const QString &signer, qint64 bytes)
{
    const QString program = ky::test::buildPath("KY_FAKE_INSTALLER");
    const QString target = m_dir.filePath(name);
    if (!writePaddedProgram(program, target, bytes > 0 ? bytes : QFileInfo(program).size()))
        return QStringLiteral("cannot copy the fake installer to ") + target;
    // Signing comes after the padding, so the signature is made for the file at its final size.
    return signer.isEmpty() ? QString() : m_signing.sign(target, signer);
}

QString FakeUpdaterImages::path(Image image) const
{
    switch (image) {
    case Image::Signed:
        return m_dir.filePath(QStringLiteral("signed"));
    case Image::OtherSigner:
        return m_dir.filePath(QStringLiteral("other"));
    case Image::Unsigned:
        break;
    }
    return m_dir.filePath(QStringLiteral("unsigned"));
}

corvel::UpdateStartupHandshake::Settings FakeUpdaterImages::settings() const
{
    corvel::UpdateStartupHandshake::Settings settings;
    settings.expectedSigner = QStringLiteral(KY_UPDATE_SIGNER);
    settings.signatures = std::make_shared<corvel::platform::AppendedSignatureCheck>(QStringList { trustFile() });
    return settings;
}

FakeUpdater::~FakeUpdater()
{
    stop();
}

bool FakeUpdater::start(const QString &image, const QByteArray &nonce, const QString &reply)
{
    return startAt(image, corvel::platform::UpdateReadyPipe::pathFor(nonce), reply);
}

bool FakeUpdater::ended() const
{
    return !m_process || m_process->state() == QProcess::NotRunning;
}

bool FakeUpdater::startAt(const QString &image, const QString &socketPath, const QString &reply)
{
    // Also removes an earlier "pair.listening", which would otherwise end the wait below before
    // the new child listens.
    stop();
    m_process = std::make_unique<ky::test::TestProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KY_FAKE_INSTALLER_DIR"), m_records.path());
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(image, { QStringLiteral("--pair"), socketPath, reply });
    if (!m_process->waitForStarted(20000))
        return false;
    // The child writes this file after bind() and listen(), so a client can connect as soon as it
    // exists.
    const QString listening = m_records.filePath(QStringLiteral("pair.listening"));
    // Polled without an event loop: the caller may be inside the client's
    // wait between two open attempts.
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(listening)) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running)
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool FakeUpdater::recorded() const
{
    return QFile::exists(m_records.filePath(QStringLiteral("pair.record")));
}

QByteArray FakeUpdater::received() const
{
    QFile record(m_records.filePath(QStringLiteral("pair.record")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = record.readAll().trimmed();
    // "received=" is 9 characters, so "received=4142" gives "AB". A "closed" record gives an empty
    // result, as does an empty message; recorded() tells these from no record at all.
    return line.startsWith("received=") ? QByteArray::fromHex(line.mid(9)) : QByteArray();
}

void FakeUpdater::stop()
{
    if (!m_process)
        return;
    // A child told to reply "close" pauses for good, so it is killed, and waited for before its
    // records are removed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(20000);
    }
    m_process.reset();
    for (const QString &name : QDir(m_records.path()).entryList(QDir::Files))
        QFile::remove(m_records.filePath(name));
}

} // namespace updatetest
