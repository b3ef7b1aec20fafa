/*
 * Checks the two JSON name tables in the source tree against the names the cldr helpers return.
 * The tables are read once, before the tests, and shared as members; each test then looks up a
 * country code or an English city name and compares the entry language by language. Iterating the
 * table proves that what is there is right, while a fixed list of codes proves that nothing needed
 * is absent. A few literal names back both up, independent of the helpers.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "tests/support/cldr/cldrnames.h"
#include "tests/support/sourcepath.h"

namespace {

QJsonObject readTable(const QString &name)
{
    // A file that can't be opened and one that doesn't parse both come back as an empty object, so
    // callers must check the size to notice either.
    QFile file(sourceFilePath(QStringLiteral("resources/locales/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The place names of the location list are CLDR's, as the system's ICU
// gives them, in every language the window offers, and cover every country
// the list may show.
class CountryNamesTest : public QObject
{
    Q_OBJECT

    QJsonObject m_names;
    // Keyed by the English city name, then by language code; m_names has the same shape with
    // country codes as outer keys.
    QJsonObject m_cities;

private slots:
    void initTestCase()
    {
        m_names = readTable(QStringLiteral("country-names.json"));
        // A failure here stops the whole run, so the loop over m_names in namesAreIcusOwn can't
        // pass just because the table is empty.
        QVERIFY(m_names.size() > 240);
        m_cities = readTable(QStringLiteral("city-names.json"));
        QVERIFY(!m_cities.isEmpty());
    }

    void everyCodeOfTheListIsNamed()
    {
        const QStringList codes = QStringLiteral(
            "US JP SG HK TW KR TH MY ID PH VN IN CA GB DE FR NL CH SE NO FI IT ES IE PL AT BE DK AU NZ AE TR BR MX "
            "ZA PT CZ HU RO BG GR IS LU HR CY EE LT LV AR CL CO PE CR IL SA EG KE MA EU EZ UN QO XA XB ZZ")
                                      .split(u' ');
        // The list is two literals joined by the compiler: without the space after MX they would
        // give "MXZA" and 64 codes.
        QCOMPARE(codes.size(), 65);
        for (const QString &code : codes) {
            const QJsonObject names = m_names.value(code).toObject();
            for (const auto &language : cldr::windowLanguages())
                QVERIFY2(!names.value(language.first).toString().isEmpty(), qPrintable(code + u' ' + language.first));
        }
    }

    void namesAreIcusOwn()
    {
        for (auto it = m_names.begin(); it != m_names.end(); ++it) {
            const QJsonObject names = it.value().toObject();
            for (const auto &language : cldr::windowLanguages())
                QCOMPARE(names.value(language.first).toString(), cldr::regionName(it.key(), language.first));
        }
        QCOMPARE(m_names.value("DE").toObject().value("zh").toString(), QStringLiteral("德国"));
        QCOMPARE(m_names.value("SG").toObject().value("ar").toString(), QStringLiteral("سنغافورة"));
        QCOMPARE(m_names.value("US").toObject().value("en").toString(), QStringLiteral("United States"));
    }

    // A city is named as CLDR names its time zone's city, or as the region
    // it stands for; in English by the name the backend sends.
    void citiesAreIcusOwn_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("region");
        QTest::newRow("New York") << "New York" << "America/New_York" << "";
        QTest::newRow("Tokyo") << "Tokyo" << "Asia/Tokyo" << "";
        QTest::newRow("Singapore") << "Singapore" << "Asia/Singapore" << "";
        QTest::newRow("London") << "London" << "Europe/London" << "";
        QTest::newRow("Hong Kong") << "Hong Kong" << "" << "HK";
        QTest::newRow("Taiwan") << "Taiwan" << "" << "TW";
        QTest::newRow("United Arab Emirates") << "United Arab Emirates" << "" << "AE";
    }

    void citiesAreIcusOwn()
    {
        QFETCH(QString, city);
        QFETCH(QString, zone);
        QFETCH(QString, region);
        const QJsonObject names = m_cities.value(city).toObject();
        // An unknown city yields an empty object, so a missing entry already fails here.
        QCOMPARE(names.value("en").toString(), city);
        for (const auto &language : cldr::windowLanguages()) {
            if (language.first == QLatin1String("en"))
                continue;
            // Each row fills either zone or region: Tokyo is looked up by "Asia/Tokyo", Hong Kong
            // has no zone and goes by region "HK".
            const QString expected = zone.isEmpty() ? cldr::regionName(region, language.first)
                                                    : cldr::cityName(zone, language.first);
            QCOMPARE(names.value(language.first).toString(), expected);
        }
        // The source language's names of the cities the backend names.
        static const QHash<QString, QString> chinese = { { "New York", "纽约" }, { "Tokyo", "东京" },
                                                         { "Singapore", "新加坡" }, { "London", "伦敦" },
                                                         { "Hong Kong", "中国香港特别行政区" },
                                                         { "Taiwan", "台湾" },
                                                         { "United Arab Emirates", "阿拉伯联合酋长国" } };
        // A new row needs an entry in this hash too, as value() returns an empty string for an
        // unknown city.
        QCOMPARE(names.value("zh").toString(), chinese.value(city));
    }
};

QTEST_GUILESS_MAIN(CountryNamesTest)
#include "tst_countrynames.moc"
