#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

#include "credentialsrig.h"
#include "tests/support/fixtureunavailable.h"

using corvel::KyAccountCredentials;

// The two reads that block the window on the real keyring: the kept session
// at start-up, and the deletion page's receipts with the store full (32).
// Prints the median of a series beside QBENCHMARK's figures; the store
// being full, a 33rd receipt is refused on the real keyring too.
class BenchCredentialStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<CredentialsRig> m_rig;

    template<typename Call>
    static void reportMedian(const char *name, Call call)
    {
        QList<qint64> samples;
        for (int i = 0; i < 31; ++i) {
            QElapsedTimer timer;
            timer.start();
            call();
            samples << timer.nsecsElapsed();
        }
        std::sort(samples.begin(), samples.end());
        qInfo("%s: median %.2f ms over %lld calls", name, samples.at(samples.size() / 2) / 1e6,
              qint64(samples.size()));
    }

private slots:
    void initTestCase()
    {
        m_rig = std::make_unique<CredentialsRig>();
        if (!m_rig->keyringAnswers())
            KY_FIXTURE_UNAVAILABLE("the keyring refused a write (is the D-Bus session with gnome-keyring running? "
                                   "use scripts/run-tests.sh)");
        KyAccountCredentials credentials = m_rig->credentials();
        QVERIFY(credentials.saveSession(QString(600, 't'), "someone@example.org"));
        for (int i = 0; i < 32; ++i) {
            const QString id = QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 10, QChar('0'));
            QVERIFY(credentials.saveDeletionReceipt(id, QString("owner%1").arg(i), "token" + QString::number(i)));
        }
        QVERIFY(!credentials.saveDeletionReceipt("00000099-0000-4000-8000-000000000000", "owner99", "token99"));
    }

    // Medians first: QBENCHMARK runs its test function more than once.
    void medians()
    {
        KyAccountCredentials credentials = m_rig->credentials();
        reportMedian("kyReadSession", [&] { credentials.readSession(); });
        reportMedian("kyReadDeletionReceipts (32 receipts)", [&] { credentials.readDeletionReceipts(); });
    }

    void readSession()
    {
        KyAccountCredentials credentials = m_rig->credentials();
        QVERIFY(credentials.readSession().contains("\"ok\":true"));
        QBENCHMARK {
            credentials.readSession();
        }
    }

    void readDeletionReceipts()
    {
        KyAccountCredentials credentials = m_rig->credentials();
        QCOMPARE(credentials.readDeletionReceipts().count("request_id"), 32);
        QBENCHMARK {
            credentials.readDeletionReceipts();
        }
    }
};

QTEST_GUILESS_MAIN(BenchCredentialStore)
#include "bench_credentialstore.moc"
