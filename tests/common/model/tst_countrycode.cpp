/*
 * Checks corvel::normalizeCountryCode row by row: Qt Test runs the test slot once for each row of
 * its _data partner, which supplies a code, a fallback and the upper-case result expected.
 */
#include <QTest>

#include "common/model/countrycode.h"

using namespace corvel;

// The country a gateway request names: the code given, else the fallback's
// language part.
class TestCountryCode : public QObject
{
    Q_OBJECT

private slots:
    void normalizeCountryCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("code") << "de" << "fr-FR" << "DE";
        QTest::newRow("fallback language part") << "" << "pt-BR" << "PT";
        QTest::newRow("fallback without dash") << "" << "nl" << "NL";
        QTest::newRow("both empty") << "" << "" << "";
        // The language part is the text before the dash, here none, so the result is empty as with
        // no fallback at all.
        QTest::newRow("fallback starting with a dash") << "" << "-x" << "";
    }

    void normalizeCountryCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, fallback);
        QFETCH(QString, normalized);
        QCOMPARE(corvel::normalizeCountryCode(code, fallback), normalized);
    }
};

QTEST_GUILESS_MAIN(TestCountryCode)
#include "tst_countrycode.moc"
