/*
 * Measures how long it takes to verify a signed installer on the thread pool. initTestCase()
 * creates a test signing authority, pads a small program to the wanted size and signs it, in that
 * order. verifyOnThePool() then takes the digest and size of the finished file and verifies it
 * five times, each with a new read lock. Any run that doesn't verify fails the test, so the median
 * covers successful verifications.
 */
#include <QTest>

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "client/update/kyupdateverification.h"
#include "platform/codesigning/appendedsignaturecheck.h"
#include "tests/support/buildpath.h"
#include "tests/support/codesigning/testcodesigning.h"
#include "tests/support/fixtureunavailable.h"
#include "updatetestkit.h"

using namespace corvel;
using namespace updatetest;
namespace verification = KyUpdateVerification;

// What the user waits for between "Verifying update…" and the preflight: the
// lock, size, digest and signature of a signed installer read through the
// held descriptor on the global pool. Median of five runs.
class BenchUpdateVerify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verifyOnThePool();

private:
    TestCodeSigning m_signing;
    QTemporaryDir m_files;
    QString m_installer;
    const qint64 m_installerBytes = benchInstallerBytes();
};

void BenchUpdateVerify::initTestCase()
{
    QString error = m_signing.create();
    // Each step runs only if the one before succeeded, so error keeps the first failure.
    if (error.isEmpty())
        error = m_signing.issueSigner(QStringLiteral("expected"), QStringLiteral(KY_UPDATE_SIGNER));
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE("the code-signing authority: " + error);
    m_installer = m_files.filePath(QStringLiteral("KY-VPN-Update.exe"));
    // Padding comes before signing, because bytes changed afterwards would no longer match the
    // signature.
    QVERIFY(writePaddedProgram(ky::test::buildPath("KY_FAKE_INSTALLER"), m_installer, m_installerBytes));
    error = m_signing.sign(m_installer, QStringLiteral("expected"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void BenchUpdateVerify::verifyOnThePool()
{
    // Taken from the signed file, since signing changes it, and outside the timed part.
    const QString sha256 = fileSha256(m_installer);
    const qint64 bytes = QFileInfo(m_installer).size();
    // The expected signer is the name the certificate was issued for in initTestCase(), and the
    // trust file is that of the same test authority.
    const verification::Settings settings {
        QStringLiteral(KY_UPDATE_SIGNER),
        std::make_shared<platform::AppendedSignatureCheck>(QStringList { m_signing.trustFile() }), 45000, 2000
    };
    QList<qint64> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Taking the lock is part of the measured time.
        auto lock = std::make_shared<verification::ReadLock>(m_installer);
        // result() blocks until the verification is done, so the locals captured by reference
        // outlive their use.
        const bool verified = QtConcurrent::run([&] {
                                  return verification::verifyUpdateFile(m_installer, sha256, bytes, lock, settings);
                              }).result();
        runs << clock.elapsed();
        QVERIFY(verified);
    }
    std::sort(runs.begin(), runs.end());
    qInfo().noquote() << QStringLiteral("verification of %1 MiB: median %2 ms (runs %3)")
                             .arg(m_installerBytes / 1048576)
                             .arg(runs.at(2))
                             .arg([&] {
                                 QStringList texts;
                                 for (qint64 ms : runs)
                                     texts << QString::number(ms);
                                 return texts.join(u' ');
                             }());
}

QTEST_GUILESS_MAIN(BenchUpdateVerify)
#include "bench_updateverify.moc"
