#include <QTest>

#include "service/xray/corelogclassifier.h"

// Every log line of the proxy core is classified on the core's own thread: a
// line at the searched limit that matches no rule must take at most 50 µs.
class BenchCoreLogClassify : public QObject
{
    Q_OBJECT

private slots:
    void lineOfSixteenKibMatchingNoRule()
    {
        // Text that looks like the core's lines, so the searches find many
        // first bytes and have to compare on.
        const QByteArray piece = "transport/internet: a tcp read of the app/dns pieces REALIT connection re ";
        QByteArray line;
        while (line.size() < corvel::kMaxClassifiedLogLineBytes)
            line += piece;
        line.truncate(corvel::kMaxClassifiedLogLineBytes);
        QCOMPARE(QByteArray(corvel::classifyCoreLogLine(line)), QByteArray("core_event"));

        const char *category = nullptr;
        QBENCHMARK {
            category = corvel::classifyCoreLogLine(line);
        }
        QCOMPARE(QByteArray(category), QByteArray("core_event"));
    }
};

QTEST_APPLESS_MAIN(BenchCoreLogClassify)
#include "bench_corelogclassify.moc"
