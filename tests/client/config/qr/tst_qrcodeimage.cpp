/*
 * Tests the path from text to a QR code, to SVG, to a data URI. Some tests compare the exact
 * output: a stored reference SVG, the view box for several borders and the base64 form. Others
 * draw the image and scan it with zbarimg, which shows that the code is readable and not merely
 * well formed. The limits are covered as well, with bad borders and texts too long for one code.
 */
#include <QFile>
#include <QTest>
#include <QRandomGenerator>

#include <climits>
#include <stdexcept>

#include "client/config/qr/qrcodeimage.h"
#include "qrtestsupport.h"
#include "tests/support/sourcepath.h"

using namespace corvel;

class TestQrCodeImage : public QObject
{
    Q_OBJECT

private slots:
    void svgOfKnownCode();
    void svgBorder_data();
    void svgBorder();
    void invalidBorderThrows_data();
    void invalidBorderThrows();
    void dataUriCarriesUtf8InStandardBase64();
    void imageDecodesToItsText_data();
    void imageDecodesToItsText();
    void textTooLongForOneImage_data();
    void textTooLongForOneImage();
};

void TestQrCodeImage::svgOfKnownCode()
{
    QFile expected(sourceFilePath(QStringLiteral("tests/client/config/qr/data/kestrelyard-border1.svg")));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // The comparison is exact to the character, so a change in how the SVG is written needs a new
    // reference file even if the code still scans.
    const QString svg = qrCodeToSvg(encodeQrCode("KestrelYard"), 1);
    QCOMPARE(svg, QString::fromUtf8(expected.readAll()));

    // The reference image itself is a readable code of the text.
    QString error;
    QCOMPARE(test::decodeQrDataUri(svgToDataUri(svg), &error), QStringLiteral("KestrelYard"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestQrCodeImage::svgBorder_data()
{
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("viewBox");
    QTest::addColumn<QString>("firstModule");

    // A 21-module code; its top-left finder module is always dark.
    QTest::newRow("no border") << 0 << "viewBox=\"0 0 21 21\"" << "<path d=\"M0,0h1v1h-1z ";
    // The border adds to both sides, 21 + 2 * 1 = 23, and moves the first module to (1,1).
    QTest::newRow("border 1") << 1 << "viewBox=\"0 0 23 23\"" << "<path d=\"M1,1h1v1h-1z ";
    QTest::newRow("border 4") << 4 << "viewBox=\"0 0 29 29\"" << "<path d=\"M4,4h1v1h-1z ";
}

void TestQrCodeImage::svgBorder()
{
    QFETCH(int, border);
    QFETCH(QString, viewBox);
    QFETCH(QString, firstModule);

    const qrcodegen::QrCode code = encodeQrCode("A");
    // The expected strings in the rows hold only for the smallest code size, so that is checked
    // first.
    QCOMPARE(code.getSize(), 21);
    const QString svg = qrCodeToSvg(code, border);
    QVERIFY(svg.contains(viewBox));
    QVERIFY(svg.contains(firstModule));
}

void TestQrCodeImage::invalidBorderThrows_data()
{
    QTest::addColumn<int>("border");
    QTest::addColumn<bool>("overflow");

    QTest::newRow("negative") << -1 << false;
    // Twice 2^30 is 2^31, one more than an int can hold.
    QTest::newRow("above 2^30 - 1") << (1 << 30) << true;
    // INT_MAX / 2 is 1073741823. Doubled it still fits, at 2147483646, but adding the 21 modules
    // goes past INT_MAX.
    QTest::newRow("side beyond int") << INT_MAX / 2 << true;
}

void TestQrCodeImage::invalidBorderThrows()
{
    QFETCH(int, border);
    QFETCH(bool, overflow);

    const qrcodegen::QrCode code = encodeQrCode("A");
    // The exception type is a macro argument fixed at compile time, so the row can only choose
    // between two calls.
    if (overflow)
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, qrCodeToSvg(code, border));
    else
        QVERIFY_THROWS_EXCEPTION(std::domain_error, qrCodeToSvg(code, border));
}

void TestQrCodeImage::dataUriCarriesUtf8InStandardBase64()
{
    // "ÿ?" in UTF-8 is C3 BF 3F: standard Base64 "w78/", where the URL-safe
    // alphabet would give "w78_".
    QCOMPARE(svgToDataUri(QStringLiteral("\u00ff?")), QStringLiteral("data:image/svg;base64,w78/"));
    // Seven bytes leave one over after two groups of three, so both padding characters must be
    // kept.
    QCOMPARE(svgToDataUri(QStringLiteral("<svg/>!")), QStringLiteral("data:image/svg;base64,PHN2Zy8+IQ=="));
}

void TestQrCodeImage::imageDecodesToItsText_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("link") << QByteArray("vless://0b3a@example.org:443?security=reality#Kestrel%20Yard");
    // This text ends in a line feed of its own, which must survive when the decoder cuts off the
    // one zbarimg adds.
    QTest::newRow("multi-line config") << QByteArray("[Interface]\nAddress = 10.8.1.2/32\n\n[Peer]\nEndpoint = 127.0.0.1:51820\n");
    // A version-40 code has far more dark modules than one SVG path of Qt's
    // reader may hold.
    QByteArray dense;
    QRandomGenerator generator(40);
    while (dense.size() < 2953)
        dense += char('!' + generator.bounded(94));
    QTest::newRow("version 40") << dense;
}

void TestQrCodeImage::imageDecodesToItsText()
{
    QFETCH(QByteArray, text);

    // Makes a "path truncated" warning fail the test; error correction could otherwise let an
    // incompletely drawn code scan. It has to be set before the image is rendered.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("path truncated")));
    QString error;
    const QString decoded = test::decodeQrDataUri(encodeQrImage(text), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(decoded, QString::fromUtf8(text));
}

void TestQrCodeImage::textTooLongForOneImage_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");

    // 2953 bytes is the most a version-40 code holds at level Low.
    QTest::newRow("largest") << 2953 << true;
    QTest::newRow("one byte more") << 2954 << false;
    QTest::newRow("far too long") << 20000 << false;
}

void TestQrCodeImage::textTooLongForOneImage()
{
    QFETCH(int, length);
    QFETCH(bool, fits);

    // Lower-case x is outside QR's numeric and alphanumeric sets, so each character costs a full
    // byte and the limit is exact.
    const QByteArray text(length, 'x');
    const QString image = encodeQrImage(text);
    // The two functions report excess length differently: encodeQrImage returns an empty string,
    // encodeQrCode throws.
    QCOMPARE(!image.isEmpty(), fits);
    if (!fits)
        QVERIFY_THROWS_EXCEPTION(qrcodegen::data_too_long, encodeQrCode(text));
}

QTEST_MAIN(TestQrCodeImage)
#include "tst_qrcodeimage.moc"
