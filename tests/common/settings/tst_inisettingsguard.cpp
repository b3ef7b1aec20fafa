/*
 * Tests the guard that goes through the text of a settings file before QSettings does and finds
 * the lines whose streamed values must not reach QDataStream. Stream bytes are wrapped in a line
 * of text, findUnreadableSettingsValues gives the byte ranges, withoutUnreadableSettingsValues
 * cuts them, and the rest is compared. QSettings itself, working on real files in m_dir, is the
 * reference for what a text means. On the write side isReadableSettingsValue has to refuse the
 * tested values whose written text would be found. The last test runs the same steps on files.
 */
#include <QTest>

#include "common/settings/inisettingsguard.h"
#include "common/settings/inisettingsparser.h"
#include "largestallocation.h"
#include "qsettingstext.h"
#include "variantstreamtext.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <QtEndian>

using namespace corvel;

namespace {

// Writes the parts one after another in the stream form of Qt 4.0, which QSettings uses for
// "@Variant". The C++ type of a part decides its width, so ids and counts are spelled quint32,
// four bytes each.
template<typename... Parts>
QByteArray streamed(const Parts &...parts)
{
    return streamedIn(QDataStream::Qt_4_0, parts...);
}

// Qt 4 type ids of the stream.
constexpr quint32 kList = 9;
constexpr quint32 kMap = 8;
constexpr quint32 kStringList = 11;
constexpr quint32 kInt = 2;
constexpr quint32 kPixmap = 65;

// A list naming four thousand million elements and holding one: QSettings
// would make room for all of them (128 GB) before finding them missing.
QByteArray forgedList()
{
    return streamed(kList, quint32(0xffffffff), kInt, qint32(7));
}

// A list nested `depth` lists deep, around one number.
QByteArray nestedList(int depth)
{
    // Each level is eight bytes, a list id and a count of 1, and its one element starts with the
    // next level's id, so repeating the pair nests it; depth 2 gives 8 + 8 + 8 bytes.
    return streamed(kList, quint32(1)).repeated(depth) + streamed(kInt, qint32(1));
}

// A QPixmap cannot be made without a QGuiApplication, and it streams just as a QImage does, so the
// image's bytes serve under another id. The id is the first four bytes, big-endian as QDataStream
// writes by default; the stream must be at least that long.
QByteArray withPixmapId(QByteArray imageStream)
{
    qToBigEndian<quint32>(kPixmap, imageStream.data());
    return imageStream;
}

} // namespace

