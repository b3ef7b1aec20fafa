#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "client/config/qr/qrcodeimage.h"
#include "client/config/qr/qrseries.h"

using namespace corvel;

// The window shows exported QR codes by handing the data URI to an Image.
class TestQrDataUriImage : public QObject
{
    Q_OBJECT

private slots:
    void imageShowsDataUri_data();
    void imageShowsDataUri();
};

void TestQrDataUriImage::imageShowsDataUri_data()
{
    QTest::addColumn<QString>("uri");

    QTest::newRow("single image") << encodeQrImage("vless://0b3a@example.org:443#Kestrel%20Yard");
    QTest::newRow("frame of a series") << encodeQrSeries(QByteArray(2000, 'k')).constFirst();
}

void TestQrDataUriImage::imageShowsDataUri()
{
    QFETCH(QString, uri);
    QVERIFY(!uri.isEmpty());

    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("qrSource"), uri);
    view.setSource(QUrl(QStringLiteral("data:text/plain,"
                                       "import QtQuick\n"
                                       "Rectangle { width: 200; height: 200; color: \"red\"\n"
                                       "  Image { objectName: \"qr\"; anchors.fill: parent; source: qrSource;"
                                       " sourceSize.width: 200; sourceSize.height: 200 }\n"
                                       "}\n")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *image = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("qr"));
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 1 /* Image.Ready */);
    QVERIFY(image->property("implicitWidth").toReal() > 0);
    QVERIFY(image->property("implicitHeight").toReal() > 0);

    // The drawn image has both module colours; its white border covers the red background.
    const QImage shot = view.grabWindow();
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::white));
    bool dark = false;
    for (int y = 0; y < shot.height() && !dark; ++y)
        for (int x = 0; x < shot.width() && !dark; ++x)
            dark = shot.pixelColor(x, y) == QColor(Qt::black);
    QVERIFY(dark);
}

QTEST_MAIN(TestQrDataUriImage)
#include "tst_qrdatauriimage.moc"
