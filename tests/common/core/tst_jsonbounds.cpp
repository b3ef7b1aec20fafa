/*
 * Tests the limits on JSON input at two stages: the nesting depth counted on the raw text, before
 * parsing, and the depth and indented size estimated on a parsed value. Both stages accept 64
 * levels and refuse 65. The helpers build nested input and turn text into the value the second
 * stage takes.
 */
#include "common/core/jsonbounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace corvel;

namespace {

// A depth of 3 gives "[[[]]]", and 0 gives an empty text.
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QJsonValue parsed(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

class TestJsonBounds : public QObject
{
    Q_OBJECT

private slots:
    void textDepth_data();
    void textDepth();
    void depthCountingStopsAtTheLimit();
    void valueBounds_data();
    void valueBounds();
    void sizeIsCloseToTheIndentedForm_data();
    void sizeIsCloseToTheIndentedForm();
};

void TestJsonBounds::textDepth_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("depth");

    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("scalar") << QByteArray("42") << 0;
    QTest::newRow("flat object") << QByteArray(R"({"a":1,"b":"x"})") << 1;
    // The depth is the deepest point and not the number of brackets: the outer array is 1, the
    // object in it 2 and the array under "a" 3.
    QTest::newRow("siblings do not add up") << QByteArray(R"([[1],[2],{"a":[3]}])") << 3;
    QTest::newRow("brackets inside texts do not count") << QByteArray(R"({"a":"[[[{{{"})") << 1;
    // The escaped quote does not end the text, so its three brackets are skipped; the object and
    // the array under "b" make 2.
    QTest::newRow("escaped quote keeps the text open") << QByteArray(R"({"a":"\"[[[","b":[1]})") << 2;
    // The two backslashes are one escaped backslash, so the next quote does end the text and the
    // arrays after it count: 1 for the object and 2 for the arrays.
    QTest::newRow("escaped backslash ends before the quote") << QByteArray(R"({"a":"\\","b":[[1]]})") << 3;
    // Closing brackets never take the count below zero. If they did, the "[" at the end would
    // start from a negative depth and go unnoticed.
    QTest::newRow("unbalanced closing brackets") << QByteArray("]]]}[") << 1;
    QTest::newRow("64 deep") << nestedArrays(64) << 64;
    QTest::newRow("65 deep") << nestedArrays(65) << 65;
}

void TestJsonBounds::textDepth()
{
    QFETCH(QByteArray, text);
    QFETCH(int, depth);
    // The limit of 1000 lies above the deepest row, so the exact depth comes back; the next check
    // uses the default limit.
    QCOMPARE(jsonTextNestingDepth(text, 1000), depth);
    QCOMPARE(jsonTextNestsTooDeep(text), depth > jsonbounds::maxNestingDepth);
}

void TestJsonBounds::depthCountingStopsAtTheLimit()
{
    // Counting ends at the first level past the limit, so the result is at most the limit plus
    // one: 10 levels with a limit of 3 give 4.
    QCOMPARE(jsonTextNestingDepth(nestedArrays(100000)), jsonbounds::maxNestingDepth + 1);
    QCOMPARE(jsonTextNestingDepth(nestedArrays(10), 3), 4);
}

void TestJsonBounds::valueBounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<bool>("within");

    QTest::newRow("64 deep") << nestedArrays(64) << qsizetype(1 << 20) << true;
    QTest::newRow("65 deep") << nestedArrays(65) << qsizetype(1 << 20) << false;
    QTest::newRow("object levels count as well")
        << QByteArray(R"({"a":)").repeated(65) + QByteArray("1") + QByteArray("}").repeated(65) << qsizetype(1 << 20)
        << false;
    // Shallow, but four spaces per level on each of its lines.
    QByteArray wide = QByteArray(60, '[');
    // The text has only about 40 KB, but indented each of the 20001 numbers stands on a line of
    // its own behind 240 blanks. That makes about 4.9 million bytes, which is over the limit of 1
    // MiB and under that of 16 MiB.
    for (int i = 0; i < 20000; ++i)
        wide += "0,";
    wide += "0" + QByteArray(60, ']');
    QTest::newRow("wide member deep down, small limit") << wide << qsizetype(1 << 20) << false;
    QTest::newRow("wide member deep down, large limit") << wide << qsizetype(16 << 20) << true;
}

void TestJsonBounds::valueBounds()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, maxBytes);
    QFETCH(bool, within);
    const QJsonValue value = parsed(text);
    QVERIFY(!value.isUndefined());
    QCOMPARE(jsonValueWithinBounds(value, maxBytes), within);
}

void TestJsonBounds::sizeIsCloseToTheIndentedForm_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("record") << QByteArray(R"({"hostName":"203.0.113.9","containers":[{"container":"corvel-xray",)"
                                          R"("xray":{"port":"443","last_config":"{}"}}],"dns1":"1.1.1.1"})");
    QTest::newRow("nested arrays") << nestedArrays(40);
    QTest::newRow("numbers and flags") << QByteArray(R"([1,2,3,true,false,null,[4,5,{"a":6}]])");
}

// The estimate never passes the real size, and stays near it.
void TestJsonBounds::sizeIsCloseToTheIndentedForm()
{
    QFETCH(QByteArray, text);
    const QJsonValue value = parsed(text);
    const qsizetype indented = (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
                                   .toJson(QJsonDocument::Indented)
                                   .size();
    // The two checks close the estimate in from both sides. With an indented form of 400 bytes a
    // limit of 400 must be enough and a limit of 300 must not.
    QVERIFY(jsonValueWithinBounds(value, indented));
    QVERIFY(!jsonValueWithinBounds(value, indented * 3 / 4));
}

QTEST_APPLESS_MAIN(TestJsonBounds)
#include "tst_jsonbounds.moc"
