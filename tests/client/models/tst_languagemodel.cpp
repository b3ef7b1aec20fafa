/*
 * Compares the language list model with a fixed table of rows, language numbers and names, and
 * checks that LanguageSettings gives the same names. Row and language number are different things:
 * they agree up to row 5 and are one apart after that. The remaining tests cover the number of
 * rows and roles, the language number that is left out, and requests outside the list.
 */
#include <QTest>

#include "client/models/languagemodel.h"
#include "client/models/languagesettings.h"

using namespace corvel;

// The language drawer's list: one row per language of the list, in its
// order, under the language's own name exactly as written.
class TestLanguageModel : public QObject
{
    Q_OBJECT

private slots:
    // The language numbers skip 6, so row 6 holds number 7 and row 10 holds number 11. Code that
    // took the row for the number would pass the first six cases and fail from Urdu on.
    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("language");
        QTest::addColumn<QByteArray>("utf8Name");

        // Byte literals: the names must keep every combining mark and virama.
        QTest::newRow("English") << 0 << 0 << QByteArray("English");
        QTest::newRow("Russian") << 1 << 1 << QByteArray("\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9");
        QTest::newRow("Simplified Chinese") << 2 << 2 << QByteArray("\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87");
        QTest::newRow("Ukrainian") << 3 << 3
                                   << QByteArray("\xd0\xa3\xd0\xba\xd1\x80\xd0\xb0\xd1\x97\xd0\xbd\xd1\x81\xd1\x8c"
                                                 "\xd0\xba\xd0\xb0");
        QTest::newRow("Persian") << 4 << 4 << QByteArray("\xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c");
        QTest::newRow("Arabic") << 5 << 5 << QByteArray("\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9");
        // Number 6 (Burmese) is no language of the list.
        QTest::newRow("Urdu") << 6 << 7
                              << QByteArray("\xd8\xa7\xd9\x8f\xd8\xb1\xd9\x92\xd8\xaf\xd9\x8f\xd9\x88\xd9\x92");
        QTest::newRow("Hindi") << 7 << 8 << QByteArray("\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80");
        QTest::newRow("Spanish") << 8 << 9 << QByteArray("Espa\xc3\xb1ol");
        QTest::newRow("Korean") << 9 << 10 << QByteArray("\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4");
        // The letter a is written as \x61 because it is also a hex digit: directly after \xa7 it
        // would be read as part of that escape.
        QTest::newRow("French") << 10 << 11 << QByteArray("Fran\xc3\xa7\x61is");
    }

    void rows()
    {
        QFETCH(int, row);
        QFETCH(int, language);
        QFETCH(QByteArray, utf8Name);

        LanguageModel model;
        const QModelIndex index = model.index(row);
        // Comparing UTF-8 bytes makes any change of the code points visible, even one that looks
        // the same on screen.
        QCOMPARE(model.data(index, LanguageModel::LanguageNameRole).toString().toUtf8(), utf8Name);
        QCOMPARE(model.data(index, LanguageModel::LanguageIndexRole), QVariant(language));
        QCOMPARE(LanguageSettings::nativeName(language).toUtf8(), utf8Name);
    }

    void shape()
    {
        LanguageModel model;
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(LanguageSettings::languages().size(), 11);
        // The role numbers are fixed here as well as the names, so swapping the two roles fails.
        QCOMPARE(model.roleNames().value(Qt::UserRole + 1), QByteArray("languageName"));
        QCOMPARE(model.roleNames().value(Qt::UserRole + 2), QByteArray("languageIndex"));
        QCOMPARE(model.roleNames().size(), 2);
    }

    // No window text and no translation was ever written in Burmese: it is
    // no value of the list, and Qt's Burmese falls back as any other
    // language outside it.
    void burmeseIsNoLanguageOfTheList()
    {
        LanguageModel model;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Looks for the number and for the script separately, so a Burmese name filed under
            // another number is found too.
            QVERIFY(model.data(model.index(row), LanguageModel::LanguageIndexRole).toInt() != 6);
            QVERIFY(!model.data(model.index(row), LanguageModel::LanguageNameRole).toString().startsWith(QChar(0x1019)));
        }
        // German is the control case: it is outside the list as well and must fall back to English
        // in the same way.
        QCOMPARE(LanguageSettings::fromQtLanguage(QLocale::Burmese), LanguageSettings::English);
        QCOMPARE(LanguageSettings::fromQtLanguage(QLocale::German), LanguageSettings::English);
        QCOMPARE(LanguageSettings::toQtLanguage(6), QLocale::English);
        QCOMPARE(LanguageSettings::nativeName(6), QString());
    }

    // With 11 rows, 11 is the first row past the end, and UserRole + 3 is the first number after
    // the two roles.
    void answersNothingOutsideItsRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::newRow("past the end") << 11 << int(LanguageModel::LanguageNameRole);
        QTest::newRow("negative") << -1 << int(LanguageModel::LanguageIndexRole);
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole);
        QTest::newRow("unknown role") << 0 << int(Qt::UserRole + 3);
    }

    void answersNothingOutsideItsRows()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        LanguageModel model;
        QVERIFY(!model.data(model.index(row), role).isValid());
        // A default constructed index belongs to no row and must get no answer even with a known
        // role.
        QVERIFY(!model.data(QModelIndex(), LanguageModel::LanguageNameRole).isValid());
    }
};

// The model and the settings calls are tested without any view, so no GUI application is started.
QTEST_GUILESS_MAIN(TestLanguageModel)
#include "tst_languagemodel.moc"
