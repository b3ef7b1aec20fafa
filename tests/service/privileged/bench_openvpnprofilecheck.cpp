#include <QTest>

#include "openvpnprofiletext.h"
#include "service/privileged/openvpnprofilecheck.h"

// The check runs on the service's main thread, which serves no other call
// meanwhile: a profile at the size limit must take no more than 2 ms.
class BenchOpenVpnProfileCheck : public QObject
{
    Q_OBJECT

private slots:
    void profileAtSizeLimit();
};

void BenchOpenVpnProfileCheck::profileAtSizeLimit()
{
    // Long PEM bodies in 64-character lines, as real certificates are written.
    const QString line(64, QLatin1Char('A'));
    QString body;
    while (body.size() < 30000)
        body += line + QLatin1Char('\n');
    body.chop(1);
    corvel::profiletest::ProfileText text;
    text.ca = corvel::profiletest::pemBlock(QStringLiteral("CERTIFICATE"), body);
    text.cert = corvel::profiletest::pemBlock(QStringLiteral("CERTIFICATE"), body);
    text.key = corvel::profiletest::pemBlock(QStringLiteral("PRIVATE KEY"), body);
    text.lineEnd = QStringLiteral("\r\n");
    QString profile = text.text();
    while (profile.size() < corvel::maxRunnableOpenVpnProfileSize - 70)
        profile += QLatin1Char('#') + line + QLatin1String("\r\n");
    profile += QString(corvel::maxRunnableOpenVpnProfileSize - profile.size() - 1, QLatin1Char(';')) + QLatin1Char('\n');
    QCOMPARE(profile.size(), corvel::maxRunnableOpenVpnProfileSize);

    bool accepted = false;
    QBENCHMARK {
        accepted = corvel::validateOpenVpnConfig(profile);
    }
    QVERIFY(accepted);
}

QTEST_APPLESS_MAIN(BenchOpenVpnProfileCheck)
#include "bench_openvpnprofilecheck.moc"
