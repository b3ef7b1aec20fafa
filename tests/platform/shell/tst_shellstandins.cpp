/*
 * Checks closeRequestEndsClient() against pairs of a requested window and the active window: the
 * client is to end unless the two are the same window.
 */
#include <QTest>

#include "platform/shell/closerequest.h"

using namespace corvel::platform;

class TestShellStandIns : public QObject
{
    Q_OBJECT

private slots:
    void closeRequests_data()
    {
        QTest::addColumn<quintptr>("window");
        QTest::addColumn<quintptr>("activeWindow");
        QTest::addColumn<bool>("endsClient");

        QTest::newRow("the active window") << quintptr(7) << quintptr(7) << false;
        QTest::newRow("another window") << quintptr(8) << quintptr(7) << true;
        // No active window is 0, which 8 does not match, so the client ends.
        QTest::newRow("no window active") << quintptr(8) << quintptr(0) << true;
        // Window 0 addresses the whole process and ends it even while window 7 is active.
        QTest::newRow("the whole process") << quintptr(0) << quintptr(7) << true;
    }

    void closeRequests()
    {
        QFETCH(quintptr, window);
        QFETCH(quintptr, activeWindow);
        QFETCH(bool, endsClient);
        QCOMPARE(closeRequestEndsClient({ window, activeWindow }), endsClient);
    }
};

QTEST_GUILESS_MAIN(TestShellStandIns)
#include "tst_shellstandins.moc"
