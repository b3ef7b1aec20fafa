#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <unicode/uloc.h>

#include "tests/support/sourcepath.h"

namespace {

// CLDR's display name of a region in a language, as Debian's ICU has it.
QString icuName(const QString &code, const char *language)
{
    const QByteArray locale = "und_" + code.toLatin1();
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.constData(), language, name, 256, &status);
    if (U_FAILURE(status))
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length);
}

} // namespace

// The country names of the location list are CLDR's, as the system's ICU
// gives them, and cover every country the list may show.
class CountryNamesTest : public QObject
{
    Q_OBJECT

    QJsonObject m_names;

private slots:
    void initTestCase()
    {
        QFile file(sourceFilePath(QStringLiteral("resources/locales/country-names.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_names = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(m_names.size() > 240);
    }

    void everyCodeOfTheListIsNamed()
    {
        const QStringList codes = QStringLiteral(
            "US JP SG HK TW KR TH MY ID PH VN IN CA GB DE FR NL CH SE NO FI IT ES IE PL AT BE DK AU NZ AE TR BR MX "
            "ZA PT CZ HU RO BG GR IS LU HR CY EE LT LV AR CL CO PE CR IL SA EG KE MA EU EZ UN QO XA XB ZZ")
                                      .split(u' ');
        QCOMPARE(codes.size(), 65);
        for (const QString &code : codes) {
            const QJsonObject names = m_names.value(code).toObject();
            QVERIFY2(!names.value("en").toString().isEmpty() && !names.value("zh").toString().isEmpty(),
                     qPrintable(code));
        }
    }

    void namesAreIcusOwn()
    {
        for (auto it = m_names.begin(); it != m_names.end(); ++it) {
            const QJsonObject names = it.value().toObject();
            QCOMPARE(names.value("en").toString(), icuName(it.key(), "en"));
            QCOMPARE(names.value("zh").toString(), icuName(it.key(), "zh"));
        }
        QCOMPARE(m_names.value("DE").toObject().value("zh").toString(), QStringLiteral("德国"));
        QCOMPARE(m_names.value("US").toObject().value("en").toString(), QStringLiteral("United States"));
    }
};

QTEST_GUILESS_MAIN(CountryNamesTest)
#include "tst_countrynames.moc"
