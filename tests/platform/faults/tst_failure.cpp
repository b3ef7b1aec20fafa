/*
 * Builds failures from a system call's error number or from a peer's refusal, and checks the
 * one-line texts they print and how a result or a status carries them. The data rows feed one
 * function that picks the factory by kind and compares the full text with the public one. Two
 * further functions check the wrappers: a result converts from a value or from a failure, while a
 * status without a failure counts as done.
 */
#include <QTest>

#include <cerrno>
#include <memory>

#include "platform/faults/result.h"

using corvel::platform::Failure;
using corvel::platform::Result;
using corvel::platform::Status;

// A failed call prints as one line that names the call and what went wrong;
// the form without a peer's words is the one the console may show.
class TestFailure : public QObject
{
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<int>("kind"); // 0: system call, 1: peer
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<QString>("peerText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("publicText");
        QTest::newRow("errno") << 0 << "RTM_NEWROUTE" << ENODEV << ""
                               << "RTM_NEWROUTE failed with ENODEV: No such device"
                               << "RTM_NEWROUTE failed with ENODEV: No such device";
        // An error number of 0 would read as success, so the factory puts EIO in its place and the
        // text names that instead.
        QTest::newRow("no errno is still a failure") << 0 << "write" << 0 << ""
                                                     << "write failed with EIO: Input/output error"
                                                     << "write failed with EIO: Input/output error";
        // No errno name exists for 4095, so the number itself is printed, followed by the C
        // library's wording for unknown numbers.
        QTest::newRow("a number without a name") << 0 << "kill" << 4095 << ""
                                                 << "kill failed with errno 4095: Unknown error 4095"
                                                 << "kill failed with errno 4095: Unknown error 4095";
        // The peer's words appear after the colon in the full text and are dropped from the public
        // one, which ends at "refused".
        QTest::newRow("peer's words") << 1 << "VICI load-conn" << 0 << "unknown connection 'home'"
                                      << "VICI load-conn refused: unknown connection 'home'"
                                      << "VICI load-conn refused";
        QTest::newRow("peer without words") << 1 << "VICI initiate" << 0 << "" << "VICI initiate refused"
                                            << "VICI initiate refused";
    }
    void lines()
    {
        QFETCH(int, kind);
        QFETCH(QString, call);
        QFETCH(int, errorNumber);
        QFETCH(QString, peerText);
        const Failure failure = kind == 0 ? Failure::system(call.toStdString(), errorNumber)
                                          : Failure::refused(call.toStdString(), peerText.toStdString());
        QCOMPARE(QString::fromStdString(failure.call()), call);
        QCOMPARE(QString::fromStdString(failure.peerText()), peerText);
        QTEST(QString::fromStdString(failure.text()), "text");
        QTEST(QString::fromStdString(failure.publicText()), "publicText");
        // A non-zero error number is what tells a system failure from a refusal. The "write" row
        // passes 0 and still has to satisfy this, which it does through EIO.
        QCOMPARE(failure.errorNumber() != 0, kind == 0);
    }

    void resultHoldsTheValueOrTheFailure()
    {
        const Result<int> value = 7;
        QVERIFY(value.ok());
        QCOMPARE(*value, 7);
        const Result<int> failed = Failure::system("read", EAGAIN);
        QVERIFY(!failed);
        QVERIFY(failed.failure().is(EAGAIN));

        // A value that can only move, as a link or a descriptor's owner.
        Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
        // The value has to be taken from an rvalue, since a unique_ptr cannot be copied out of the
        // result.
        const std::unique_ptr<int> taken = std::move(owned).value();
        QCOMPARE(*taken, 3);
    }

    void statusIsDoneOrTheFailure()
    {
        // A default-constructed status is success; a failure has to be put in explicitly.
        const Status done;
        QVERIFY(done.ok());
        const Status failed = Failure::refused("nft_run_cmd_from_buffer", "Error: no such table");
        QVERIFY(!failed);
        QCOMPARE(failed.failure().errorNumber(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFailure)
#include "tst_failure.moc"
