/*
 * Checks the choice of translation in two ways: by installing real compiled files and looking up
 * one probe text, and by asking fileFor to pick from an invented list without touching the disk.
 * An installed translation acts on the whole application, so each case makes its own translator
 * and relies on its destructor to take the translation away again.
 */
#include <QTest>

#include "client/ui/localetranslator.h"
#include "tests/support/buildpath.h"

using namespace corvel;

namespace {
// Returns the source text "Hello" when no installed translation has an entry, so "Hello" stands
// for none installed.
QString probe() { return QCoreApplication::translate("TranslationProbe", "Hello"); }
} // namespace

// Which translation file a language installs, over small files made by
// lrelease from the test's own sources (Belarusian and Russian Russian, and
// Ukrainian).
class TestLocaleTranslator : public QObject
{
    Q_OBJECT

    const QString m_directory = ky::test::buildPath("KY_TEST_TRANSLATIONS_DIR");

private slots:
    void installs_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file"); // empty: none installed
        QTest::addColumn<QString>("text");

        QTest::newRow("its own file") << "ru_RU" << "corvelvpn_ru_RU.qm" << "Privet (RU)";
        // There is no file for ru_KZ, and of the two Russian files BY comes before RU.
        QTest::newRow("first of its language") << "ru_KZ" << "corvelvpn_ru_BY.qm" << "Privet (BY)";
        QTest::newRow("another language") << "uk_UA" << "corvelvpn_uk_UA.qm" << "Pryvit";
        QTest::newRow("English has none") << "en_US" << "" << "Hello";
        QTest::newRow("no file for the language") << "de_DE" << "" << "Hello";
        QTest::newRow("C locale") << "C" << "" << "Hello";
    }

    void installs()
    {
        QFETCH(QString, locale);
        QFETCH(QString, file);
        QFETCH(QString, text);
        LocaleTranslator translator(m_directory);
        // Something installed before is removed first.
        QVERIFY(translator.installFor(QLocale("uk_UA")));

        // For de_DE the file is empty, so this must return false, and the probe must read "Hello",
        // not the "Pryvit" left by uk_UA.
        QCOMPARE(translator.installFor(QLocale(locale)), !file.isEmpty());
        QCOMPARE(QFileInfo(translator.installedFile()).fileName(), file);
        QCOMPARE(probe(), text);
    }

    void destroyingRemovesTheTranslation()
    {
        {
            LocaleTranslator translator(m_directory);
            QVERIFY(translator.installFor(QLocale("ru_RU")));
            QCOMPARE(probe(), QString("Privet (RU)"));
        }
        QCOMPARE(probe(), QString("Hello"));
    }

    void fileChoice_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("chosen");

        const QStringList shipped{":/t/corvelvpn_my_MM.qm", ":/t/corvelvpn_ru_RU.qm", ":/t/corvelvpn_ur_PK.qm"};
        QTest::newRow("own file") << "ru_RU" << shipped << ":/t/corvelvpn_ru_RU.qm";
        QTest::newRow("same language") << "ru_UA" << shipped << ":/t/corvelvpn_ru_RU.qm";
        // Without a match the result is still a path, built from the locale's own name, though no
        // such file is listed.
        QTest::newRow("none fits") << "fr_FR" << shipped << ":/t/corvelvpn_fr_FR.qm";
        // "urk" begins with "ur", so comparing bare prefixes would wrongly pick this file; the
        // code has to match up to the underscore.
        QTest::newRow("a longer code is another language")
            << "ur_PK" << QStringList{":/t/corvelvpn_urk_XX.qm"} << ":/t/corvelvpn_ur_PK.qm";
        QTest::newRow("nothing listed") << "ru_RU" << QStringList() << ":/t/corvelvpn_ru_RU.qm";
    }

    void fileChoice()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        QCOMPARE(LocaleTranslator::fileFor(QLocale(locale), ":/t", listed), chosen);
    }
};

QTEST_GUILESS_MAIN(TestLocaleTranslator)
#include "tst_localetranslator.moc"
