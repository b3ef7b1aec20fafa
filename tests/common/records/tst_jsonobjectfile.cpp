/*
 * Checks writeJsonObjectFile by calling it on temporary folders and reading back from disk what it
 * left there. Each case makes its own folder, so no state passes between them. Besides the written
 * bytes, the cases check that a refused write returns false and leaves the earlier content as it
 * was.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "common/records/jsonobjectfile.h"

using corvel::writeJsonObjectFile;

class TestJsonObjectFile : public QObject
{
    Q_OBJECT

private slots:
    void createsTheFolderAndWritesCompactJson()
    {
        QTemporaryDir dir;
        // None of the three levels exists yet, so the call has to create the whole path.
        const QString folder = dir.filePath(QStringLiteral("a/b/c"));
        QVERIFY(writeJsonObjectFile(folder, QStringLiteral("record.json"), { { "key", "value" }, { "n", 1 } }));
        QFile file(QDir(folder).filePath(QStringLiteral("record.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An exact comparison: no spaces and no final newline. QJsonObject keeps its keys sorted,
        // so "key" comes before "n".
        QCOMPARE(file.readAll(), QByteArray(R"({"key":"value","n":1})"));
    }

    void replacesTheOldRecordWhole()
    {
        QTemporaryDir dir;
        // Much longer than the next record, so writing over it without cutting the file would
        // leave a tail of x behind.
        QVERIFY(writeJsonObjectFile(dir.path(), QStringLiteral("record.json"), { { "long", QString(4096, u'x') } }));
        QVERIFY(writeJsonObjectFile(dir.path(), QStringLiteral("record.json"), { { "short", true } }));
        QFile file(dir.filePath(QStringLiteral("record.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(R"({"short":true})"));
        // The record is the only file, so no temporary or backup file stays beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "record.json" });
    }

    // {"t":"..."} is 8 bytes around the text.
    void aRecordOverItsLimitIsNotWritten_data()
    {
        QTest::addColumn<int>("textLength");
        QTest::addColumn<bool>("written");
        // 2040 + 8 = 2048 bytes, exactly the limit passed below, which is still allowed; 2041
        // gives 2049 and is refused.
        QTest::newRow("at the limit") << 2040 << true;
        QTest::newRow("one byte over") << 2041 << false;
    }
    void aRecordOverItsLimitIsNotWritten()
    {
        QFETCH(int, textLength);
        QFETCH(bool, written);
        QTemporaryDir dir;
        // The old record takes 8 + 3 = 11 bytes, the size expected below when the second write is
        // refused.
        QVERIFY(writeJsonObjectFile(dir.path(), QStringLiteral("r.json"), { { "t", "old" } }, 2048));
        QCOMPARE(writeJsonObjectFile(dir.path(), QStringLiteral("r.json"), { { "t", QString(textLength, u'x') } }, 2048),
                 written);
        QFile file(dir.filePath(QStringLiteral("r.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), written ? 2048 : 11);
    }

    void failsWithoutTouchingWhatExists()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("old");
        blocker.close();
        // The folder would be a file, the file name a folder, or there is no folder.
        QVERIFY(!writeJsonObjectFile(dir.filePath(QStringLiteral("file/log")), QStringLiteral("r.json"), {}));
        // Makes r.json itself a folder, so the next call finds its target name taken.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("taken/r.json"))));
        QVERIFY(!writeJsonObjectFile(dir.filePath(QStringLiteral("taken")), QStringLiteral("r.json"), {}));
        QVERIFY(!writeJsonObjectFile(QString(), QStringLiteral("r.json"), {}));
        // The first refused call had this file in the place of a folder; it must not have been
        // replaced or emptied.
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestJsonObjectFile)
#include "tst_jsonobjectfile.moc"
