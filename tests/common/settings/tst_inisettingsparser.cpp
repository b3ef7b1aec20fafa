/*
 * Holds parseIniSettings to QSettings' own reading of the same text. A test value goes through
 * written(), where QSettings makes the file text, then through verifyAgrees(), which parses the
 * text, has QSettings read it from a new file and compares keys, types and values. The parser may
 * return nothing, which leaves the text to QSettings; a flag says whether that is allowed.
 * Hand-made texts skip written(). Values that name more than they hold are tested apart, since the
 * memory the parser asks for matters there and QSettings cannot afford to read some of them.
 */
#include <QTest>
#include <QSettings>

#include "common/settings/inisettingsparser.h"
#include "largestallocation.h"
#include "qsettingstext.h"

#include <QColor>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>


using corvel::parseIniSettings;

namespace {

// Cut to 300 characters, as one row holds a megabyte that would otherwise fill the test log.
QString describe(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.left(300);
}

// A "@Variant" value of these data-stream bytes (Qt 4.0 form), escaped as
// the settings file holds it.
QByteArray variantFile(const QByteArray &stream)
{
    QByteArray text("[General]\nv=@Variant(");
    // Each byte becomes a \x escape without leading zeros: bytes 0 and 9 give \x0\x9. As no byte
    // stands raw, an escape ends at the next backslash or the closing bracket and cannot swallow a
    // digit after it. Without the cast a byte above 0x7f would be negative where char is signed,
    // and print as more than two digits.
    for (const char byte : stream)
        text += "\\x" + QByteArray::number(quint8(byte), 16);
    return text + ")\n";
}

// The bytes of a value as QDataStream writes them in the Qt 4.0 form.
template<typename... Parts>
QByteArray streamed(const Parts &...parts)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The callers spell out a variant as Qt 4.0 streams it, with no null flag between id and
    // value; a new row has to keep to that.
    stream.setVersion(QDataStream::Qt_4_0);
    (stream << ... << parts);
    return bytes;
}

} // namespace

