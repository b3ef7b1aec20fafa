/*
 * Plays the client's half of the start-up handshake against a fake updater that runs from
 * differently signed images. The client opens a pipe named after the nonce, retrying while it is
 * absent, checks who is at the other end, writes its ready message and waits for the acceptance.
 * The table varies the nonce, the image, the reply and the moment the updater appears, and
 * compares both the client's verdict and what the updater heard. Replaced wait functions record
 * the delays asked for, so long limits can be checked quickly. A last test covers the asynchronous
 * entry point.
 */
#include <QTest>

#include <QTemporaryDir>

#include <poll.h>

#include <algorithm>

#include "client/update/controllers/updatestartuphandshake.h"
#include "fakeupdater.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;
using namespace updatetest;
using Image = FakeUpdaterImages::Image;

namespace {

// The accepted form has 36 characters: hexadecimal digits in groups of 8, 4, 4, 4 and 12,
// separated by dashes. The malformed rows are derived from this value.
const QByteArray kNonce = QByteArrayLiteral("0f8e6a2c-1b3d-4e5f-9a7b-c6d5e4f3a2b1");

// Waits that take no time of their own: open attempts are counted, and each
// poll records the limit asked for and waits at most `pollCapMs` for real.
struct CountedWaits
{
    int sleeps = 0;
    QList<int> pollLimits;
    // Shortens the real wait only; pollLimits still receives the limit the client asked for.
    int pollCapMs = 20000;
    // Receives the number of sleeps so far, starting at 1, which lets a row act between two open
    // attempts.
    std::function<void(int attempt)> onSleep;

    // The returned functions point back to this object, so it must outlive the run that uses them.
    // The attempt count and the limits keep their defaults, which the outcomes below rely on.
    platform::UpdateReadyPipe::Waits waits()
    {
        platform::UpdateReadyPipe::Waits waits;
        waits.sleep = [this](int ms) {
            // A failed QCOMPARE leaves just this lambda: the failure is recorded, but the run
            // continues.
            QCOMPARE(ms, 100);
            ++sleeps;
            if (onSleep)
                onSleep(sleeps);
        };
        waits.poll = [this](pollfd *descriptor, int limitMs) {
            pollLimits << limitMs;
            // With a limit of 90000 and a cap of 200, the real wait is at most 200 ms.
            return ::poll(descriptor, 1, std::min(limitMs, pollCapMs));
        };
        return waits;
    }
};

} // namespace

