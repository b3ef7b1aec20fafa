/*
 * Checks that the characters in the window's texts have glyphs in the fonts resolved for each
 * language. Texts are gathered from the product's translation tables by collect, split into code
 * points in everyTextDrawable, and each code point is put to drawable with the language's face and
 * its substitutes. A second test ties the face table written in the window's QML to FontFallback,
 * so that the glyph check speaks of the faces the window really asks for. The libraries are loaded
 * once in initTestCase and shared by the tests.
 */
#include <QTest>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QJSValueIterator>
#include <QRegularExpression>

#include "client/ui/fontfallback.h"
#include "textlibraries.h"

using namespace corvel;

namespace {

const QStringList offeredLanguages = { "zh", "zh-Hant", "en", "ar", "de", "es", "fa", "fr", "hi",
                                       "id", "ja",      "ko", "pt", "ru", "th", "tr", "vi" };

// Every text value under a table value, for one language where the rows
// are keyed by language.
void collect(const QJSValue &value, const QString &language, QStringList *texts)
{
    if (value.isString()) {
        texts->append(value.toString());
        return;
    }
    if (!value.isObject())
        return;
    // An object with both the language and "en" counts as a row, and just that language's text is
    // taken. A row lacking either key is walked like any table, so the texts of its other
    // languages are gathered too.
    if (value.hasOwnProperty(language) && value.hasOwnProperty(QStringLiteral("en"))) {
        collect(value.property(language), language, texts);
        return;
    }
    QJSValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        collect(it.value(), language, texts);
    }
}

bool drawable(char32_t codePoint, const QStringList &families)
{
    for (const QString &family : families) {
        if (QFontMetrics(QFont(family)).inFontUcs4(codePoint))
            return true;
    }
    return false;
}

} // namespace

// Every translated text of every language the window offers is drawn by the
// fonts the window resolves for that language: its face, then the fallback
// chain behind it. No text shows a box.
class TestFontGlyphs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TextLibraries> m_product;

private slots:
    void initTestCase()
    {
        FontFallback::install();
        m_product = TextLibraries::product();
        QVERIFY2(m_product->loaded(), qPrintable(m_product->errors()));
    }

    // The window picks the same face for a language as the fallback knows.
    void windowFacesAreKnown()
    {
        QFile window(sourceFilePath(QStringLiteral("client/ui/qml/main2.qml")));
        QVERIFY(window.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(window.readAll());
        // One entry is a language code and a family name of letters and spaces; a name with a
        // digit or hyphen would not match.
        static const QRegularExpression face(QStringLiteral("\"([a-zA-Z-]+)\": \"([A-Za-z ]+)\""));
        const int start = source.indexOf(QLatin1String("kyFontFamily"));
        QVERIFY(start >= 0);
        const QString table = source.mid(start, source.indexOf(u'}', start) - start);
        int faces = 0;
        for (auto it = face.globalMatch(table); it.hasNext(); ++faces) {
            const auto match = it.next();
            QCOMPARE(FontFallback::surfaceFamily(match.captured(1)), match.captured(2));
        }
        // A pattern that matched nothing would compare nothing and pass, so the number of entries
        // is fixed. A face added to the QML table needs this count raised.
        QCOMPARE(faces, 6);
    }

    void everyTextDrawable_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : offeredLanguages)
            QTest::newRow(qPrintable(language)) << language;
    }

    void everyTextDrawable()
    {
        QFETCH(QString, language);
        QStringList texts;
        const QJSValue bridge = m_product->member(QStringLiteral("Data"), QStringLiteral("bridge"));
        // The Chinese texts are the bridge's keys, not its values; for Traditional Chinese each
        // key is converted first.
        if (language == QLatin1String("zh") || language == QLatin1String("zh-Hant")) {
            QJSValueIterator it(bridge);
            while (it.hasNext()) {
                it.next();
                texts << (language == QLatin1String("zh")
                              ? it.name()
                              : m_product->call(QStringLiteral("KyText.traditional"), { it.name() }).toString());
            }
        } else {
            // A language without a catalogue gives undefined here, which collect drops.
            collect(m_product->member(QStringLiteral("Data"), QStringLiteral("catalogues")).property(language), language,
                    &texts);
            collect(bridge, language, &texts);
        }
        for (const char *table : { "fixed", "keyed" })
            collect(m_product->member(QStringLiteral("Data"), QLatin1String(table)), language, &texts);
        collect(m_product->member(QStringLiteral("Data"), QStringLiteral("diagnostics")).property(language), language,
                &texts);
        // The language page lists every language by its own name.
        texts << QStringList{ "简体中文", "繁體中文", "English", "العربية", "Deutsch", "Español", "فارسی", "Français",
                              "हिन्दी", "Bahasa Indonesia", "日本語", "한국어", "Português", "Русский", "ไทย",
                              "Türkçe", "Tiếng Việt" };
        // The seventeen names above cannot reach this number alone, so tables that came back empty
        // fail here.
        QVERIFY(texts.size() > 100);

        const QString face = FontFallback::surfaceFamily(language);
        const QStringList families = QStringList{ face } + QFont::substitutes(face);
        QStringList boxes;
        for (const QString &text : std::as_const(texts)) {
            for (const char32_t codePoint : text.toUcs4()) {
                const QChar::Category category = QChar::category(codePoint);
                // Blanks, controls and format characters such as U+2066 are not meant to be seen,
                // so a font may lack them.
                if (QChar::isSpace(codePoint) || category == QChar::Other_Format || category == QChar::Other_Control)
                    continue;
                if (!drawable(codePoint, families))
                    boxes << QStringLiteral("U+%1 in \"%2\"").arg(uint(codePoint), 4, 16, QLatin1Char('0')).arg(text);
            }
        }
        // A character repeated within one text gives equal entries; they are merged before the
        // first ten are shown.
        boxes.removeDuplicates();
        QVERIFY2(boxes.isEmpty(), qPrintable(language + QStringLiteral(": ") + boxes.mid(0, 10).join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestFontGlyphs)
#include "tst_fontglyphs.moc"
