#include <QTest>

#include <QJSValueIterator>
#include <QLocale>
#include <QRegularExpression>

#include "sametexts.h"
#include "textinventory.h"
#include "textlibraries.h"

namespace {

// The languages the window offers, with "follow system" resolving to one of
// them. Simplified Chinese is the source language.
const QStringList offeredLanguages = { "zh-Hant", "en", "ar", "de", "es", "fa", "fr", "hi", "id",
                                       "ja",      "ko", "pt", "ru", "th", "tr", "vi" };

// Languages whose translation is still being written: each is listed here
// with what it lacks shown by the test, so the gap stays visible. Remove a
// language as soon as it is whole (the test then insists it stays whole).
const QStringList incompleteLanguages = {};

} // namespace

// Every text the window can show has a translation in every language it
// offers: the surface's sources, the libraries' rows and the fixed and keyed
// tables. A missing one is named with its language.
class TestKyTextCompleteness : public QObject
{
    Q_OBJECT

    std::unique_ptr<TextLibraries> m_product;
    std::unique_ptr<TextInventory> m_inventory;

    QString shown(const QString &function, const QString &text, const QString &language) const
    {
        return m_product->call(function, { text, language }).toString();
    }

    // A translation writes its numbers in the language's digits, as CLDR
    // has them (Arabic-Indic in Arabic, extended Arabic-Indic in Persian);
    // only the names that read the same everywhere keep theirs (IKEv2), and
    // the place holders of the values put in later.
    static bool foreignDigits(const QString &text, const QString &language)
    {
        static const QRegularExpression placeHolder(QStringLiteral("%\\d"));
        const char16_t zero = QLocale(language).zeroDigit().at(0).unicode();
        QString rest = text;
        rest.remove(placeHolder);
        for (const QString &name : sametexts::everywhere())
            rest.remove(name);
        for (const QChar c : std::as_const(rest)) {
            if (c.isDigit() && c.unicode() - c.digitValue() != zero)
                return true;
        }
        return false;
    }

    // The problems of one language over the whole inventory.
    QStringList problems(const QString &language) const
    {
        QStringList found;
        const bool chinese = language == QLatin1String("zh-Hant");
        for (const QString &source : m_inventory->chinese) {
            if (chinese || sametexts::languageNames().contains(source))
                continue;
            const QString text = shown("KyText.tr", source, language);
            const QString english = shown("KyText.tr", source, QStringLiteral("en"));
            // Japanese writes with Han characters of its own: there a text
            // is untranslated when it is still the source.
            const bool untranslated = language == QLatin1String("ja")
                                          ? text == source && !sametexts::japaneseAsSource().contains(source)
                                          : TextInventory::hasHan(text);
            if (untranslated)
                found << QStringLiteral("untranslated source %1 (%2)").arg(source, m_inventory->origin.value(source));
            else if (language != QLatin1String("en") && text == english && !sametexts::allowed(english, language))
                found << QStringLiteral("English only: \"%1\" (source %2)").arg(english, source);
            else if (foreignDigits(text, language))
                found << QStringLiteral("digits not of %1: \"%2\" (source %3)").arg(language, text, source);
        }
        for (const QString &english : m_inventory->english) {
            if (chinese || language == QLatin1String("en"))
                continue;
            const QString text = shown("KyLocales.translate", english, language);
            if (text == english && !sametexts::allowed(english, language))
                found << QStringLiteral("English only: \"%1\" (%2)").arg(english, m_inventory->origin.value(english));
            else if (foreignDigits(text, language))
                found << QStringLiteral("digits not of %1: \"%2\" (%3)").arg(language, text, english);
        }
        for (auto row = m_inventory->languageRows.cbegin(); row != m_inventory->languageRows.cend(); ++row) {
            if (!row.value().hasOwnProperty(language))
                found << QStringLiteral("no %1 row in %2").arg(language, row.key());
        }
        found << tableProblems(language);
        found.sort();
        return found;
    }

