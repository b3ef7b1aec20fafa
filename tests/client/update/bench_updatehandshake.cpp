#include <QTest>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "client/update/controllers/updatestartuphandshake.h"
#include "fakeupdater.h"
#include "tests/support/fixtureunavailable.h"
#include "updatetestkit.h"

using namespace corvel;
using namespace updatetest;
using Image = FakeUpdaterImages::Image;

// From the start of the start-up handshake to its answer on the GUI thread,
// with an updater that answers at once: most of it is identifying the
// updater and checking the signature of its image (100 MiB in the full run;
// KY_UPDATE_BENCH_MIB shortens it in the suite). Goal: 1 s.
class BenchUpdateHandshake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString error = m_images.createInPrivateRuntime(benchInstallerBytes());
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE("the signed updater images: " + error);
    }

    void acknowledgeToAccepted()
    {
        const QByteArray nonce = QByteArrayLiteral("0f8e6a2c-1b3d-4e5f-9a7b-c6d5e4f3a2b1");
        QList<qint64> runs;
        for (int run = 0; run < 10; ++run) {
            FakeUpdater updater;
            QVERIFY(updater.start(m_images.path(Image::Signed), nonce, "accept"));
            QObject context;
            std::optional<bool> answer;
            QElapsedTimer clock;
            clock.start();
            UpdateStartupHandshake::start(&context, nonce, m_images.settings(),
                                          [&](bool accepted) { answer = accepted; });
            QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
            runs << clock.elapsed();
            QVERIFY(*answer);
        }
        std::sort(runs.begin(), runs.end());
        QStringList texts;
        for (qint64 ms : runs)
            texts << QString::number(ms);
        qInfo().noquote() << QStringLiteral("handshake with a %1 MiB updater image: median %2 ms (runs %3)")
                                 .arg(benchInstallerBytes() / 1048576)
                                 .arg((runs.at(4) + runs.at(5)) / 2)
                                 .arg(texts.join(u' '));
    }

private:
    FakeUpdaterImages m_images;
};

QTEST_GUILESS_MAIN(BenchUpdateHandshake)
#include "bench_updatehandshake.moc"
