/*
 * Compares the INI text produced by IniSettingsWriter with what QSettings gives for the same map,
 * byte for byte. Data functions supply fixed rows and seeded random maps; the test bodies
 * serialize them and take the expected text from qsettingsText, under a new file name for each
 * comparison. Round trips go through parseIniSettings and a second QSettings on a copy of the
 * file. Later tests hold on to one writer across several writes, because the text it keeps from an
 * earlier write must not leak into a later one. The random generators have fixed seeds, so a
 * failing row can be run again.
 */
#include <QTest>

#include "common/settings/inisettingsparser.h"
#include "common/settings/inisettingswriter.h"
#include "qsettingstext.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

using corvel::IniSettingsWriter;

namespace {

// Text with what QSettings escapes: quotes, separators, control characters
// before hex digits, leading "@", spaces at the ends, and non-ASCII up to
// characters outside the basic plane.
QString randomText(QRandomGenerator &random, int maxLength)
{
    // The literal "\x1f" "f" is split in two because a hex escape takes in every hex digit that
    // follows; joined, it would name one different character.
    static const QString kPieces[] = {
        QStringLiteral("a"),  QStringLiteral("Z9"), QStringLiteral(" "),  QStringLiteral("\""),
        QStringLiteral("\\"), QStringLiteral(";"),  QStringLiteral(","),  QStringLiteral("="),
        QStringLiteral("@"),  QStringLiteral("\n"), QStringLiteral("\t"), QStringLiteral("\x1f" "f"),
        QStringLiteral("é"),  QStringLiteral("ß"),  QStringLiteral("中文"), QStringLiteral("😀"),
        QStringLiteral("\x7f"), QStringLiteral("/"), QStringLiteral("%"), QStringLiteral("[x]"),
    };
    QString text;
    // The upper bound of bounded() is exclusive, hence the + 1. The length counts pieces, not
    // characters: four pieces may give more than four QChars, and zero gives an empty text.
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += kPieces[random.bounded(int(std::size(kPieces)))];
    // About one text in twelve ends in a null character followed by the hex digit 1, which must
    // not read as part of the null's escape.
    if (random.bounded(12) == 0)
        text += QChar::Null + QStringLiteral("1");
    return text;
}

QVariant randomValue(QRandomGenerator &random)
{
    switch (random.bounded(7)) {
    case 0: {
        // Sizes run from 0 to 63, so empty arrays occur too. The array starts uninitialized and
        // must be filled before it is returned.
        QByteArray bytes(int(random.bounded(64)), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    case 1:
        return QStringList{randomText(random, 4), randomText(random, 4), randomText(random, 2)};
    case 2:
        return random.bounded(2) == 1;
    case 3:
        return int(random.bounded(-100000, 100000));
    case 4:
        // The shift clears the top bit, so the value fits a qlonglong without turning negative.
        // Negative numbers come from the int case above.
        return qlonglong(random.generate64() >> 1);
    case 5:
        return QVariant();
    default:
        return randomText(random, 12);
    }
}

// Builds a key with or without a section. The digit 0 to 4 behind the name lets some keys of a map
// share a name, while "x/y" adds a further slash: section "Conf" with name "x/y" and digit 3 gives
// "Conf/x/y3".
QString randomKey(QRandomGenerator &random)
{
    static const QString kSections[] = {QString(), QStringLiteral("Conf"), QStringLiteral("Servers"),
                                        QStringLiteral("general"), QStringLiteral("Wöld"), QStringLiteral("a b")};
    static const QString kNames[] = {QStringLiteral("key"), QStringLiteral("Key"), QStringLiteral("k.e-y_1"),
                                     QStringLiteral("with space"), QStringLiteral("ключ"), QStringLiteral("x/y"),
                                     QStringLiteral("100%"), QStringLiteral("😀")};
    const QString &section = kSections[random.bounded(int(std::size(kSections)))];
    const QString name = kNames[random.bounded(int(std::size(kNames)))] + QString::number(random.bounded(5));
    return section.isEmpty() ? name : section + QLatin1Char('/') + name;
}

} // namespace

// The store writes its file without QSettings: what it writes must be what
// QSettings writes for the same keys and values, byte for byte, and read back
// the same by QSettings and by the store's own reader.
class TestIniSettingsWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // Raises the counter on every call, so no two calls in a run share a file. A reused name could
    // bring in keys from an earlier write or an answer from the QSettings cache.
    QString nextFile() { return m_dir.filePath(QStringLiteral("written-%1.ini").arg(++m_files)); }

    // Checks the text first, then both readers on it. A failing QVERIFY2 or QCOMPARE returns from
    // this helper but not from its caller, so a caller that does more afterwards would carry on
    // after a failure.
    void verifyWritesAsQSettings(const QVariantMap &values)
    {
        const QString fileName = nextFile();
        const QByteArray expected = qsettingsText(fileName, values);
        IniSettingsWriter writer;
        const std::optional<QByteArray> written = writer.serialize(values);
        // Serialize reports a refusal as an empty optional, so this check has to come before the
        // dereference below.
        QVERIFY2(written, "the writer refused values QSettings writes");
        QCOMPARE(*written, expected);
        // Written a second time from the kept escapes: the same bytes.
        QCOMPARE(*writer.serialize(values), expected);

        const std::optional<QVariantMap> readBack = corvel::parseIniSettings(*written);
        QVERIFY2(readBack, "the store's reader cannot read what was written");
        // Read from a file of its own: QSettings answers from its in-process
        // cache for the file it wrote.
        const QString copy = nextFile();
        QFile copyFile(copy);
        // Comparing the count with the full size also catches a short write. The close that
        // follows flushes the data before QSettings opens the copy.
        QVERIFY(copyFile.open(QIODevice::WriteOnly) && copyFile.write(*written) == written->size());
        copyFile.close();
        const QSettings settings(copy, QSettings::IniFormat);
        QStringList keys = settings.allKeys();
        // The keys of a QVariantMap come out sorted, so the list from QSettings has to be in the
        // same order for the comparison.
        keys.sort();
        QCOMPARE(readBack->keys(), keys);
        // The store's reader is held against QSettings, not against the input values: INI text
        // does not keep every type, and the int 7 comes back from QSettings as the string "7".
        for (const QString &key : keys)
            QCOMPARE(readBack->value(key), settings.value(key));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writesWhatQSettingsWrites_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            everyByte += char(byte);
        // One MiB of random bytes, a large value among small ones in the same map. Seed 88 makes
        // them the same on every run.
        QByteArray encryptedList(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(88);
        for (char &byte : encryptedList)
            byte = char(random.bounded(256));

        QTest::newRow("nothing") << QVariantMap();
        QTest::newRow("the store's keys")
                << QVariantMap{{QStringLiteral("Conf/encrypted"), true},
                               {QStringLiteral("Servers/serversList"), encryptedList},
                               {QStringLiteral("Servers/defaultServerId"), QStringLiteral("id-42")},
                               {QStringLiteral("Conf/installationUuid"), QStringLiteral("{1-2}")},
                               {QStringLiteral("language"), 7}};
        QTest::newRow("every byte") << QVariantMap{{QStringLiteral("bytes"), everyByte}};
        QTest::newRow("bytes needing quotes") << QVariantMap{{QStringLiteral("b"), QByteArray("a;b,c=d")}};
        // The explicit length 7 is needed because the first byte is zero, where a plain C string
        // would end; it covers the six bytes spelled out and the literal's own terminator. The
        // digits 0 and f follow an escaped byte and could be read as part of it, while g is no hex
        // digit.
        QTest::newRow("escapes before hex digits")
                << QVariantMap{{QStringLiteral("t"), QString(QChar::Null) + QStringLiteral("1\x1f" "a\x01g")},
                               {QStringLiteral("b"), QByteArray("\x00" "0\xff" "f\x80" "g", 7)}};
        // Plain strings that look like the marks QSettings puts on encoded values. They must come
        // back as text, not as a byte array or a variant.
        QTest::newRow("leading at and spaces")
                << QVariantMap{{QStringLiteral("a"), QStringLiteral("@ByteArray(x)")},
                               {QStringLiteral("b"), QStringLiteral(" padded ")},
                               {QStringLiteral("c"), QStringLiteral("@Variant(")}};
        // The comma in the one-item list belongs to the item and must not split it in two. The
        // three-item list puts an empty item, a leading "@" and a leading space side by side.
        QTest::newRow("lists") << QVariantMap{{QStringLiteral("empty"), QStringList()},
                                              {QStringLiteral("one"), QStringList{QStringLiteral("x,y")}},
                                              {QStringLiteral("three"), QStringList{QString(), QStringLiteral("@a"),
                                                                                     QStringLiteral(" b")}}};
        // QSettings writes keys without a section, such as z, under [General], so a group really
        // named General, in either case, needs a different header. In "Sec/deep/er" just the part
        // before the first slash is the section.
        QTest::newRow("sections and escaped keys")
                << QVariantMap{{QStringLiteral("General/x"), 1},
                               {QStringLiteral("general/y"), 2},
                               {QStringLiteral("z"), 3},
                               {QStringLiteral("Sec/deep/er"), 4},
                               {QStringLiteral("Ä b/ключ %"), 5},
                               {QStringLiteral("emoji/😀"), 6}};
        // Covers the ends of the integer types: 1 << 40 does not fit 32 bits, and qulonglong(-1)
        // is 18446744073709551615, which would come out as -1 if handled as signed.
        QTest::newRow("numbers and flags")
                << QVariantMap{{QStringLiteral("i"), -5},
                               {QStringLiteral("u"), 7u},
                               {QStringLiteral("l"), qlonglong(1) << 40},
                               {QStringLiteral("ul"), qulonglong(-1)},
                               {QStringLiteral("f"), false},
                               {QStringLiteral("none"), QVariant()}};
        for (quint32 seed = 1; seed <= 40; ++seed) {
            QRandomGenerator keys(seed);
            QVariantMap values;
            // Gives 1 to 11 draws. A key drawn twice replaces its earlier value, so the map may
            // hold fewer entries than count.
            const int count = int(keys.bounded(1, 12));
            for (int i = 0; i < count; ++i)
                values.insert(randomKey(keys), randomValue(keys));
            QTest::addRow("seed %u", seed) << values;
        }
    }

    void writesWhatQSettingsWrites()
    {
        QFETCH(QVariantMap, values);
        verifyWritesAsQSettings(values);
    }

    // Types the store does not keep go to QSettings whole.
    void leavesOtherTypesToQSettings_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("double") << QVariant(1.5);
        QTest::newRow("date") << QVariant(QDateTime::fromSecsSinceEpoch(0));
        QTest::newRow("variant list") << QVariant(QVariantList{1, 2});
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), 1}});
        // This one is a QString, a type the writer does take, but 0xd800 without its second half
        // has no valid UTF-8 form.
        QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xd800)));
    }

    // One value the writer cannot take makes it refuse the whole map, even though "ok" alone would
    // pass. The second check does the same for a key: the slashes at its ends are enough, though
    // the value is a plain int.
    void leavesOtherTypesToQSettings()
    {
        QFETCH(QVariant, value);
        IniSettingsWriter writer;
        QVERIFY(!writer.serialize({{QStringLiteral("ok"), 1}, {QStringLiteral("other"), value}}));
        QVERIFY(!writer.serialize({{QStringLiteral("/not/normal/"), 1}}));
    }

    // A change of one key after another: each write matches QSettings, also
    // when kept escapes belong to keys that changed or went.
    void keptEscapesFollowChanges()
    {
        IniSettingsWriter writer;
        QVariantMap values{{QStringLiteral("a"), QByteArray("one")}, {QStringLiteral("b"), QStringLiteral("x")}};
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
        values[QStringLiteral("a")] = QStringLiteral("one");
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
        values.remove(QStringLiteral("b"));
        values[QStringLiteral("c")] = QByteArray("two");
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
        values[QStringLiteral("b")] = QStringLiteral("y");
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
    }

    // A byte array written before and changed since is escaped again only
    // from around its first change; what is written is still what QSettings
    // writes. Rows change it at the tail (a server added to the encrypted
    // list), in the middle, at its start, where escaping takes up again, and
    // so that it comes to need quotes or no longer does.
    void aChangedByteArrayIsWrittenAsQSettingsWritesIt_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QRandomGenerator random(11);
        QByteArray bytes(20000, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        // Without these three characters the value needs no quotes, so the rows below can add or
        // drop the need for them with a single byte.
        QByteArray unquoted = bytes;
        for (char &byte : unquoted) {
            if (byte == ';' || byte == ',' || byte == '=')
                byte = 'q';
        }
        // Takes the array by value, so the caller's copy stays as it was. Inverting all bits
        // guarantees a different byte, for example 0x00 becomes 0xff. The position must lie inside
        // the array.
        const auto changedAt = [](QByteArray from, qsizetype at) {
            from[at] = char(~from[at]);
            return from;
        };
        QTest::newRow("tail appended") << bytes << bytes + QByteArray(700, '\x80');
        QTest::newRow("last byte changed") << bytes << changedAt(bytes, bytes.size() - 1);
        QTest::newRow("middle byte changed") << bytes << changedAt(bytes, 9000);
        QTest::newRow("first byte changed") << bytes << changedAt(bytes, 0);
        // The positions 8192 here and 4096 below are spelled out, not taken from the writer, so
        // they have to move along with the points where it takes up escaping.
        QTest::newRow("changed where escaping takes up again") << bytes << changedAt(bytes, 8192);
        QTest::newRow("cut short") << bytes << bytes.first(10001);
        QTest::newRow("cut where escaping takes up again") << bytes << bytes.first(8192);
        QTest::newRow("emptied") << bytes << QByteArray("");
        // A hex digit right behind an escape is escaped too: the state is
        // carried across the point where escaping takes up again.
        QByteArray digitBehindEscape = unquoted;
        // Byte 0x90 is written as \x90, so the a behind it must become \x61, and the b behind that
        // \x62. The change at 5000 lies after 4096, so work resumed there has to know that the
        // byte before it ended in an escape.
        digitBehindEscape[4095] = '\x90';
        digitBehindEscape[4096] = 'a';
        digitBehindEscape[4097] = 'b';
        QTest::newRow("hex digits behind an escape across the point") << digitBehindEscape
                                                                       << changedAt(digitBehindEscape, 5000);
        // Just the last byte differs, yet the opening quote belongs in front of the whole value,
        // so the start of the text changes as well.
        QTest::newRow("comes to need quotes") << unquoted << unquoted + ";";
        QTest::newRow("no longer needs quotes") << unquoted + "," << unquoted + "x";
        // Quotes are needed before and after, but because of another byte: the ";" at 20000
        // becomes "!", and the "=" at 40001 takes over.
        QTest::newRow("first quoted byte changed") << (unquoted + ";" + unquoted) << (unquoted + "!" + unquoted + "=");
    }

    void aChangedByteArrayIsWrittenAsQSettingsWritesIt()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        IniSettingsWriter writer;
        const QString key = QStringLiteral("Servers/serversList");
        QVariantMap values{{key, before}, {QStringLiteral("Conf/x"), 1}};
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
        values[key] = after;
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
        // And back: the kept text now belongs to the changed bytes.
        values[key] = before;
        QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
    }

    // The pieces of a write stay as they were while later writes escape
    // changed values (into the memory of their earlier texts when free).
    void piecesOutliveLaterWrites()
    {
        QByteArray list(64 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char &byte : list)
            byte = char(random.bounded(256));
        IniSettingsWriter writer;
        QVariantMap values{{QStringLiteral("Servers/serversList"), list}, {QStringLiteral("Conf/x"), 1}};
        // Taken before the loop changes the list, so it describes the map the pieces were made
        // from.
        const QByteArray expected = qsettingsText(nextFile(), values);
        const std::optional<QByteArrayList> pieces = writer.serializeInPieces(values);
        // With a single piece the test would say little about values held apart from the rest of
        // the text.
        QVERIFY(pieces && pieces->size() > 1);
        for (int n = 0; n < 3; ++n) {
            list[n] = char(~list[n]);
            values[QStringLiteral("Servers/serversList")] = list;
            QCOMPARE(*writer.serialize(values), qsettingsText(nextFile(), values));
        }
        // Joined after the three later writes on purpose: join copies the bytes, so an earlier
        // join would hide a piece overwritten in the meantime.
        QCOMPARE(pieces->join(), expected);
    }
};

// Provides a main without a GUI application, so the test runs with no display. The moc file is
// included because the Q_OBJECT class is defined in this source, not in a header.
QTEST_GUILESS_MAIN(TestIniSettingsWriter)
#include "tst_inisettingswriter.moc"