// The client's side of the update start-up: only a signed updater hears that
// the window came up, and only its exact acceptance counts.
class TestUpdateStartupHandshake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString error = m_images.createInPrivateRuntime();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE("the signed updater images: " + error);
    }

    // Pins the real values, since the other tests replace the waiting. 100 attempts with 100 ms
    // between them keep trying for about 9.9 s.
    void productWaits()
    {
        const platform::UpdateReadyPipe::Waits waits = platform::UpdateReadyPipe::Waits::product();
        QCOMPARE(waits.openAttempts, 100);
        QCOMPARE(waits.retryDelayMs, 100);
        QCOMPARE(waits.writeLimitMs, 5000);
        QCOMPARE(waits.readLimitMs, 90000);
        QVERIFY(platform::UpdateReadyPipe::pathFor(kNonce).endsWith("/KYUpdate-ready-" + kNonce));
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("startAtAttempt"); // 0: before the first frame; -1: never
        QTest::addColumn<bool>("accepted");
        // Separate from the verdict: a row with heardReady true and accepted false got as far as
        // the ready message and failed on the reply.
        QTest::addColumn<bool>("heardReady");

        const int signedImage = int(Image::Signed);
        QTest::newRow("accepted") << kNonce << signedImage << "accept" << 0 << true << true;
        QTest::newRow("upper-case nonce") << kNonce.toUpper() << signedImage << "accept" << 0 << true << true;
        // The updater starts during the 50th sleep, and 50 times 100 ms is the 5 s in the name.
        QTest::newRow("created 5 s after the first frame") << kNonce << signedImage << "accept" << 50 << true << true;
        QTest::newRow("no line feed") << kNonce << signedImage << "bare" << 0 << false << true;
        QTest::newRow("carriage return") << kNonce << signedImage << "crlf" << 0 << false << true;
        // The acceptance has to arrive in one piece; the right bytes in two writes are refused.
        QTest::newRow("split over two writes") << kNonce << signedImage << "split" << 0 << false << true;
        QTest::newRow("0 bytes") << kNonce << signedImage << "empty" << 0 << false << true;
        QTest::newRow("128 bytes") << kNonce << signedImage << "long" << 0 << false << true;
        QTest::newRow("no answer") << kNonce << signedImage << "silent" << 0 << false << true;
        QTest::newRow("closes after the connect") << kNonce << signedImage << "close" << 0 << false << false;
        // In this row and the next the reply would be right, but the updater must not even hear
        // the ready message. The signature therefore has to be checked before anything is written.
        QTest::newRow("unsigned squatter") << kNonce << int(Image::Unsigned) << "accept" << 0 << false << false;
        QTest::newRow("another signer") << kNonce << int(Image::OtherSigner) << "accept" << 0 << false << false;
        QTest::newRow("no updater") << kNonce << signedImage << "accept" << -1 << false << false;
        QTest::newRow("35 characters") << kNonce.chopped(1) << signedImage << "accept" << 0 << false << false;
        QTest::newRow("37 characters") << kNonce + "a" << signedImage << "accept" << 0 << false << false;
        QByteArray dash = kNonce;
        // Moves the first dash from index 8 to 9, leaving the length and the set of characters as
        // they were.
        std::swap(dash[8], dash[9]);
        QTest::newRow("dash out of place") << dash << signedImage << "accept" << 0 << false << false;
        QByteArray letter = kNonce;
        letter[0] = 'g';
        QTest::newRow("letter past f") << letter << signedImage << "accept" << 0 << false << false;
        QTest::newRow("empty nonce") << QByteArray() << signedImage << "accept" << 0 << false << false;
    }

    void outcomes()
    {
        QFETCH(QByteArray, nonce);
        QFETCH(int, image);
        QFETCH(QString, reply);
        QFETCH(int, startAtAttempt);
        QFETCH(bool, accepted);
        QFETCH(bool, heardReady);

        FakeUpdater updater;
        // The updater listens under the nonce the client was given, even a malformed one.
        const QByteArray listenAs = nonce.isEmpty() ? kNonce : nonce;
        const QString imagePath = m_images.path(Image(image));
        if (startAtAttempt == 0)
            QVERIFY(updater.start(imagePath, listenAs, reply));
        CountedWaits counted;
        // No reply will come, so the cap keeps the row from sitting out the default of 20 s.
        if (reply == "silent")
            counted.pollCapMs = 200;
        bool startedLater = false;
        // Attempts count from 1, so the values 0 and -1 never match here. The result is kept in a
        // variable because a QVERIFY inside the lambda could not end the test.
        counted.onSleep = [&](int attempt) {
            if (attempt == startAtAttempt)
                startedLater = updater.start(imagePath, listenAs, reply);
        };
        UpdateStartupHandshake::Settings settings = m_images.settings();
        settings.waits = counted.waits();

        QCOMPARE(UpdateStartupHandshake::run(nonce, settings), accepted);
        if (startAtAttempt > 0)
            QVERIFY(startedLater);
        // The updater is a separate party and may finish its record after run() has returned, so
        // the test waits for it before reading.
        if (heardReady)
            QVERIFY(QTest::qWaitFor([&] { return updater.recorded(); }, 20000));
        QCOMPARE(updater.received(), heardReady ? UpdateStartupHandshake::kReadyMessage : QByteArray());
        // There is no sleep after the last attempt, so 100 attempts make 99 sleeps.
        if (startAtAttempt < 0)
            QCOMPARE(counted.sleeps, 99); // 100 attempts
        // The first attempt after the updater appears must succeed, so no further sleep is added.
        if (startAtAttempt > 0)
            QCOMPARE(counted.sleeps, startAtAttempt);
        // Index 0 is the wait before writing and index 1 the wait for the reply. value() yields 0
        // if that second poll never happened, which fails the comparison instead of reading out of
        // range.
        if (reply == "silent")
            QCOMPARE(counted.pollLimits.value(1), 90000);
        // A malformed nonce must be turned down before any retry or poll takes place.
        if (!UpdateStartupHandshake::isValidNonce(nonce))
            QCOMPARE(counted.sleeps + counted.pollLimits.size(), 0);
    }

    // The pooled run answers on the caller's thread, once.
    void startAnswersOnTheCallersThread()
    {
        FakeUpdater updater;
        QVERIFY(updater.start(m_images.path(Image::Signed), kNonce, "accept"));
        QObject context;
        QList<bool> answers;
        QThread *answeredOn = nullptr;
        // The answer is expected on this thread, from the event loop that qWaitFor runs, which is
        // why the lambda can write to the local variables without a lock.
        UpdateStartupHandshake::start(&context, kNonce, m_images.settings(), [&](bool accepted) {
            answers << accepted;
            answeredOn = QThread::currentThread();
        });
        QVERIFY(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 30000));
        QCOMPARE(answers, QList<bool> { true });
        QCOMPARE(answeredOn, QThread::currentThread());
        // Keeps the event loop running a little longer, so that a second answer would have time to
        // arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(answers.size(), 1);
    }

private:
    // Created once in initTestCase and used by the tests for both the image paths and the matching
    // settings.
    FakeUpdaterImages m_images;
};

QTEST_GUILESS_MAIN(TestUpdateStartupHandshake)
#include "tst_updatestartuphandshake.moc"
