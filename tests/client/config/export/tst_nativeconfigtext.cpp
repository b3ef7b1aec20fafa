/*
 * Feeds each row's text to normalizeNativeConfigText and requires an exact match, which pins that
 * carriage returns go, line feeds stay and one line feed is added.
 */
#include <QTest>

#include "client/config/export/nativeconfigtext.h"

using namespace corvel;

class TestNativeConfigText : public QObject
{
    Q_OBJECT

private slots:
    void lineEndsNormalized_data();
    void lineEndsNormalized();
};

void TestNativeConfigText::lineEndsNormalized_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("CR LF, no final line end") << "client\r\ndev tun\r\nremote h 1194" << "client\ndev tun\nremote h 1194\n";
    // The closing line feed comes on top of the one already there, so this text ends in an empty
    // line.
    QTest::newRow("CR LF with final line end") << "client\r\ndev tun\r\n" << "client\ndev tun\n\n";
    QTest::newRow("LF with final line end gains one more") << "[Interface]\n" << "[Interface]\n\n";
    QTest::newRow("blank lines kept") << "a\n\nb" << "a\n\nb\n";
    // The CR is not turned into a line feed, so a and b join.
    QTest::newRow("lone CR dropped") << "a\rb" << "ab\n";
}

void TestNativeConfigText::lineEndsNormalized()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normalizeNativeConfigText(text), expected);
}

QTEST_MAIN(TestNativeConfigText)
#include "tst_nativeconfigtext.moc"
