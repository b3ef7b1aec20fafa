/*
 * Tests how the translation libraries look up texts, first over small tables built in
 * fixtureTables and then over the product's own. Chinese source texts lead through the bridge to
 * English, and English leads through a catalogue to the other languages; the fixed and keyed
 * tables hold rows that go by language directly. Most tests are pairs of data rows and one call,
 * sharing the fixture libraries loaded in initTestCase. The tests of the real tables, of the
 * labels in the QML pages and of the rules libraries load the product anew, because the shared
 * member holds the fixture.
 */
#include <QTest>

#include <QDirIterator>
#include <QJsonArray>
#include <QRegularExpression>

#include "textlibraries.h"

namespace {

// Builds one row of texts by language. Keys are plain ASCII codes, while the texts are UTF-8 and
// would be garbled if read as Latin-1.
QJsonObject row(std::initializer_list<std::pair<const char *, const char *>> texts)
{
    QJsonObject object;
    for (const auto &[language, text] : texts)
        object.insert(QString::fromLatin1(language), QString::fromUtf8(text));
    return object;
}

// A few rows per table, each there for one lookup rule.
QJsonObject fixtureTables()
{
    // Source text to English. Several values are worded so that a test can tell which table
    // answered: "Connected (bridge)" differs from the status table's "Connected", and the blanks
    // around "Spaced text" have no counterpart in the catalogue. The empty key would match
    // everywhere if the lookup let it.
    QJsonObject bridge{
        { "设置", "Settings" },
        { "关闭", "Close" },
        { "复制诊断", "Copy diagnostics" },
        { "已连接", "Connected (bridge)" },
        { "留白", "  Spaced text  " },
        { "未翻译", "Untranslated" },
        { "连接失败", "Connection failed" },
        { "错误代码：", "Error code:" },
        { "<b>粗体</b>", "<b>Bold</b>" },
        { "价格 (¥)*", "Price (¥)*" },
        { "", "must never match" },
    };
    // Keyed by English text without surrounding blanks. "Untranslated" has no entry on purpose: it
    // drives the rows in which a translation is lacking.
    QJsonObject de{
        { "Settings", "Einstellungen" },     { "Close", "Schließen" },
        { "Spaced text", "Leerzeichen" },    { "Copy diagnostics", "Diagnose kopieren" },
        { "Connection failed", "Verbindung fehlgeschlagen" },
        { "<b>Bold</b>", "<b>Fett</b>" },
    };
    // Rows leave languages out deliberately, and each gap makes a fallback visible. The status
    // rows have no English text because their key is the English text. "Connecté" appears in two
    // of them, so it cannot be traced back to one key.
    QJsonObject fixed{
        { "noUsableRoute", QJsonObject{ { "无线路", row({ { "en", "No route" }, { "de", "Keine Route" } }) } } },
        { "udpUnavailable", QJsonObject{ { "无UDP", row({ { "en", "No UDP" }, { "ru", "Нет UDP" } }) } } },
        { "diagnosticsCopy", row({ { "zh", "复制诊断" }, { "fa", "کپی تشخیص" } }) },
        { "publicLabels", QJsonObject{ { "隐私", row({ { "en", "Privacy" }, { "de", "Datenschutz" } }) } } },
        { "windowsStatus",
          QJsonObject{
              { "Connected", row({ { "zh", "已连接" }, { "zh-Hant", "已連線" }, { "de", "Verbunden" } }) },
              { "Online", row({ { "zh", "在线" }, { "de", "Online" }, { "fr", "Connecté" } }) },
              { "Linked", row({ { "zh", "已链接" }, { "fr", "Connecté" } }) },
          } },
        { "productFeatures",
          QJsonObject{ { "产品功能  ›", row({ { "en", "Product features  ›" }, { "de", "Funktionen  ›" } }) } } },
        { "timeUnits", QJsonObject{ { "en", row({ { "days", "d" }, { "hours", "h" } }) },
                                    { "de", row({ { "hours", "Std." } }) },
                                    { "zh", row({ { "days", "天" }, { "hours", "小时" } }) } } },
        { "vipPlan",
          QJsonObject{ { "en", row({ { "other", "%1-month VIP plan" } }) },
                       { "de", row({ { "one", "%1-Monats-Tarif (eins)" }, { "other", "%1-Monats-Tarif" } }) },
                       { "ar", row({ { "1", "شهر واحد" }, { "other", "%1 أشهر" } }) } } },
        { "statusTexts",
          QJsonObject{ { "Not connected", row({ { "zh", "未连接" }, { "zh-Hant", "未連線" }, { "de", "Getrennt" } }) } } },
        { "cities", QJsonObject{ { "Tokyo", row({ { "en", "Tokyo" }, { "zh", "东京" }, { "ru", "Токио" } }) } } },
        { "homeVipCallToAction", row({ { "en", "Get VIP" }, { "de", "VIP holen" } }) },
        { "networkRouteError805", row({ { "en", "Route refused" } }) },
        { "smartConnectionDetailNote", row({ { "zh", "智能" }, { "en", "Smart" } }) },
    };
    // Just two of the keyed tables exist here, so a call for recovery44 or routeStatus58 meets an
    // absent table.
    QJsonObject keyed{
        { "ux43", QJsonObject{ { "k", row({ { "en", "English k" }, { "de", "Deutsch k" } }) },
                               { "onlyGerman", row({ { "de", "Nur Deutsch" } }) } } },
        { "update58", QJsonObject{ { "available", row({ { "en", "Update available" } }) } } },
    };
    // French has a catalogue without entries and Japanese has none at all; both must end in
    // English.
    return QJsonObject{ { "bridge", bridge },
                        { "catalogues", QJsonObject{ { "de", de }, { "fr", QJsonObject{} } } },
                        { "fixed", fixed },
                        { "keyed", keyed } };
}

} // namespace

