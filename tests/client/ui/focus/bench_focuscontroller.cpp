#include <QTest>

#include "focusscene.h"

// One Tab press in a window of 500 focusable items: the chain is collected,
// ordered by screen position and stepped on every press. Goal: well under a
// frame (16 ms).
class BenchFocusController : public QObject
{
    Q_OBJECT

private slots:
    void tabInFiveHundredItems()
    {
        FocusScene focus;
        QVERIFY(focus.load("many.qml"));
        focus.controller->setFocusOnDefaultItem();
        QTest::keyClick(focus.window(), Qt::Key_Tab);
        QCOMPARE(focus.focusedName(), QStringLiteral("box0"));
        QBENCHMARK {
            QTest::keyClick(focus.window(), Qt::Key_Tab);
        }
        QVERIFY(focus.focusedName().startsWith(QStringLiteral("box")));
    }
};

QTEST_MAIN(BenchFocusController)
#include "bench_focuscontroller.moc"
