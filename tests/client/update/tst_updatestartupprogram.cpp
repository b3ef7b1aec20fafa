/*
 * Starts the client with the arguments of an updater's restart and checks how it behaves with a
 * signed updater, an unsigned one and none. The signed images and the display are made once and
 * shared by the rows, while a row has its own home, updater and client. The fake updater has to be
 * in place before the client starts, and what both sides saw is compared afterwards.
 */
#include <QTest>

#include "fakeupdater.h"
#include "support/clientprocess.h"
#include "support/virtualdisplay.h"
#include "tests/support/fixtureunavailable.h"

using namespace updatetest;
using Image = FakeUpdaterImages::Image;

namespace {

// The same value ends the fake updater's path and is passed to the client, so the two can find
// each other.
const QString kNonce = QStringLiteral("5D0C2B7A-93E1-4F6B-A8C4-0E1F2A3B4C5D");

} // namespace

// The client an updater restarted, as a program on a virtual display: it
// draws its window, proves it to the paired updater and keeps running, or
// quits when no signed updater accepts it.
class TestUpdateStartupProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString error = m_images.create();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE("the signed updater images: " + error);
        if (!m_display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));
    }

    void handshake_data()
    {
        QTest::addColumn<int>("image"); // -1: no updater
        QTest::addColumn<bool>("keepsRunning");

        QTest::newRow("signed updater accepts") << int(Image::Signed) << true;
        QTest::newRow("unsigned squatter") << int(Image::Unsigned) << false;
        QTest::newRow("no updater") << -1 << false;
    }

    void handshake()
    {
        QFETCH(int, image);
        QFETCH(bool, keepsRunning);

        ClientHome home;
        QVERIFY(home.isValid());
        FakeUpdater updater;
        if (image >= 0)
            QVERIFY(updater.startAt(m_images.path(Image(image)),
                                    home.runtime() + QStringLiteral("/KYUpdate-ready-") + kNonce, "accept"));

        ClientRun client(home);
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display.display());
        // The signed row can only pass if the client trusts the authority behind these test
        // images.
        env.insert(QStringLiteral("KY_UPDATE_SIGNING_TRUST"), m_images.trustFile());
        client.setEnvironment(env);
        client.start({ QStringLiteral("--ky-installer-launch"), QStringLiteral("--ky-update-proof"), kNonce });
        // The window is required in the refused rows too: first the client has to report it, then
        // the display itself is asked.
        QVERIFY2(client.waitForObserved(QStringLiteral("The main window is shown")),
                 qPrintable(client.endDescription()));
        QVERIFY2(waitForWindow(m_display).has_value(), "the window was not drawn");

        if (keepsRunning) {
            QVERIFY2(client.waitForObserved(QStringLiteral("The paired updater accepted this start")),
                     qPrintable(client.endDescription()));
            QCOMPARE(updater.received(), corvel::UpdateStartupHandshake::kReadyMessage);
            // The exchange is over on both sides, and the client stays.
            QVERIFY(QTest::qWaitFor([&] { return updater.ended(); }, ClientHome::kWaitMs));
            QVERIFY2(client.isRunning(), qPrintable(client.endDescription()));
            QCOMPARE(client.terminate(), 0);
            return;
        }
        // A refused client has to end by itself with code 0, so a crash does not count as
        // quitting.
        QCOMPARE(client.waitForExit(), 0);
        QVERIFY(!client.observed(QStringLiteral("The paired updater accepted this start")));
        QCOMPARE(updater.received(), QByteArray()); // the squatter never heard the ready message
        // A hundred attempts have 99 pauses between them, and 99 * 100 ms = 9900 ms is the least
        // time the client may take.
        if (image < 0)
            QVERIFY2(client.elapsedMs() >= 9900, "fewer than 100 attempts 100 ms apart");
    }

private:
    FakeUpdaterImages m_images;
    VirtualDisplay m_display;
};

QTEST_GUILESS_MAIN(TestUpdateStartupProgram)
#include "tst_updatestartupprogram.moc"
