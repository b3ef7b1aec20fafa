/*
 * Pins the user-visible text of error codes, the number of enumerators and the form a code takes
 * in debug output. The text is built as "ErrorCode: ", the number, a full stop and the message,
 * and a code without a message of its own keeps its number but borrows the one for internal
 * errors.
 */
#include <QTest>

#include "common/core/errorcode.h"

using namespace corvel;

class TestErrorCode : public QObject
{
    Q_OBJECT
private slots:
    void errorString_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << "ErrorCode: 0. No error";
        QTest::newRow("internal") << 101 << "ErrorCode: 101. Internal error";
        QTest::newRow("no text 604") << 604 << "ErrorCode: 604. Internal error";
        QTest::newRow("no text 804") << 804 << "ErrorCode: 804. Internal error";
        QTest::newRow("outside 999") << 999 << "ErrorCode: 999. Internal error";
        QTest::newRow("negative") << -1 << "ErrorCode: -1. Internal error";
        QTest::newRow("api 1100") << 1100 << "ErrorCode: 1100. Error when retrieving configuration from API";
        QTest::newRow("api 1109") << 1109 << "ErrorCode: 1109. Error when retrieving configuration from API";
        QTest::newRow("line break") << 902
                                    << "ErrorCode: 902. VPN Protocols is not installed.\n Please install VPN container at first";
        QTest::newRow("quote") << 903
                               << "ErrorCode: 903. Backup files cannot be imported here. Use 'Restore from backup' instead.";
    }
    void errorString()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        // The namespace is needed: inside the class the plain name would find this slot and not
        // the function under test.
        QCOMPARE(corvel::errorString(ErrorCode(code)), expected);
    }

    void everyValueHasAName()
    {
        const QMetaEnum meta = QMetaEnum::fromType<ErrorCode>();
        // The total changes with each enumerator added or removed, and the two lookups below catch
        // a code whose number has moved.
        QCOMPARE(meta.keyCount(), 93);
        QCOMPARE(meta.valueToKey(305), "SshTimeoutError");
        QCOMPARE(meta.valueToKey(1306), "BillingNetworkError");
    }

    void debugStream()
    {
        QString out;
        {
            // QDebug hands its text to the string at the latest when it is destroyed, so the block
            // has to end before out is read.
            QDebug debug(&out);
            // The caller's spacing and quoting survive the code's own output.
            debug << ErrorCode::SshTimeoutError << QStringLiteral("next");
        }
        // Trimming removes the blank that QDebug puts after an item.
        QCOMPARE(out.trimmed(), QString("ErrorCode::305(\"ErrorCode: 305. Timeout connecting to server\") \"next\""));
    }
};

QTEST_GUILESS_MAIN(TestErrorCode)
#include "tst_errorcode.moc"
