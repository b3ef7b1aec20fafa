/*
 * Checks the pixels of the region that roundedWindowRegion builds for a window size and a corner
 * radius. shape() takes its cases from shape_data() and examines the region row by row: bounds,
 * symmetry, full-width middle rows and corners that don't narrow. emptySizes() covers sizes
 * without area, which must give an empty region. The tests share no state, so their order doesn't
 * matter.
 */
#include <QTest>

#include "client/ui/windowregion.h"

using corvel::roundedWindowRegion;

class TestWindowRegion : public QObject
{
    Q_OBJECT

private:
    // The region's pixels of one row.
    static int rowWidth(const QRegion &region, int y, int width)
    {
        int count = 0;
        for (int x = 0; x < width; ++x)
            count += region.contains(QPoint(x, y)) ? 1 : 0;
        return count;
    }

private slots:
    void shape_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        // The radius expected after clamping to between 0 and half the shorter side, rounded down:
        // 3 x 3 gives 1, and 1 x 1 gives 0.
        QTest::addColumn<int>("usedRadius");
        QTest::addColumn<int>("firstRowWidth");

        // 342 of the 380 pixels remain in the first row, so each corner takes 19 from it.
        QTest::newRow("window") << QSize(380, 640) << 24 << 24 << 342;
        QTest::newRow("radius 0 is the rectangle") << QSize(100, 50) << 0 << 0 << 100;
        QTest::newRow("negative radius is the rectangle") << QSize(100, 50) << -5 << 0 << 100;
        QTest::newRow("radius clamped to half the height") << QSize(200, 20) << 24 << 10 << 188;
        QTest::newRow("radius clamped to half the width") << QSize(30, 200) << 24 << 15 << 8;
        QTest::newRow("window under 48 pixels") << QSize(40, 40) << 24 << 20 << 10;
        QTest::newRow("three pixels") << QSize(3, 3) << 24 << 1 << 3;
        QTest::newRow("one pixel") << QSize(1, 1) << 24 << 0 << 1;
    }

    void shape()
    {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        QFETCH(int, usedRadius);
        QFETCH(int, firstRowWidth);

        const QRegion region = roundedWindowRegion(size, radius);
        QCOMPARE(region.boundingRect(), QRect(QPoint(0, 0), size));
        QCOMPARE(rowWidth(region, 0, size.width()), firstRowWidth);

        for (int y = 0; y < size.height(); ++y) {
            const int width = rowWidth(region, y, size.width());
            // Top and bottom rows mirror each other, and every row is centred
            // and without holes.
            QCOMPARE(width, rowWidth(region, size.height() - 1 - y, size.width()));
            // For 380 and 342 the inset is 19, and 19 * 2 + 342 is 380 again. An odd difference
            // would lose a pixel in the division and fail the next comparison.
            const int inset = (size.width() - width) / 2;
            QCOMPARE(inset * 2 + width, size.width());
            QVERIFY(region.contains(QPoint(inset, y)));
            QVERIFY(region.contains(QPoint(inset + width - 1, y)));
            // Rows between the corner arcs; with 200 x 20 and radius 10 there are none.
            if (y >= usedRadius && y < size.height() - usedRadius)
                QCOMPARE(width, size.width());
        }
        // The corners widen towards the middle, never narrow.
        for (int y = 1; y < usedRadius; ++y)
            QVERIFY(rowWidth(region, y, size.width()) >= rowWidth(region, y - 1, size.width()));
    }

    void emptySizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("0 x h") << QSize(0, 100);
        QTest::newRow("w x 0") << QSize(100, 0);
        QTest::newRow("negative") << QSize(-10, 100);
    }

    void emptySizes()
    {
        QFETCH(QSize, size);
        QVERIFY(roundedWindowRegion(size, 24).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestWindowRegion)
#include "tst_windowregion.moc"
