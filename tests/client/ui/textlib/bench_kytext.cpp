#include <QTest>

#include "textlibraries.h"

// What a translation costs the window: the very first call (which builds the
// status index and compiles the phrase pattern) must fit in one 60 Hz frame.
class BenchKyText : public QObject
{
    Q_OBJECT

    static QString twoKilobyteText()
    {
        QString text;
        const QStringList parts = { "设置", "连接超时，请重试或切换线路。", "关闭", " 节点 JP12 ", "无法保存分流设置，请重试。" };
        for (int i = 0; text.size() * 2 < 2048; ++i)
            text += parts.at(i % parts.size());
        return text;
    }

private slots:
    void loadLibraries()
    {
        QBENCHMARK {
            const auto libraries = TextLibraries::product();
            QVERIFY(libraries->loaded());
        }
    }

    void firstTranslateCall_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("de") << "de";
        QTest::newRow("en") << "en";
        QTest::newRow("zh-Hant") << "zh-Hant";
    }

    // The first call happens once per library instance, so each sample is a
    // fresh instance; the median of the samples is reported.
    void firstTranslateCall()
    {
        QFETCH(QString, language);
        QList<qint64> samples;
        for (int i = 0; i < 9; ++i) {
            const auto libraries = TextLibraries::product();
            QVERIFY2(libraries->loaded(), qPrintable(libraries->errors()));
            const QJSValue tr = libraries->member("KyText", "tr");
            QElapsedTimer timer;
            timer.start();
            const QString answer = tr.call({ "无法保存分流设置，请重试。", language }).toString();
            samples.append(timer.nsecsElapsed());
            QVERIFY(!answer.isEmpty());
        }
        std::sort(samples.begin(), samples.end());
        QTest::setBenchmarkResult(qreal(samples.at(samples.size() / 2)), QTest::WalltimeNanoseconds);
    }

    void twoKilobyteTextCall_data() { firstTranslateCall_data(); }

    void twoKilobyteTextCall()
    {
        QFETCH(QString, language);
        const auto libraries = TextLibraries::product();
        QVERIFY(libraries->loaded());
        const QJSValue tr = libraries->member("KyText", "tr");
        const QString text = twoKilobyteText();
        tr.call({ "设置", language }); // the first call's building is measured above
        QBENCHMARK {
            tr.call({ text, language });
        }
    }
};

QTEST_GUILESS_MAIN(BenchKyText)
#include "bench_kytext.moc"