    // The fixed and keyed tables: a row for the language in each.
    QStringList tableProblems(const QString &language) const
    {
        QStringList found;
        const QJSValue fixed = m_product->member(QStringLiteral("Data"), QStringLiteral("fixed"));
        const QJSValue keyed = m_product->member(QStringLiteral("Data"), QStringLiteral("keyed"));
        // City names are names: many languages write them as English does.
        auto checkRow = [&](const QString &name, const QJSValue &row, bool names = false) {
            if (language == QLatin1String("en") && row.hasOwnProperty(QStringLiteral("en")))
                return;
            if (!row.hasOwnProperty(language)) {
                // The English key of a row keyed by its English text.
                found << QStringLiteral("no %1 row in %2").arg(language, name);
                return;
            }
            const QString english = row.property(QStringLiteral("en")).toString();
            const QString translated = row.property(language).toString();
            if (!names && language != QLatin1String("en") && !english.isEmpty() && translated == english
                && !sametexts::allowed(english, language))
                found << QStringLiteral("English only in %1: \"%2\"").arg(name, english);
            else if (foreignDigits(translated, language))
                found << QStringLiteral("digits not of %1 in %2: \"%3\"").arg(language, name, translated);
        };
        for (const char *table : { "noUsableRoute", "udpUnavailable", "publicLabels", "windowsStatus",
                                   "productFeatures", "statusTexts", "cities" }) {
            QJSValueIterator it(fixed.property(QLatin1String(table)));
            while (it.hasNext()) {
                it.next();
                QJSValue row = it.value();
                // Rows keyed by their English text hold no "en" form.
                if (!row.hasOwnProperty(QStringLiteral("en")) && language == QLatin1String("en"))
                    continue;
                checkRow(QLatin1String(table) + u'.' + it.name(), row, qstrcmp(table, "cities") == 0);
            }
        }
        for (const char *single : { "homeVipCallToAction", "smartConnectionDetailNote", "networkRouteError805" })
            checkRow(QLatin1String(single), fixed.property(QLatin1String(single)));
        for (const char *perLanguage : { "timeUnits", "vipPlan" }) {
            if (!fixed.property(QLatin1String(perLanguage)).hasOwnProperty(language))
                found << QStringLiteral("no %1 row in %2").arg(language, QLatin1String(perLanguage));
        }
        // The diagnostics report's labels.
        const QJSValue diagnostics = m_product->member(QStringLiteral("Data"), QStringLiteral("diagnostics"));
        if (!diagnostics.hasOwnProperty(language))
            found << QStringLiteral("no %1 labels in diagnostics").arg(language);
        QJSValueIterator tables(keyed);
        while (tables.hasNext()) {
            tables.next();
            QJSValueIterator rows(tables.value());
            while (rows.hasNext()) {
                rows.next();
                checkRow(tables.name() + u'.' + rows.name(), rows.value());
            }
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_product = TextLibraries::product();
        QVERIFY2(m_product->loaded(), qPrintable(m_product->errors()));
        QString error;
        m_inventory = TextInventory::gather(*m_product, &error);
        QVERIFY2(m_inventory, qPrintable(error));
        // The inventory is read from the sources, not from a list kept by
        // hand: it must find the texts the window is known to show.
        QVERIFY(m_inventory->chinese.contains(QStringLiteral("忘记密码？")));
        QVERIFY(m_inventory->chinese.contains(QStringLiteral("获取验证码")));
        QVERIFY(m_inventory->english.contains(QStringLiteral("Disconnect and exit?")));
        QVERIFY(m_inventory->chinese.size() > 200);
    }

    void everyTextInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : offeredLanguages)
            QTest::newRow(qPrintable(language)) << language;
    }

    void everyTextInEveryLanguage()
    {
        QFETCH(QString, language);
        const QStringList found = problems(language);
        if (qEnvironmentVariableIsSet("KY_TEXT_GAPS_OUT")) {
            QFile out(qEnvironmentVariable("KY_TEXT_GAPS_OUT") + u'/' + language + QStringLiteral(".txt"));
            if (out.open(QIODevice::WriteOnly))
                out.write(found.join(u'\n').toUtf8());
        }
        if (incompleteLanguages.contains(language))
            QEXPECT_FAIL("", qPrintable(QStringLiteral("%1 is still being translated").arg(language)), Abort);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1: %2 texts missing, first: %3")
                                                 .arg(language)
                                                 .arg(found.size())
                                                 .arg(found.mid(0, 15).join(QStringLiteral("; ")))));
    }

    // The English texts the window keeps as they are and shows through kyTr
    // read in Chinese too: each has its Chinese source in the bridge.
    void englishTextsInChinese_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant");
    }

    void englishTextsInChinese()
    {
        QFETCH(QString, language);
        QStringList found;
        for (const QString &english : m_inventory->englishThroughTr) {
            const QString text = shown("KyText.tr", english, language);
            if (!TextInventory::hasHan(text) && !sametexts::allowed(english, language))
                found << QStringLiteral("\"%1\" (%2)").arg(english, m_inventory->origin.value(english));
        }
        found.sort();
        QVERIFY(m_inventory->englishThroughTr.contains(QStringLiteral("Delete account")));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1: %2 English texts without a Chinese source: %3")
                                                 .arg(language)
                                                 .arg(found.size())
                                                 .arg(found.mid(0, 15).join(QStringLiteral("; ")))));
    }
};

QTEST_GUILESS_MAIN(TestKyTextCompleteness)
#include "tst_kytextcompleteness.moc"