// QSettings hands "@Variant" and "@DateTime" values to QDataStream, which
// asks for room for every element a count names before reading one: a
// forged count asks for over a hundred gigabytes. Every such value the client cannot read within its
// bytes is found before QSettings reads the file, in every form QSettings
// reads one.
class TestIniSettingsGuard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the read and the write files together and is not reset between rows, so no number is
    // used twice in a run and QSettings cannot answer from what it remembers of an earlier file.
    int m_files = 0;

    QString newFile(const QByteArray &text)
    {
        return settingsFileOf(m_dir.filePath(QStringLiteral("read-%1.ini").arg(++m_files)), text);
    }

    // What QSettings reads from the text.
    QVariantMap qsettingsReading(const QByteArray &text)
    {
        QSettings reader(newFile(text), QSettings::IniFormat);
        QVariantMap values;
        for (const QString &key : reader.allKeys())
            values.insert(key, reader.value(key));
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As in the client, QtGui's types (pictures, colours) are known.
        QVERIFY(QMetaType::fromType<QColor>().isValid());
    }

    // The forms of a line QSettings reads a value from; "%V" is the value's
    // text as QSettings writes it, "%R" the same text after its "@".
    void foundInEveryFormQSettingsReads_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::newRow("plain") << QByteArray("[General]\nk=kept\nv=%V\n");
        QTest::newRow("no section") << QByteArray("v=%V\nk=kept\n");
        QTest::newRow("in a section") << QByteArray("[S%20x]\nv=%V\n[General]\nk=kept\n");
        QTest::newRow("in a section given twice")
            << QByteArray("[S]\na=1\n[General]\nk=kept\n[S]\nv=%V\n");
        QTest::newRow("spaces around") << QByteArray("k=kept\n  \t v  =  %V  \t\n");
        QTest::newRow("quoted") << QByteArray("k=kept\nv=\"%V\"\n");
        QTest::newRow("quoted with spaces") << QByteArray("k=kept\nv= \"%V\"  \n");
        QTest::newRow("first of a list") << QByteArray("k=kept\nv=%V, x\n");
        QTest::newRow("last of a list") << QByteArray("k=kept\nv=x, %V\n");
        // The escape ends at the V after it, which is no hex digit, and gives the @. The raw text
        // thus does not contain "@Variant(", and a search for that would miss a value QSettings
        // does stream.
        QTest::newRow("at sign escaped") << QByteArray("k=kept\nv=\\x40%R\n");
        QTest::newRow("at sign as an octal escape") << QByteArray("k=kept\nv=\\100%R\n");
        QTest::newRow("byte order mark dropped after an escape") << QByteArray("k=kept\nv=\\x40\xEF\xBB\xBF%R\n");
        // A backslash at the line's end joins the lines, here in the middle of the form's name, so
        // the value has to be found across two lines of text.
        QTest::newRow("continued line") << QByteArray("k=kept\nv=@Var\\\niant(%P)\n");
        QTest::newRow("continued windows line") << QByteArray("k=kept\nv=@Var\\\r\niant(%P)\n");
        QTest::newRow("after a comment line") << QByteArray("; a note\nk=kept\n;v=1\nv=%V\n");
        QTest::newRow("after a comment behind a value") << QByteArray("k=kept ; a note\nv=%V\n");
        QTest::newRow("before a comment") << QByteArray("k=kept\nv=%V;note\n");
        QTest::newRow("windows line ends") << QByteArray("[General]\r\nk=kept\r\nv=%V\r\n");
        QTest::newRow("old mac line ends") << QByteArray("[General]\rk=kept\rv=%V\r");
        QTest::newRow("no line end") << QByteArray("k=kept\nv=%V");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFk=kept\nv=%V\n");
        QTest::newRow("after an unclosed section") << QByteArray("[S\nv=%V\n[General]\nk=kept\n");
        QTest::newRow("after a line without a key") << QByteArray("k=kept\ngarbage\nv=%V\n");
        QTest::newRow("key with escapes") << QByteArray("k=kept\nv%20w\\x=%V\n");
    }

    // Each form with an honest list is read by QSettings through QDataStream,
    // and nothing is found; the same with a forged count is found, and the
    // text without it keeps every other value.
    void foundInEveryFormQSettingsReads()
    {
        QFETCH(QByteArray, form);
        // Fills one form from one stream: %V takes the full text, %R the text without its first
        // character, the @, and %P just the escaped bytes, for forms that spell the name
        // themselves.
        const auto filled = [&form](const QByteArray &stream) {
            const QByteArray value = variantText(stream);
            QByteArray text = form;
            return text.replace("%V", value).replace("%R", value.mid(1)).replace("%P", escapedBytes(stream));
        };
        const QByteArray honest = filled(streamed(kList, quint32(1), kInt, qint32(7)));
        QVERIFY(findUnreadableSettingsValues(honest).isEmpty());
        // The key whose value QSettings read through QDataStream, alone or in a list.
        const QVariantMap honestReading = qsettingsReading(honest);
        // Searching by value finds the key whatever name the form gives it; rows with a comma give
        // a list that holds the streamed list, hence the second test with contains().
        const QVariant streamedValue = QVariantList{ 7 };
        QString key;
        for (auto it = honestReading.cbegin(); it != honestReading.cend(); ++it) {
            if (it.value() == streamedValue || it.value().toList().contains(streamedValue))
                key = it.key();
        }
        // Without this, a form QSettings takes for plain text would pass and prove nothing.
        QVERIFY2(!key.isEmpty(), "QSettings did not read the value through QDataStream");
        QCOMPARE(honestReading.value("k"), QVariant("kept"));

        const QByteArray forged = filled(forgedList());
        // Watching starts after the honest half and lasts to the end of the slot, so the finding,
        // the cutting and the QSettings reading of the kept text share one bound of 64 MB. Under a
        // sanitizer bytes() is 0 and the bound holds by itself.
        const LargestAllocation allocation;
        const QList<SettingsTextLine> lines = findUnreadableSettingsValues(forged);
        QCOMPARE(lines.size(), 1);
        const QByteArray line = forged.mid(lines.first().start, lines.first().length);
        // Looks for "iant(" rather than the full name, since the continued rows break the name
        // after "@Var".
        QVERIFY2(line.contains("iant("), line.constData());
        const QByteArray kept = withoutUnreadableSettingsValues(forged, lines);
        QVERIFY(findUnreadableSettingsValues(kept).isEmpty());
        QVariantMap expected = honestReading;
        expected.remove(key);
        QCOMPARE(qsettingsReading(kept), expected);
        QVERIFY2(allocation.bytes() < (size_t(64) << 20), qPrintable(QString::number(allocation.bytes())));
    }

    // Values QSettings reads through QDataStream that the client never
    // stores there, or that name more than they hold.
    void unreadableValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QByteArray imageStream = streamed(QVariant(image));
        QTest::newRow("picture") << variantText(imageStream);
        QTest::newRow("pixmap") << variantText(withPixmapId(imageStream));
        QTest::newRow("colour") << variantText(streamed(QVariant(QColor(Qt::red))));
        QTest::newRow("rectangle") << variantText(streamed(QVariant(QRect(1, 2, 3, 4))));
        QTest::newRow("address") << variantText(streamed(QVariant(QUrl("https://example.com"))));
        // QSettings puts date and time values in the "@DateTime" form, so one inside "@Variant" is
        // refused even though it is whole.
        QTest::newRow("date and time in the Qt 4 form")
            << variantText(streamed(QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC))));
        QTest::newRow("date and time in a time zone") << dateTimeText(streamedIn(
                QDataStream::Qt_5_6, QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), QTimeZone(3600)))));
        // The Qt 5.6 form has a null flag byte after the type id, hence the qint8(0) that the Qt
        // 4.0 rows lack.
        QTest::newRow("list in the date and time form")
            << dateTimeText(streamedIn(QDataStream::Qt_5_6, kList, qint8(0), quint32(0xffffffff), kInt, qint32(1)));
        QTest::newRow("unknown type") << variantText(streamed(quint32(127), QByteArray("Nope")));
        QTest::newRow("lists nested 40 deep") << variantText(nestedList(40));
        // The first depth past the limit; readableValues has the 32 levels that still pass.
        QTest::newRow("lists nested 33 deep") << variantText(nestedList(33));
        QTest::newRow("forged list") << variantText(forgedList());
        QTest::newRow("forged list of texts") << variantText(streamed(kStringList, quint32(0xffffffff), QString("a")));
        QTest::newRow("forged map") << variantText(streamed(kMap, quint32(0xffffffff), QString("k"), kInt, qint32(1)));
        QTest::newRow("forged list inside a map")
            << variantText(streamed(kMap, quint32(1), QString("k")) + forgedList());
        QTest::newRow("forged list 30 deep") << variantText(streamed(kList, quint32(1)).repeated(30) + forgedList());
        QTest::newRow("forged text") << variantText(streamed(quint32(10), quint32(0x7ffffffe), QString("a")));
        QTest::newRow("forged bytes") << variantText(streamed(quint32(12), quint32(0x7ffffffe), QByteArray("a")));
        QTest::newRow("forged list in a list of values") << "x, " + variantText(forgedList());
    }
    void unreadableValues()
    {
        QFETCH(QByteArray, value);
        const QByteArray text = "[General]\nk=kept\n[S]\nv=" + value + "\n";
        const QList<SettingsTextLine> lines = findUnreadableSettingsValues(text);
        // The range starts at the key and stops before the line end. For a value of 20 bytes it is
        // 22 long, and cutting it leaves the empty line seen in the next check.
        QCOMPARE(lines, QList<SettingsTextLine>({ { qsizetype(text.indexOf("v=")), qsizetype(value.size() + 2) } }));
        QCOMPARE(withoutUnreadableSettingsValues(text, lines), QByteArray("[General]\nk=kept\n[S]\n\n"));
    }

    // What the client stores in the file is read by the client's own reader
    // as QSettings reads it, and nothing of it is found.
    void readableValues_data()
    {
        QTest::addColumn<QVariant>("value");
        const QByteArray apps = R"([{"appName": "a", "appPath": null, "n": 1.5, "m": 3, "f": true, "l": [1, "x"]}])";
        QTest::newRow("text") << QVariant("text");
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01@Variant(", 11));
        // A text that starts with @ is written with a second one in front, which marks it as text,
        // so it must not be taken for a streamed value.
        QTest::newRow("text like a variant") << QVariant(QString("@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)"));
        QTest::newRow("list of texts") << QVariant(QStringList{ "a", "@Variant(x)" });
        QTest::newRow("map of lists") << QVariant(QVariantMap{ { "example.com", QStringList{ "10.0.0.1" } } });
        QTest::newRow("JSON array") << QVariant(QJsonDocument::fromJson(apps).array());
        QTest::newRow("values of a JSON array") << QJsonDocument::fromJson(apps).array().toVariantList().constFirst();
        QTest::newRow("list of values from JSON") << QVariant(QJsonDocument::fromJson(apps).array().toVariantList());
        QTest::newRow("local date and time") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QTest::newRow("date and time in UTC") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QTest::newRow("date and time at an offset")
            << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600));
        // QSettings writes this as "@Rect(1 2 3 4)", without QDataStream; the same rectangle
        // inside "@Variant" is among the unreadable values.
        QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4));
        QVariant deep = 1;
        for (int level = 0; level < 32; ++level)
            deep = QVariantList{ deep };
        QTest::newRow("lists nested 32 deep") << deep;
    }
    void readableValues()
    {
        QFETCH(QVariant, value);
        QVERIFY(isReadableSettingsValue(value));
        const QByteArray text =
                qsettingsText(m_dir.filePath(QStringLiteral("write-%1.ini").arg(++m_files)), { { "S/v", value } });
        QVERIFY(findUnreadableSettingsValues(text).isEmpty());
        const QVariantMap expected = qsettingsReading(text);
        const std::optional<QMap<QString, QVariant>> parsed = parseIniSettings(text);
        // The parser may leave a text to QSettings, as it does with the rectangle; what it does
        // take has to agree.
        if (parsed) {
            QCOMPARE(parsed->keys(), expected.keys());
            QCOMPARE(parsed->value("S/v").metaType(), expected.value("S/v").metaType());
            QCOMPARE(parsed->value("S/v"), expected.value("S/v"));
        }
    }

    // A value whose text would be found is refused before it is written.
    void valuesThatWouldNotReadBack_data()
    {
        QTest::addColumn<QVariant>("value");
        QVariant deep = 1;
        for (int level = 0; level < 40; ++level)
            deep = QVariantList{ deep };
        QTest::newRow("lists nested 40 deep") << deep;
        // QSettings writes a list of two as parts between commas, so the deep list is one part of
        // the line here, where a list of one is streamed whole.
        QTest::newRow("in a list of two") << QVariant(QVariantList{ 1, deep });
        QTest::newRow("colour") << QVariant(QColor(Qt::red));
        QTest::newRow("address") << QVariant(QUrl("https://example.com"));
        QTest::newRow("date and time in a time zone")
            << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), QTimeZone(3600)));
    }
    void valuesThatWouldNotReadBack()
    {
        QFETCH(QVariant, value);
        QVERIFY(!isReadableSettingsValue(value));
        const QByteArray text =
                qsettingsText(m_dir.filePath(QStringLiteral("write-%1.ini").arg(++m_files)), { { "S/v", value } });
        // Ties the check before writing to the finding after it: a change to either rule has to be
        // made in both.
        QCOMPARE(findUnreadableSettingsValues(text).size(), 1);
    }

    void settingsFiles()
    {
        const QString sound = newFile("[General]\nk=kept\n");
        QVERIFY(!holdsUnreadableSettingsValues(sound));
        QVERIFY(setAsideUnreadableSettingsValues(sound).isEmpty());
        QVERIFY(!holdsUnreadableSettingsValues(m_dir.filePath("missing.ini")));

        const QByteArray text = "[General]\nk=kept\nv=" + variantText(forgedList()) + "\n";
        const QString damaged = newFile(text);
        // Group read is set so that the two files can differ later: the copy must be for its owner
        // alone, while the damaged file keeps its group permission.
        QFile::setPermissions(damaged, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        QVERIFY(holdsUnreadableSettingsValues(damaged));
        const QString copy = setAsideUnreadableSettingsValues(damaged);
        QVERIFY(copy.startsWith(damaged + ".unreadable-"));
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), text);
        // The User flags speak of whoever runs the test and come on top of the Owner flags, so
        // they are masked out.
        QCOMPARE(copied.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!holdsUnreadableSettingsValues(damaged));
        QCOMPARE(QFile::permissions(damaged) & QFileDevice::ReadGroup, QFileDevice::ReadGroup);
        QCOMPARE(QSettings(damaged, QSettings::IniFormat).allKeys(), QStringList{ "k" });
    }
};

QTEST_GUILESS_MAIN(TestIniSettingsGuard)
#include "tst_inisettingsguard.moc"