// The settings file is read without QSettings on start; whatever that reader
// takes from a file must be what QSettings takes from it, key for key and
// value for value, and anything else must be left to QSettings.
class TestIniSettingsParser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // What QSettings reads from the text: a file of its own each time, as
    // QSettings keeps what it wrote to a file in memory.
    QVariantMap qsettingsReading(const QByteArray &text, QSettings::Status *status = nullptr)
    {
        QSettings reader(settingsFileOf(m_dir.filePath(QStringLiteral("read-%1.ini").arg(++m_files)), text),
                         QSettings::IniFormat);
        QVariantMap values;
        for (const QString &key : reader.allKeys())
            values.insert(key, reader.value(key));
        if (status)
            *status = reader.status();
        return values;
    }

    QByteArray written(const QVariantMap &values)
    {
        return qsettingsText(m_dir.filePath(QStringLiteral("write-%1.ini").arg(++m_files)), values);
    }

    // Every key with the same type and value as QSettings has it.
    static bool sameAsQSettings(const QMap<QString, QVariant> &parsed, const QVariantMap &expected, QString *why)
    {
        // Both maps are sorted by key, so the two key lists can be compared in order; with equal
        // keys, walking one map covers both.
        if (parsed.keys() != expected.keys()) {
            *why = QStringLiteral("keys %1 instead of %2")
                           .arg(parsed.keys().join(QLatin1Char('|')), expected.keys().join(QLatin1Char('|')));
            return false;
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant &mine = parsed.value(it.key());
            // The types are compared first because QVariant calls an int and a double of the same
            // number equal. A caller that gets false finds the first difference in why; on true it
            // is left untouched.
            if (mine.metaType() != it.value().metaType() || mine != it.value()) {
                *why = QStringLiteral("%1: %2 instead of %3").arg(it.key(), describe(mine), describe(it.value()));
                return false;
            }
        }
        return true;
    }

    // What the reader gives for the text: QSettings' reading, or nothing.
    void verifyAgrees(const QByteArray &text, bool mustUnderstand)
    {
        // Nothing returned is a pass unless mustUnderstand is set. A failed check in this helper
        // leaves the helper alone, not the calling slot, so a loop around it has to ask
        // QTest::currentTestFailed().
        const std::optional<QMap<QString, QVariant>> parsed = parseIniSettings(text);
        if (!parsed) {
            QVERIFY2(!mustUnderstand, "the reader left a text QSettings writes to QSettings");
            return;
        }
        QSettings::Status status = QSettings::NoError;
        const QVariantMap expected = qsettingsReading(text, &status);
        // A text that QSettings reports as malformed must have been left to it, so the parser may
        // not return values for one.
        QCOMPARE(status, QSettings::NoError);
        QString why;
        QVERIFY2(sameAsQSettings(*parsed, expected, &why), qPrintable(why));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As in the client, QtGui's types (pictures, colours) are known.
        QVERIFY(QMetaType::fromType<QColor>().isValid());
    }

    void valuesReadAsQSettingsReadsThem_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("understood");

        QByteArray everyByte;
        for (int n = 0; n < 256; ++n)
            everyByte.append(char(n));
        QByteArray huge(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(13);
        for (char &byte : huge)
            byte = char(random.bounded(256));

        QTest::newRow("empty text") << QVariant(QString()) << true;
        QTest::newRow("plain") << QVariant(QStringLiteral("plain text")) << true;
        QTest::newRow("leading and trailing spaces") << QVariant(QStringLiteral("  both  ")) << true;
        QTest::newRow("only spaces") << QVariant(QStringLiteral("   ")) << true;
        QTest::newRow("escapes") << QVariant(QStringLiteral("tab\tnew\nline\rbell\a\b\f\vquote\"back\\slash'?"))
                                 << true;
        QTest::newRow("list separators") << QVariant(QStringLiteral("a;b,c=d")) << true;
        QTest::newRow("comma and spaces") << QVariant(QStringLiteral(" x , y ")) << true;
        QTest::newRow("unicode") << QVariant(QStringLiteral("Grüße — 日本語 😀 \u00a0")) << true;
        QTest::newRow("controls") << QVariant(QString::fromLatin1("\x01\x1f\x7f end", 7)) << true;
        QTest::newRow("nul at the end") << QVariant(QString::fromLatin1("end\0", 4)) << true;
        // The literal is split because \012 would be one octal escape. In the file an escape for
        // the nul comes before characters that could be read as its digits, so it matters where
        // the reader lets the escape end.
        QTest::newRow("nul before digits") << QVariant(QString::fromLatin1("a\0" "12fF", 6)) << true;
        QTest::newRow("escape before hex digit") << QVariant(QString::fromLatin1("\x01" "abc\x02" "9", 6)) << true;
        // A leading @ marks a special form, so QSettings doubles it for texts; "@first" is stored
        // as "@@first" and the reader has to drop one.
        QTest::newRow("at sign") << QVariant(QStringLiteral("@first")) << true;
        QTest::newRow("two at signs") << QVariant(QStringLiteral("@@second")) << true;
        QTest::newRow("looks like a byte array") << QVariant(QStringLiteral("@ByteArray(x)")) << true;
        QTest::newRow("bool") << QVariant(true) << true;
        QTest::newRow("int") << QVariant(-42) << true;
        QTest::newRow("double") << QVariant(1.5) << true;
        QTest::newRow("empty bytes") << QVariant(QByteArray()) << true;
        // The form ends at the last bracket, not at the first: "@ByteArray((x)))" holds (x)).
        QTest::newRow("bytes ending in a parenthesis") << QVariant(QByteArray("(x))")) << true;
        QTest::newRow("every byte") << QVariant(everyByte) << true;
        QTest::newRow("bytes with a comma, unquoted") << QVariant(QByteArray("a,b")) << true;
        QTest::newRow("a megabyte of random bytes") << QVariant(huge) << true;
        QTest::newRow("string list") << QVariant(QStringList{"a", " b c ", "d,e", "", "ü\n"}) << true;
        // A string list of one reads back from QSettings as its text, and an empty one as an
        // invalid value. The expected value therefore comes from QSettings' reading, not from the
        // row.
        QTest::newRow("one-element list") << QVariant(QStringList{"only"}) << true;
        QTest::newRow("empty list") << QVariant(QStringList()) << true;
        QTest::newRow("list with at signs") << QVariant(QStringList{"@x", "@@y", "z"}) << true;
        QTest::newRow("list with a nul") << QVariant(QStringList{QString::fromLatin1("a\0b", 3), "c"}) << true;
        QTest::newRow("variant list") << QVariant(QVariantList{1, QByteArray("\x01,"), QString("s")}) << true;
        QTest::newRow("map")
            << QVariant(QVariantMap{{"example.com", QStringList{"10.0.0.1", "10.0.0.2"}}, {"b", 2}}) << true;
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)) << true;
        QTest::newRow("local date and time") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))) << true;
        QTest::newRow("date and time at an offset")
            << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -7200)) << true;
        const QJsonArray apps = QJsonDocument::fromJson(R"([{"appName": "a", "appPath": null, "n": 1.5}])").array();
        QTest::newRow("JSON array") << QVariant(apps) << true;
        QTest::newRow("list from JSON, with a null") << QVariant(apps.toVariantList()) << true;
        QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4)) << false;
    }
    void valuesReadAsQSettingsReadsThem()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, understood);
        // The value stands once in a section and once outside any, next to a plain text. A value
        // the parser does not take makes it give up the whole text, so the other keys do not come
        // back either.
        verifyAgrees(written({{"Section/key", value}, {"top", value}, {"Servers/defaultServerId", "id"}}), understood);
    }

    void keysReadAsQSettingsReadsThem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("top level") << "top";
        QTest::newRow("deep") << "a/b/c/d";
        QTest::newRow("spaces") << "sp ace/ke y";
        QTest::newRow("unicode") << "ünï/cödé 日本";
        QTest::newRow("punctuation") << "p%u=n;c\"t/[x]=y";
        // [General] is the section for keys without one, so QSettings writes a true section of
        // that name as [%General]; the reader must keep "General/key" and "key" apart.
        QTest::newRow("a section named General") << "General/key";
        QTest::newRow("a section named general") << "general/key";
        QTest::newRow("case") << "Mixed/Case";
    }
    void keysReadAsQSettingsReadsThem()
    {
        QFETCH(QString, key);
        // The second key is the first in lower case plus x, so "Mixed/Case" comes with
        // "mixed/casex", whose sections differ by case alone. In the row "top" the last entry
        // replaces the first, leaving 1.
        verifyAgrees(written({{key, "value"}, {key.toLower() + "x", "other"}, {"top", 1}}), true);
    }

    // Texts QSettings did not write: each is read alike, or left to QSettings.
    void handWrittenTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("understood");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("keys before any section") << QByteArray("a=1\n[S]\nb=2\n") << true;
        QTest::newRow("lower-case general") << QByteArray("[general]\na=1\n") << true;
        QTest::newRow("windows line ends") << QByteArray("[S]\r\na=1\r\nb = two \r\n") << true;
        QTest::newRow("no final line end") << QByteArray("[S]\na=1") << true;
        QTest::newRow("spaces and tabs") << QByteArray("  [ S ]  \n\t a \t=\t 1 \t \n") << true;
        QTest::newRow("quoted then text") << QByteArray("[S]\na=\"x\" y \n") << true;
        QTest::newRow("escaped trailing space") << QByteArray("[S]\na=x\\x20  \n") << true;
        QTest::newRow("long hex escape") << QByteArray("[S]\na=\\x1234567\n") << true;
        QTest::newRow("octal escape") << QByteArray("[S]\na=\\101\\0\n") << true;
        QTest::newRow("equals in value") << QByteArray("[S]\na=b=c\n") << true;
        QTest::newRow("empty value") << QByteArray("[S]\na=\n") << true;
        QTest::newRow("raw bytes beyond ASCII") << QByteArray("[S]\na=\xc3\xa9t\xc3\xa9\n") << true;
        QTest::newRow("byte array of wide escape") << QByteArray("[S]\na=@ByteArray(\\x100z)\n") << true;
        QTest::newRow("comment line") << QByteArray("; note\n[S]\na=1\n") << false;
        QTest::newRow("comment after value") << QByteArray("[S]\na=1 ; note\n") << false;
        QTest::newRow("continued line") << QByteArray("[S]\na=1\\\n2\n") << false;
        QTest::newRow("quote across lines") << QByteArray("[S]\na=\"1\n2\"\n") << false;
        QTest::newRow("open quote") << QByteArray("[S]\na=\"1\n") << false;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[S]\na=1\n") << false;
        // A key given twice is left to QSettings, while a section given twice is read, its keys
        // here being different.
        QTest::newRow("a key twice") << QByteArray("[S]\na=1\na=2\n") << false;
        QTest::newRow("a section twice") << QByteArray("[S]\na=1\n[T]\nb=1\n[S]\nc=1\n") << true;
        QTest::newRow("line without equals") << QByteArray("[S]\ngarbage\n") << false;
        QTest::newRow("unclosed section") << QByteArray("[S\na=1\n") << false;
        QTest::newRow("empty key") << QByteArray("[S]\n=1\n") << false;
        QTest::newRow("unknown escape") << QByteArray("[S]\na=\\q\n") << true;
        QTest::newRow("broken utf-8") << QByteArray("[S]\na=\xc3\n") << true;
        QTest::newRow("bad key escape") << QByteArray("[S]\na%zz=1\n") << false;
        QTest::newRow("empty key part") << QByteArray("[S]\na\\\\b=1\n") << false;
        QTest::newRow("rectangle form") << QByteArray("[S]\na=@Rect(1 2 3 4)\n") << false;
        QTest::newRow("invalid form") << QByteArray("[S]\na=@Invalid()\n") << true;
        // A picture, which QSettings reads and no two of which compare equal:
        // the reader takes only the types the client stores there.
        QTest::newRow("variant of a picture")
            << QByteArray::fromBase64("W0dlcmFsXQp2PUBWYXJpYW50KFwwXDAwXDBBeDFcMFx4NzBmMFxcXDBceDZRXDBcMFwwXDBc"
                                      "eDFcMFwwXHgyKQo=")
            << false;
        QTest::newRow("variant of a date") << variantFile(streamed(quint32(14), qint32(2461000))) << false;
        QTest::newRow("variant of an unknown type") << variantFile(streamed(quint32(127), QByteArray("Nope"))) << false;
        QTest::newRow("variant nested too deep")
            << variantFile(streamed(quint32(9), quint32(1)).repeated(40) + streamed(quint32(2), qint32(1))) << false;
        // Two elements: a map of k to a bool, id 1, and an invalid value, id 0, which this form
        // follows with a text that has to be read past.
        QTest::newRow("variant of a list and a map")
            << variantFile(streamed(quint32(9), quint32(2), quint32(8), quint32(1), QString("k"), quint32(1),
                                    true, quint32(0), QString()))
            << true;
        // Names two texts and holds one, and is still understood: the parser gives what QSettings
        // gives when the stream runs out.
        QTest::newRow("variant cut short") << variantFile(streamed(quint32(11), quint32(2), QString("a")))
                                           << true;
    }
    void handWrittenTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, understood);
        const std::optional<QMap<QString, QVariant>> parsed = parseIniSettings(text);
        // An exact match both ways: a parser that starts to take one of the refused texts fails
        // here, even if it reads it correctly. As this settles what must be understood,
        // verifyAgrees is told to demand nothing.
        QCOMPARE(parsed.has_value(), understood);
        verifyAgrees(text, false);
    }

    // A "@Variant" value naming more elements or bytes than it holds, as
    // fuzzing found one: read as QSettings reads it once it finds them
    // missing, without first making room for all of them. Each case comes
    // overstated by gigabytes and by a little, which QSettings can afford
    // to read here.
    void overstatedSizesAreNotReserved_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("qsettingsAffords");

        QTest::newRow("found by fuzzing: a list of texts")
            << QByteArray::fromBase64("W0dlbmVyYWxdCnY9QFZhcmlhbnQoXDBcMFwwXHY9QFZhXDBcMFx4NlFQb2ludFw3ZlwwXDBc"
                                      "MFwxXDBcMFwwXHgyKQo=")
            << QVariant(QStringList()) << false;
        // At the 24 bytes of a QString on a 64-bit platform, 0x40000000 elements would take some
        // 25 gigabytes. 50000 of them take 1.2 MB, little enough for QSettings yet far above the
        // 64 KB allowed to the parser for one block.
        for (const quint32 count : { quint32(0x40000000), quint32(50000) }) {
            const bool affords = count < 0x40000000;
            const auto row = [count](const char *name) -> QTestData & {
                return QTest::addRow("%s, %u", name, count);
            };
            // The one text that is there is dropped as well: a list that runs out of bytes comes
            // back empty, not shortened.
            row("list of texts") << variantFile(streamed(quint32(11), count, QString("a"))) << QVariant(QStringList())
                                 << affords;
            row("list of values") << variantFile(streamed(quint32(9), count, quint32(2), qint32(7)))
                                  << QVariant(QVariantList()) << affords;
            row("map") << variantFile(streamed(quint32(8), count, QString("k"), quint32(1), true))
                       << QVariant(QVariantMap()) << affords;
            row("list inside a list") << variantFile(streamed(quint32(9), quint32(1), quint32(11), count))
                                      << QVariant(QVariantList()) << affords;
            // A key of an odd length fails, and the value after it is still read.
            row("list after a broken key")
                << variantFile(streamed(quint32(8), quint32(1), quint32(3), quint32(11), count, QString("x")))
                << QVariant(QVariantMap()) << affords;
            // Doubled because a text's size is in bytes, two to a UTF-16 unit, and has to be even;
            // 0x40000000 * 2 still fits a quint32.
            row("text") << variantFile(streamed(quint32(10), count * 2, QString("a"))) << QVariant(QString())
                        << affords;
            row("bytes") << variantFile(streamed(quint32(12), count * 2, QByteArray("a"))) << QVariant(QByteArray())
                         << affords;
        }
    }
    void overstatedSizesAreNotReserved()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, value);
        QFETCH(bool, qsettingsAffords);
        bool overstated = false;
        std::optional<QMap<QString, QVariant>> parsed;
        {
            // Watched in a scope of its own, which ends before QSettings reads the text below,
            // where larger requests are expected. The result is declared outside so that it
            // outlives the watching.
            const LargestAllocation allocation;
            parsed = parseIniSettings(text, &overstated);
            QVERIFY2(allocation.bytes() < 64 * 1024, qPrintable(QString::number(allocation.bytes())));
        }
        QVERIFY(parsed);
        // The parser succeeds and still reports the overstated size, so a caller can tell such a
        // text from one whose counts are honest.
        QVERIFY(overstated);
        QCOMPARE(parsed->keys(), QStringList{ "v" });
        QCOMPARE(parsed->value("v").metaType(), value.metaType());
        QCOMPARE(parsed->value("v"), value);
        if (qsettingsAffords) {
            QString why;
            QVERIFY2(sameAsQSettings(*parsed, qsettingsReading(text), &why), qPrintable(why));
        }
    }

    // Random keys and values written by QSettings are read alike; random
    // damage to such a text is read alike or left to QSettings.
    void randomRoundTrips()
    {
        QRandomGenerator random(20261215);
        const QByteArray kDamage("\\\"=;,[]\n\r %@x0");
        const QString alphabet = QStringLiteral("aZ09 _-.%/\\=;,\"'@()[]\t\nü日😀");
        // Gives 0 to maxLength units. The emoji is two units of UTF-16, and one of them can be
        // drawn alone, so broken pairs are among the texts.
        const auto randomText = [&](int maxLength) {
            QString text;
            const int length = random.bounded(maxLength + 1);
            for (int n = 0; n < length; ++n)
                text += alphabet.at(random.bounded(alphabet.size()));
            return text;
        };
        for (int round = 0; round < 60; ++round) {
            QVariantMap values;
            const int count = 1 + random.bounded(6);
            for (int n = 0; n < count; ++n) {
                // The number keeps keys from falling together, and slashes are removed from the
                // random part so that the "/s" at the end decides whether there is a section.
                const QString key = QStringLiteral("k%1").arg(n) + randomText(6).remove(QLatin1Char('/'))
                        + (random.bounded(2) ? QStringLiteral("/s") : QString());
                QVariant value;
                switch (random.bounded(4)) {
                case 0: value = randomText(20); break;
                case 1: value = randomText(20).toUtf8() + char(random.bounded(256)); break;
                case 2: value = QStringList{randomText(5), randomText(5)}; break;
                default: value = random.bounded(1000); break;
                }
                values.insert(key, value);
            }
            const QByteArray text = written(values);
            verifyAgrees(text, true);
            // A failed check inside verifyAgrees returns just from there; without this the loop
            // would go on and the round would be lost. Percent encoding keeps control characters
            // of the text readable in the log.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(text.toPercentEncoding()))));
            QByteArray damaged = text;
            // One to three hits, each putting one byte in place of another, so the length stays;
            // the check for an empty text keeps the index from being drawn out of nothing.
            for (int hits = 1 + random.bounded(3); hits > 0 && !damaged.isEmpty(); --hits)
                damaged[random.bounded(damaged.size())] = kDamage[random.bounded(kDamage.size())];
            verifyAgrees(damaged, false);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("damaged round %1: %2").arg(round).arg(QString::fromLatin1(damaged.toPercentEncoding()))));
        }
    }
};

QTEST_GUILESS_MAIN(TestIniSettingsParser)
#include "tst_inisettingsparser.moc"