// The translation tables' lookup rules, each over a fixture table of a few
// rows, and the product's own tables as the window loads them.
class TestKyLocales : public QObject
{
    Q_OBJECT

    std::unique_ptr<TextLibraries> m_libraries;

    QJSValue call(const QString &function, const QJSValueList &arguments) const
    {
        return m_libraries->call(function, arguments);
    }

private slots:
    void initTestCase()
    {
        // Data functions run after this one, so they may already call the libraries, as
        // englishTextsInChinese_data does.
        m_libraries = TextLibraries::withTables(fixtureTables());
        QVERIFY2(m_libraries->loaded(), qPrintable(m_libraries->errors()));
    }

    // Rows with the same leading number exercise the same lookup rule. Some texts could be
    // answered by more than one table, and the expected value then shows which one comes first.
    void translate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");

        QTest::newRow("1 no route, own row") << "无线路" << "de" << "Keine Route";
        // The fixed row wins even for Chinese: it has no zh text, so the English one is given and
        // the source is not returned unchanged.
        QTest::newRow("1 no route, English row") << "无线路" << "zh" << "No route";
        QTest::newRow("2 UDP, own row") << "无UDP" << "ru" << "Нет UDP";
        QTest::newRow("2 UDP, English row") << "无UDP" << "fr" << "No UDP";
        QTest::newRow("3 copy button in Persian") << "复制诊断" << "fa" << "کپی تشخیص";
        // The copy button's fixed row has no German, so the text goes on to the bridge, "Copy
        // diagnostics", and from there to the catalogue.
        QTest::newRow("3 copy button elsewhere via bridge") << "复制诊断" << "de" << "Diagnose kopieren";
        QTest::newRow("4 public label, own row") << "隐私" << "de" << "Datenschutz";
        QTest::newRow("4 public label, English row") << "隐私" << "es" << "Privacy";
        QTest::newRow("5 status with the language") << "已连接" << "de" << "Verbunden";
        // Unlike the fixed rows above, a status row without the language does not answer in
        // English itself. The search moves on to the bridge, and the empty French catalogue adds
        // nothing.
        QTest::newRow("5 status without the language") << "已连接" << "fr" << "Connected (bridge)";
        QTest::newRow("6 product features") << "产品功能  ›" << "de" << "Funktionen  ›";
        QTest::newRow("6 product features, English") << "产品功能  ›" << "ko" << "Product features  ›";
        QTest::newRow("7 Simplified unchanged") << "设置" << "zh" << "设置";
        QTest::newRow("7 Traditional unchanged") << "设置" << "zh-Hant" << "设置";
        QTest::newRow("8 English, exact") << "设置" << "en" << "Settings";
        // The wide colon belongs to the key, so the fragment covers it and E42 is left as data. No
        // blank is put after a colon.
        QTest::newRow("8 English, fragments around data") << "错误代码：E42" << "en" << "Error code:E42";
        QTest::newRow("8 English, fragments between data") << "设置 / 关闭 (2)" << "en" << "Settings / Close (2)";
        // Words the source ran together are spaced in the translation.
        QTest::newRow("8 English, fragments side by side") << "设置关闭" << "en" << "Settings Close";
        // A blank is added between a translated fragment and a letter or digit beside it, but not
        // before the ellipsis.
        QTest::newRow("8 English, fragment before a name") << "设置Japan…" << "en" << "Settings Japan…";
        QTest::newRow("8 English, name before a fragment") << "E42关闭" << "en" << "E42 Close";
        QTest::newRow("12 fragments side by side") << "设置关闭" << "de" << "Einstellungen Schließen";
        // Never half translated: words of the source between the fragments
        // leave the whole source text.
        QTest::newRow("8 English, source words left") << "打开设置再关闭" << "en" << "打开设置再关闭";
        // The key for "Connection failed" is found inside this text, but 已断开 is left over in front
        // of it. The fragment's translation is discarded and the source returned.
        QTest::newRow("8 English, one source word left") << "已断开连接失败" << "en" << "已断开连接失败";
        // A wide colon outside any key counts as source text, so it stops the translation just as
        // a leftover word does.
        QTest::newRow("8 English, wide punctuation left") << "设置：关闭" << "en" << "设置：关闭";
        QTest::newRow("9 no catalogue gives English") << "设置" << "ja" << "Settings";
        QTest::newRow("9 unknown language gives English") << "关闭" << "xx" << "Close";
        // A text that is already English skips the bridge and is looked up in the catalogue
        // directly.
        QTest::newRow("10 English text of the catalogue") << "Settings" << "de" << "Einstellungen";
        QTest::newRow("11 bridge then catalogue") << "设置" << "de" << "Einstellungen";
        // The catalogue is asked for "Spaced text", and the two blanks on each side are put back
        // around the answer.
        QTest::newRow("11 trimmed, white space kept") << "留白" << "de" << "  Leerzeichen  ";
        QTest::newRow("11 untranslated English") << "未翻译" << "de" << "Untranslated";
        QTest::newRow("12 fragments translated") << "设置 / 关闭" << "de" << "Einstellungen / Schließen";
        // Fragments are translated all or none. "Settings" has a German entry but "Untranslated"
        // has not, so both stay English and no line mixes two languages.
        QTest::newRow("12 fragment without translation: all English")
            << "设置 / 未翻译" << "de" << "Settings / Untranslated";
        QTest::newRow("12 source words left") << "设置与未翻译" << "de" << "设置与未翻译";
        QTest::newRow("12 no catalogue, source words left") << "设置与关闭" << "ja" << "设置与关闭";
        QTest::newRow("unknown text") << "Whatever" << "de" << "Whatever";
        QTest::newRow("markup in rows") << "<b>粗体</b>" << "de" << "<b>Fett</b>";
        // Brackets and the asterisk in this key would change the meaning of a search pattern; they
        // must be matched as plain characters.
        QTest::newRow("pattern characters in keys") << "价格 (¥)* 12" << "en" << "Price (¥)* 12";
        // Half a surrogate pair is not valid text, yet it must be passed through while the
        // fragment beside it is still translated.
        QTest::newRow("unpaired surrogate kept") << QString(QChar(0xd800)) + "设置" << "en"
                                                 << QString(QChar(0xd800)) + "Settings";
        // Guards against the fixture's empty key, whose text would otherwise appear here.
        QTest::newRow("empty") << "" << "de" << "";
    }

    void translate()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const QJSValue answer = call("KyLocales.translate", { text, language });
        // A thrown error comes back as a value and would convert to its message, so it is ruled
        // out before the texts are compared.
        QVERIFY(!answer.isError());
        QCOMPARE(answer.toString(), expected);
    }

    void windowsStatusText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariant>("expected");

        // Null means that no status was recognised; the caller can tell it from a status with some
        // text.
        const QVariant none = QVariant::fromValue(nullptr);
        QTest::newRow("unknown") << "Nicht da" << "de" << none;
        // The form stands in the rows of both Online and Linked. With no way to choose, the answer
        // is null and not the first match.
        QTest::newRow("ambiguous form") << "Connecté" << "fr" << none;
        // A status is recognised by its text in any language of its row: the German word leads to
        // the key Connected, and that row gives the Chinese.
        QTest::newRow("Simplified") << "Verbunden" << "zh" << QVariant("已连接");
        QTest::newRow("Traditional") << "已连接" << "zh-Hant" << QVariant("已連線");
        QTest::newRow("Traditional falls back to Simplified") << "Online" << "zh-Hant" << QVariant("在线");
        QTest::newRow("English is the key") << "已連線" << "en" << QVariant("Connected");
        QTest::newRow("translation") << "Connected" << "de" << QVariant("Verbunden");
        // Here the key itself is the last resort, whereas translate would go on to the bridge.
        QTest::newRow("no translation gives the key") << "已连接" << "ko" << QVariant("Connected");
    }

    void windowsStatusText()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QVariant, expected);
        const QJSValue answer = call("KyLocales.windowsStatusText", { text, language });
        if (expected.isNull())
            QVERIFY2(answer.isNull(), qPrintable(answer.toString()));
        else
            QCOMPARE(answer.toString(), expected.toString());
    }

    // The way back: a message shown in some language is traced to its Chinese source, so that it
    // can be translated again. A message may carry an identifier after a colon, which is kept as
    // it was.
    void messageSource_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariant>("source");

        const QVariant none = QVariant::fromValue(nullptr);
        const QString longest(120, u'a');
        QTest::newRow("Chinese itself") << "连接失败" << QVariant("连接失败");
        QTest::newRow("English") << "Connection failed" << QVariant("连接失败");
        // German takes two steps back, from the catalogue's value to its English key and from
        // there to the bridge's key.
        QTest::newRow("German") << "Verbindung fehlgeschlagen" << QVariant("连接失败");
        QTest::newRow("colon and identifier") << "Connection failed: node-7 (udp)" << QVariant("连接失败: node-7 (udp)");
        // The delimiter is copied, not normalised: an ASCII colon stays ASCII with its blank, a
        // wide one stays wide.
        QTest::newRow("wide colon") << "Verbindung fehlgeschlagen：JP12" << QVariant("连接失败：JP12");
        // The colon is part of this bridge entry, so it comes back as the key's own wide colon and
        // just the blank and the code are appended.
        QTest::newRow("key with its delimiter") << "Error code: E_TIMEOUT" << QVariant("错误代码： E_TIMEOUT");
        // The identifier may have at most 120 characters; one more and the whole message is
        // refused, even though its first part is known.
        QTest::newRow("identifier of 120") << "Connection failed:" + longest << QVariant("连接失败:" + longest);
        QTest::newRow("identifier of 121") << "Connection failed:" + longest + "a" << none;
        // Angle brackets are not allowed in an identifier, so markup cannot travel along behind a
        // known message.
        QTest::newRow("identifier with markup") << "Connection failed: <b>x</b>" << none;
        QTest::newRow("unknown message") << "Something else: 42" << none;
        QTest::newRow("empty") << "" << none;
    }

    void messageSource()
    {
        QFETCH(QString, message);
        QFETCH(QVariant, source);
        const QJSValue answer = call("KyLocales.messageSource", { message });
        // Null is checked on its own because its text form would make a failure hard to read.
        if (source.isNull())
            QVERIFY2(answer.isNull(), qPrintable(answer.toString()));
        else
            QCOMPARE(answer.toString(), source.toString());
    }

    void keyedTables_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own row") << "ux43" << "k" << "de" << "Deutsch k";
        QTest::newRow("English row") << "ux43" << "k" << "fr" << "English k";
        // The fallback runs from the language's text to the English one and then to the key. A
        // text in another language, here German, is never offered to a French reader.
        QTest::newRow("no English gives the key") << "ux43" << "onlyGerman" << "fr" << "onlyGerman";
        QTest::newRow("unknown key") << "ux43" << "missing" << "de" << "missing";
        QTest::newRow("another table") << "update58" << "available" << "ru" << "Update available";
        QTest::newRow("table absent") << "recovery44" << "title" << "de" << "title";
        // Plain JavaScript objects inherit a property called constructor. A lookup that did not
        // ask for own properties would return a function here instead of the key.
        QTest::newRow("inherited name is no key") << "routeStatus58" << "constructor" << "de" << "constructor";
    }

    void keyedTables()
    {
        QFETCH(QString, function);
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // The row's function name doubles as the name of the table it reads, as with ux43 and
        // update58.
        QCOMPARE(call("KyLocales." + function, { key, language }).toString(), expected);
    }

    void fixedFunctions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QJSValueList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("time unit") << "timeUnit" << QJSValueList{ "hours", "de" } << "Std.";
        QTest::newRow("time unit, English") << "timeUnit" << QJSValueList{ "hours", "fr" } << "h";
        // German chooses between "one" and "other" by the number, while the Arabic row below has
        // wording for exactly 1 that contains no placeholder. The number replaces %1 where there
        // is one.
        QTest::newRow("plan, singular") << "vipPlan" << QJSValueList{ 1, "de" } << "1-Monats-Tarif (eins)";
        QTest::newRow("plan, plural") << "vipPlan" << QJSValueList{ 12, "de" } << "12-Monats-Tarif";
        QTest::newRow("plan, Arabic wording") << "vipPlan" << QJSValueList{ 1, "ar" } << "شهر واحد";
        QTest::newRow("plan, English") << "vipPlan" << QJSValueList{ 3, "ko" } << "3-month VIP plan";
        // A status may arrive in any language of its row and is matched back to the key before the
        // wanted language is read.
        QTest::newRow("status text from Traditional") << "statusText" << QJSValueList{ "未連線", "de" } << "Getrennt";
        QTest::newRow("status text to Simplified") << "statusText" << QJSValueList{ "Not connected", "zh" } << "未连接";
        QTest::newRow("status text unknown") << "statusText" << QJSValueList{ "Other", "de" } << "Other";
        QTest::newRow("city from Chinese") << "location58" << QJSValueList{ "东京", "ru" } << "Токио";
        QTest::newRow("city unknown") << "location58" << QJSValueList{ "Atlantis", "ru" } << "Atlantis";
        QTest::newRow("call to action") << "homeVipCallToAction" << QJSValueList{ "de" } << "VIP holen";
        QTest::newRow("805 in English") << "networkRouteError805" << QJSValueList{ "fa" } << "Route refused";
        QTest::newRow("detail note") << "smartConnectionDetailNote" << QJSValueList{ "zh" } << "智能";
        QTest::newRow("english()") << "english" << QJSValueList{ "设置" } << "Settings";
        QTest::newRow("source of an English text") << "simplifiedSource" << QJSValueList{ "Settings" } << "设置";
        // The bridge's value is matched with its blanks included, and the key comes back without
        // any.
        QTest::newRow("source, white space kept") << "simplifiedSource" << QJSValueList{ "  Spaced text  " } << "留白";
        QTest::newRow("other English") << "simplifiedSource" << QJSValueList{ "Elsewhere" } << "Elsewhere";
        QTest::newRow("source of a source") << "simplifiedSource" << QJSValueList{ "设置" } << "设置";
        QTest::newRow("units spaced") << "unitsSpaced" << QJSValueList{ "de" } << "true";
        QTest::newRow("units run together") << "unitsSpaced" << QJSValueList{ "ja" } << "false";
        // Numbers in the digits the language's locale writes (CLDR).
        QTest::newRow("plan, Persian digits") << "vipPlan" << QJSValueList{ 12, "fa" } << "۱۲-month VIP plan";
        QTest::newRow("Persian date") << "localDigits" << QJSValueList{ "2025/5/1 10:00", "fa" } << "۲۰۲۵/۵/۱ ۱۰:۰۰";
        // The decimal point between digits becomes the Arabic separator as well; the currency sign
        // and the letters stay.
        QTest::newRow("Arabic amount") << "localDigits" << QJSValueList{ "USD $9.99", "ar" } << "USD $٩٫٩٩";
        // Digits that are already Arabic are left alone, so converting a text twice does no harm.
        QTest::newRow("Arabic digits kept") << "localDigits" << QJSValueList{ "٣ / 5", "ar" } << "٣ / ٥";
        QTest::newRow("German keeps ASCII") << "localDigits" << QJSValueList{ "9.99", "de" } << "9.99";
        QTest::newRow("Hindi keeps ASCII") << "localDigits" << QJSValueList{ "12/16", "hi" } << "12/16";
        QTest::newRow("no language") << "localDigits" << QJSValueList{ "12", "" } << "12";
        // A language that is not a well-formed code leaves the text unchanged; it must not reach
        // the locale lookup as an error.
        QTest::newRow("no language code") << "localDigits" << QJSValueList{ "12", "fa; drop" } << "12";
    }

    void fixedFunctions()
    {
        QFETCH(QString, function);
        QFETCH(QJSValueList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(call("KyLocales." + function, arguments).toString(), expected);
    }

    // Amounts of time in the language's units, spaced or run together; a
    // unit the language lacks is English.
    void unitAmounts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << "en" << "3 d 05 h";
        // Units fall back one by one: German has hours but no days, so the English "d" stands
        // beside "Std.".
        QTest::newRow("German, days in English") << "de" << "3 d 05 Std.";
        QTest::newRow("Chinese") << "zh" << "3天05小时";
        // Arabic has no units in the fixture. It takes both from English, yet the digits follow
        // the language asked for.
        QTest::newRow("Arabic digits") << "ar" << "٣ d ٠٥ h";
    }

    void unitAmounts()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QJSEngine &engine = m_libraries->engine();
        QJSValue amounts = engine.newArray(2);
        QJSValue days = engine.newArray(2);
        days.setProperty(0, "3");
        // Amounts are passed as strings because a number would lose the leading zero of "05".
        days.setProperty(1, "days");
        QJSValue hours = engine.newArray(2);
        hours.setProperty(0, "05");
        hours.setProperty(1, "hours");
        amounts.setProperty(0, days);
        amounts.setProperty(1, hours);
        // The argument is a list of pairs, amount first and unit key second: [["3", "days"],
        // ["05", "hours"]].
        QCOMPARE(call("KyLocales.unitAmounts", { amounts, language }).toString(), expected);
    }

    // A text the window keeps in English reads in Chinese by its source in
    // the bridge; other English stays as it is.
    void englishTextsInChinese_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // The expected text is taken from the conversion itself, so this row checks that KyText.tr
        // applies it, not which characters it yields.
        const QString traditional = m_libraries->call("KyText.traditional", { "设置" }).toString();
        QTest::newRow("Simplified") << "Settings" << "zh" << "设置";
        QTest::newRow("Traditional") << "Settings" << "zh-Hant" << traditional;
        // Looking for the source is confined to Chinese; German still goes through its catalogue.
        QTest::newRow("German as before") << "Settings" << "de" << "Einstellungen";
        QTest::newRow("English as before") << "Settings" << "en" << "Settings";
        QTest::newRow("no source") << "Elsewhere" << "zh" << "Elsewhere";
        QTest::newRow("a source as before") << "关闭" << "zh" << "关闭";
    }

    void englishTextsInChinese()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(call("KyText.tr", { text, language }).toString(), expected);
    }

    // Whatever the window passes, every function answers without throwing.
    void badInputNeverThrows()
    {
        QJSEngine &engine = m_libraries->engine();
        // 51200 copies of a character that begins a key without completing it, then a lone low
        // surrogate: a long search that finds nothing and ends in invalid text.
        const QString huge = QString(100 * 1024 / 2, u'设') + QString(QChar(0xdc00));
        // Undefined, null, a number, an object, an array with three empty places, long and broken
        // texts, and two names that each object inherits.
        const QJSValueList odd = { QJSValue(), QJSValue(QJSValue::NullValue), 42, engine.newObject(),
                                   engine.newArray(3), huge, QString(QChar(0xd800)), "__proto__", "constructor" };
        const QStringList functions = { "translate", "english", "timeUnit", "vipPlan", "ux43", "statusText",
                                        "recovery44", "recovery45", "homeVipCallToAction", "messageSource",
                                        "update58", "location58", "routeStatus58", "windowsStatusText",
                                        "smartConnectionDetailNote", "networkRouteError805", "simplifiedSource",
                                        "unitAmounts", "unitsSpaced", "localDigits" };
        // Some functions take the language as their first argument, so for them the odd values are
        // tried as languages. A function added to the library has to be added to this list to be
        // covered.
        for (const QString &function : functions) {
            for (const QJSValue &first : odd) {
                for (const QJSValue &language : { QJSValue("de"), QJSValue(), QJSValue(7) }) {
                    const QJSValue answer = call("KyLocales." + function, { first, language });
                    QVERIFY2(!answer.isError(), qPrintable(function + ": " + answer.toString()));
                }
            }
        }
        // Nothing matches in the long text, so it must come back at full length; 51201 UTF-16
        // units go in and come out.
        QCOMPARE(call("KyLocales.translate", { huge, "de" }).toString().size(), huge.size());
        QCOMPARE(call("KyLocales.translate", { QJSValue(), "de" }).toString(), QString());
    }

    // The product's tables load in the window's own way and hold an English
    // row for each quoted text.
    void productTables_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("not saved") << "设置未能保存到电脑；本次仍可使用。";
        QTest::newRow("minimize") << "最小化";
        QTest::newRow("close") << "关闭";
        QTest::newRow("settings") << "设置";
        QTest::newRow("back") << "返回";
        QTest::newRow("split tunnelling") << "无法保存分流设置，请重试。";
        QTest::newRow("preparing the route") << "正在准备线路配置…";
        QTest::newRow("disconnected") << "已断开连接";
    }

    void productTables()
    {
        QFETCH(QString, source);
        // Loaded for each row, since m_libraries holds the fixture tables.
        auto product = TextLibraries::product();
        QVERIFY2(product->loaded(), qPrintable(product->errors()));
        const QJSValue bridge = product->member("Data", "bridge");
        // An own entry is required first, because translate returns an unknown text unchanged and
        // a gap would be less clear from that.
        QVERIFY(bridge.hasOwnProperty(source));
        const QString english = bridge.property(source).toString();
        QVERIFY(!english.isEmpty());
        QCOMPARE(product->call("KyLocales.translate", { source, "en" }).toString(), english);
        // Every catalogue language reads its own translation of it.
        const QJSValue thai = product->member("Data", "catalogues").property("th");
        // The Thai catalogue is keyed by the English text, so an English wording changed in the
        // bridge alone fails here.
        QVERIFY(thai.hasOwnProperty(english));
        QCOMPARE(product->call("KyLocales.translate", { source, "th" }).toString(), thai.property(english).toString());
    }

    // Every label the window's pages word through the translation reads
    // whole in English.
    void pageLabelsInEnglish()
    {
        auto product = TextLibraries::product();
        QVERIFY2(product->loaded(), qPrintable(product->errors()));
        // Matches a call whose whole argument is one literal. Texts with an escape and texts
        // joined from parts are passed over, so this test says nothing about them.
        static const QRegularExpression label(QStringLiteral("kyTr\\(\"([^\"\\\\]*)\"\\)"));
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        int checked = 0;
        QDirIterator files(sourceFilePath(QStringLiteral("client/ui/qml")), { QStringLiteral("*.qml") }, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (QRegularExpressionMatchIterator it = label.globalMatch(text); it.hasNext();) {
                const QString source = it.next().captured(1);
                // A label without Chinese characters has nothing to translate.
                if (!source.contains(han))
                    continue;
                const QString english = product->call("KyLocales.translate", { source, "en" }).toString();
                // Since translate returns the whole source when words are left over, a single
                // Chinese character in the answer shows a missing bridge entry.
                QVERIFY2(!english.contains(han), qPrintable(files.fileName() + ": " + source + " -> " + english));
                ++checked;
            }
        }
        // A wrong folder or a renamed translation function would leave nothing to check; the test
        // must fail then.
        QVERIFY(checked > 0);
    }

    // Every source text of the window's rules reads whole in English, also
    // when it is put together around a name.
    void rulesTextsInEnglish_data()
    {
        QTest::addColumn<QString>("library");
        for (const char *library : { "KyConnectRules", "KyAccountRules", "KySwitchRules" })
            QTest::newRow(library) << QString::fromLatin1(library);
    }

    void rulesTextsInEnglish()
    {
        QFETCH(QString, library);
        auto product = TextLibraries::product();
        QVERIFY2(product->loaded(), qPrintable(product->errors()));
        // A QML component needs a QQmlEngine, while the accessor is used elsewhere as a plain
        // QJSEngine, hence the cast.
        QQmlComponent component(qobject_cast<QQmlEngine *>(&product->engine()));
        // A small object written here imports the library and exposes its texts as a property,
        // which is how C++ gets at a variable of a script library.
        component.setData(QStringLiteral("import QtQml\nimport \"qrc:/ui/qml/lib/%1.js\" as Rules\n"
                                         "QtObject { property var texts: Rules.texts }")
                              .arg(library)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/ui/qml/rules.qml")));
        // Declared after product, so the object is destroyed before the engine it lives in.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        const QVariantMap texts = root->property("texts").value<QJSValue>().toVariant().toMap();
        // An empty map would make the loop below pass without checking a text.
        QVERIFY(!texts.isEmpty());
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
            const QString english = product->call("KyLocales.translate", { text.value().toString(), "en" }).toString();
            QVERIFY2(!english.contains(han), qPrintable(text.key() + ": " + english));
        }
        // This library keeps the text around a place name in two halves. Joined with "Japan" they
        // match no bridge key as a whole, so the fragment rule has to translate both halves and
        // set the blank before the name.
        if (library == QLatin1String("KyConnectRules")) {
            const QString composed = texts.value("searchingBefore").toString() + "Japan"
                                     + texts.value("searchingAfter").toString();
            QCOMPARE(product->call("KyLocales.translate", { composed, "en" }).toString(),
                     QStringLiteral("Looking for a route in Japan…"));
        }
    }
};

// Scripts and tables need no display, so a core application is enough, even with the QML engine in
// use.
QTEST_GUILESS_MAIN(TestKyLocales)
#include "tst_kylocales.moc"
