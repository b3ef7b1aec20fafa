/*
 * Shows exported QR codes in a real Qt Quick window and scans a screenshot of it. Each row pairs a
 * data URI with the text it must decode to: a short link, the largest single image and every frame
 * of a series. The test sizes an Image item from the view box, waits until it is loaded, grabs the
 * window and passes the picture to zbarimg.
 */
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "client/config/qr/qrcodeimage.h"
#include "client/config/qr/qrseries.h"
#include "qrtestsupport.h"

using namespace corvel;

namespace {

// The text a series image should hold for the frame at this byte offset: URL-safe base64 without
// padding.
QByteArray frameText(const QByteArray &data, qsizetype offset)
{
    return qrSeriesFrame(data, offset).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Reads the view box width, which includes any border in the SVG. Without a match the capture is
// empty and the result 0, which the caller rejects.
int modulesAcross(const QString &uri)
{
    static const QRegularExpression viewBox(QStringLiteral("viewBox=\"0 0 (\\d+) "));
    return viewBox.match(test::svgFromDataUri(uri)).captured(1).toInt();
}

} // namespace

// The window shows exported QR codes by handing the data URI to an Image:
// what it draws must scan.
class TestQrDataUriImage : public QObject
{
    Q_OBJECT

private slots:
    void shownImageScans_data();
    void shownImageScans();
};

void TestQrDataUriImage::shownImageScans_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QByteArray>("text");

    const QByteArray link("vless://0b3a@example.org:443#Kestrel%20Yard");
    QTest::newRow("short link") << encodeQrImage(link) << link;

    // The densest single image: a version-40 code.
    const QByteArray largest = test::randomBytes(2953).toBase64().left(2953);
    QTest::newRow("largest single image") << encodeQrImage(largest) << largest;

    // 2650 bytes make four frames, at offsets 0, 850, 1700 and 2550, the last with 100 bytes.
    const QByteArray key = test::randomBytes(3 * 850 + 100);
    const QStringList series = encodeQrSeries(key);
    for (int i = 0; i < series.size(); ++i)
        QTest::addRow("frame %d of a series", i) << series.at(i) << frameText(key, qsizetype(i) * 850);
}

void TestQrDataUriImage::shownImageScans()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, text);
    QVERIFY(!uri.isEmpty());

    // Three pixels a module, inside a white margin of four modules.
    const int modules = modulesAcross(uri);
    QVERIFY(modules > 0);
    const int side = modules * 3;
    // The QML below repeats this margin as the literals 12 and 24, so they must change together.
    const int margin = 4 * 3;

    QQuickView view;
    // The context properties are set before the source is loaded, because the bindings read them
    // at that point.
    view.rootContext()->setContextProperty(QStringLiteral("qrSource"), uri);
    view.rootContext()->setContextProperty(QStringLiteral("qrSide"), side);
    view.setSource(QUrl(QStringLiteral("data:text/plain,"
                                       "import QtQuick\n"
                                       "Rectangle { width: qrSide + 24; height: qrSide + 24; color: \"white\"\n"
                                       "  Image { objectName: \"qr\"; x: 12; y: 12; width: qrSide; height: qrSide;"
                                       " source: qrSource; sourceSize.width: qrSide; sourceSize.height: qrSide;"
                                       " smooth: false }\n"
                                       "}\n")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *image = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("qr"));
    QVERIFY(image);
    // The image may become ready only after the window is shown, so this polls instead of checking
    // once.
    QTRY_COMPARE(image->property("status").toInt(), 1 /* Image.Ready */);
    QVERIFY(image->property("implicitWidth").toReal() > 0);
    QVERIFY(image->property("implicitHeight").toReal() > 0);

    const QImage shot = view.grabWindow();
    // The grab is in device pixels, so this equality expects a scale factor of 1. For 29 modules
    // the side is 87 and the window 111.
    QCOMPARE(shot.size(), QSize(side + 2 * margin, side + 2 * margin));
    QString error;
    QCOMPARE(test::decodeQrPicture(shot, &error), QString::fromLatin1(text));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QTEST_MAIN(TestQrDataUriImage)
#include "tst_qrdatauriimage.moc"
