#include <QTest>
#include <QSettings>
#include <QTemporaryDir>

#include "common/settings/inisettingsparser.h"
#include "common/settings/inivalueunescaper.h"
#include "qsettingstext.h"

using namespace corvel;

namespace {

QVariant asSettingsValue(const QStringList &elements)
{
    return elements.size() == 1 ? QVariant(elements.front()) : QVariant(elements);
}

} // namespace

// Values of a settings file are unescaped in one place for the reader that
// spares QSettings its work and for the guard that looks for values QSettings
// cannot read: both must see what QSettings sees, byte for byte, in texts it
// never writes too (a damaged or forged file), and the reader must leave a
// value to QSettings where QSettings' lines end elsewhere.
class TestIniValueUnescaper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // QSettings' reading of the file's only key.
    QVariant qsettingsValue(const QByteArray &text)
    {
        const QString fileName = settingsFileOf(m_dir.filePath(QStringLiteral("value-%1.ini").arg(++m_files)), text);
        return QSettings(fileName, QSettings::IniFormat).value(QStringLiteral("k"));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The texts that one copy of the unescaper refused or read otherwise
    // than the other, and how QSettings reads each.
    void readAsQSettingsReadsThem_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("wholeLine");
        QTest::newRow("unknown escape dropped") << QByteArray("a\\qb") << true;
        QTest::newRow("\\x without digits dropped") << QByteArray("\\xg") << true;
        QTest::newRow("\\x at the end keeps trailing spaces") << QByteArray("a  \\x") << true;
        QTest::newRow("octal escape ends at 8") << QByteArray("\\18") << true;
        QTest::newRow("hex escape wraps past 16 bits") << QByteArray("\\x10000041") << true;
        QTest::newRow("spaces after an escape kept, after text dropped") << QByteArray("\\t  x  ") << true;
        QTest::newRow("byte order mark first dropped") << QByteArray("\xEF\xBB\xBFx") << true;
        QTest::newRow("byte order mark after an escape dropped") << QByteArray("\\n\xEF\xBB\xBFx") << true;
        QTest::newRow("byte order mark after text kept") << QByteArray("a\xEF\xBB\xBFx") << true;
        QTest::newRow("byte order mark of a later element kept") << QByteArray("x,\xEF\xBB\xBFy") << true;
        QTest::newRow("sequence around an escape") << QByteArray("\xC3\\n\xA9") << true;
        QTest::newRow("broken sequence within a run") << QByteArray("\xC3" "ab") << true;
        QTest::newRow("broken sequence before a run") << QByteArray("\xC3\\nab") << true;
        QTest::newRow("broken sequence before a quoted comma") << QByteArray("\"\xC3,a\"") << true;
        QTest::newRow("broken sequence at the end") << QByteArray("a\xE2\x82") << true;
        QTest::newRow("byte no sequence starts with") << QByteArray("\xFF" "a") << true;
        QTest::newRow("text after a complete sequence") << QByteArray("\xC3\xA9" "ab") << true;
        QTest::newRow("semicolon in quotes") << QByteArray("\"a;b\"") << true;
        QTest::newRow("spaces around a quoted element") << QByteArray(" \" a \" ,b ") << true;
        QTest::newRow("empty last element") << QByteArray("a,") << true;
        // At the file's end QSettings' line ends there too; the reader, which
        // does not look further, leaves these to QSettings.
        QTest::newRow("lone backslash keeps trailing spaces") << QByteArray("a  \\") << false;
        QTest::newRow("open quote") << QByteArray("\"a  ") << false;
    }

    void readAsQSettingsReadsThem()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, wholeLine);
        const QByteArray text = "k=" + value;

        const IniValueTexts texts = unescapeIniValue(value);
        QCOMPARE(asSettingsValue(texts.elements), qsettingsValue(text));
        QCOMPARE(texts.wholeLine, wholeLine);

        // The reader takes the value when its line is whole, and takes it
        // as QSettings does, as text and as bytes.
        const std::optional<QMap<QString, QVariant>> parsed = parseIniSettings(text);
        QCOMPARE(parsed.has_value(), wholeLine);
        if (parsed)
            QCOMPARE(parsed->value(QStringLiteral("k")), qsettingsValue(text));
        const QByteArray bytesText = "k=@ByteArray(" + value + ")";
        const std::optional<QMap<QString, QVariant>> bytes = parseIniSettings(bytesText);
        if (bytes)
            QCOMPARE(bytes->value(QStringLiteral("k")), qsettingsValue(bytesText));
    }

    // Every byte after a backslash, alone and before text, against QSettings.
    void everyEscapedByte()
    {
        for (int byte = 0; byte < 256; ++byte) {
            for (const QByteArray &after : { QByteArray(), QByteArray("7a ") }) {
                const QByteArray value = "x\\" + QByteArray(1, char(byte)) + after;
                // A line end after the backslash continues the line.
                const QByteArray text = "k=" + value + (byte == '\n' || byte == '\r' ? "" : "\n");
                QCOMPARE(asSettingsValue(unescapeIniValue(value).elements), qsettingsValue(text));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestIniValueUnescaper)
#include "tst_inivalueunescaper.moc"
