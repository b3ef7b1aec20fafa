#include "client/config/configurators/clientcertrequest.h"
#include "support/testpki.h"
#include "tests/support/process/testprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString openssl(const QStringList &arguments, const QString &input = QString())
{
    ky::test::TestProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The request and key are checked by OpenSSL's own tools and signed by a real
// easy-rsa CA, as the server does it.
class TestClientCertRequest : public QObject
{
    Q_OBJECT

private slots:
    void requestIsSelfConsistentRsa2048()
    {
        const auto made = corvel::ClientCertRequest::create(u"AbCdEfGh0123456789AbCdEfGh012345"_qs);
        QVERIFY(made.privateKey.startsWith(u"-----BEGIN PRIVATE KEY-----\n"_qs));
        QVERIFY(made.request.startsWith(u"-----BEGIN CERTIFICATE REQUEST-----\n"_qs));

        const QString text = openssl({u"req"_qs, u"-noout"_qs, u"-verify"_qs, u"-text"_qs}, made.request);
        QVERIFY2(text.contains(u"Public-Key: (2048 bit)"_qs), qPrintable(text));
        QVERIFY(text.contains(u"Exponent: 65537"_qs));
        QVERIFY(text.contains(u"sha256WithRSAEncryption"_qs));
        QVERIFY(text.contains(u"CN = AbCdEfGh0123456789AbCdEfGh012345"_qs));

        const QString keyText = openssl({u"pkey"_qs, u"-noout"_qs, u"-text"_qs}, made.privateKey);
        QVERIFY2(keyText.contains(u"Private-Key: (2048 bit"_qs), qPrintable(keyText));
        QCOMPARE(openssl({u"pkey"_qs, u"-pubout"_qs}, made.privateKey), openssl({u"req"_qs, u"-noout"_qs, u"-pubkey"_qs}, made.request));
    }

    void everyRequestHasItsOwnKey()
    {
        QVERIFY(corvel::ClientCertRequest::create(u"a"_qs).privateKey
                != corvel::ClientCertRequest::create(u"a"_qs).privateKey);
    }

    void easyRsaSignsTheRequest()
    {
        TestPki pki;
        QString error;
        QVERIFY2(pki.create(&error), qPrintable(error));
        const auto made = corvel::ClientCertRequest::create(u"Client0123"_qs);
        const QString issued = pki.signClientRequest(made.request, u"Client0123"_qs, &error);
        QVERIFY2(!issued.isEmpty(), qPrintable(error));

        QTemporaryDir dir;
        QFile ca(dir.filePath(u"ca.crt"_qs));
        QVERIFY(ca.open(QIODevice::WriteOnly) && ca.write(pki.caCert().toUtf8()) > 0);
        ca.close();
        QCOMPARE(openssl({u"verify"_qs, u"-CAfile"_qs, ca.fileName()}, issued), u"stdin: OK\n"_qs);
        QCOMPARE(openssl({u"x509"_qs, u"-noout"_qs, u"-pubkey"_qs}, issued), openssl({u"pkey"_qs, u"-pubout"_qs}, made.privateKey));
    }
};

QTEST_GUILESS_MAIN(TestClientCertRequest)
#include "tst_clientcertrequest.moc"
