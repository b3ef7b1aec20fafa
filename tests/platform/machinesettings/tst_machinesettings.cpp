/*
 * Checks MachineSettings against real files in a temporary folder that is emptied before each
 * test. Plain QSettings and raw byte helpers prepare the files and read them back, so what is on
 * disk is judged apart from the class under test. The tests cover writing and reading, the
 * permissions of what is created, and moveFrom, which merges an earlier file into the current one
 * and clears away the folders it leaves empty. Failures are forced by putting a plain file where a
 * folder is needed or by damaging the earlier file.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "platform/machinesettings/machinesettings.h"

using namespace corvel::platform;

// The machine-wide settings file: values read back, a file and folders only
// their writer may change, and the one move from where an earlier version
// kept them.
class TestMachineSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    static bool writeSettings(const QString &file, const QVariantMap &values)
    {
        QSettings settings(file, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        // QSettings writes lazily, so status() says nothing about the disk until sync() has run.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

    static bool writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        // The parent folders come first because QFile does not create them; a short write counts
        // as a failure too.
        return QDir().mkpath(QFileInfo(file).path()) && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }

    static QByteArray bytes(const QString &file)
    {
        QFile in(file);
        // The marker keeps an absent file apart from an empty one, which would both read as no
        // bytes.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Qt Test calls init() before every data row as well, so no row sees files of the row
        // before it. The folder itself goes too and is made again under the same path.
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void valuesReadBack()
    {
        MachineSettings settings(path(QStringLiteral("state/machine-settings.conf")));
        QCOMPARE(settings.value(QStringLiteral("strictKillSwitchEnabled"), false), QVariant(false));
        // With the mask cleared, the permission bits come from the code under test alone. Under a
        // common mask of 022, a file asked for with 0666 would end up as 0644 and the check below
        // would pass for the wrong reason. The mask is put back before the first QVERIFY, which
        // returns from the function when it fails.
        const mode_t umask = ::umask(0);
        const Status written = settings.setValue(QStringLiteral("strictKillSwitchEnabled"), true);
        ::umask(umask);
        QVERIFY(written);
        QVERIFY(settings.setValue(QStringLiteral("protectionOwner"), qint64(1000)));
        QCOMPARE(settings.value(QStringLiteral("strictKillSwitchEnabled")).toBool(), true);
        // A second object on the same path shows that the value does not depend on the first
        // object's state.
        QCOMPARE(MachineSettings(settings.filePath()).value(QStringLiteral("protectionOwner")).toLongLong(), 1000);

        const QFile::Permissions othersWrite = QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFileInfo(settings.filePath()).permissions() & othersWrite, QFile::Permissions());
        QCOMPARE(QFileInfo(path(QStringLiteral("state"))).permissions() & othersWrite, QFile::Permissions());
    }

    // A write that cannot be done says which call failed and changes nothing.
    void failedWrite()
    {
        // A plain file in the folder's place makes mkdir fail for root as well, which taking away
        // permissions would not.
        QVERIFY(writeBytes(path(QStringLiteral("state")), "not a folder"));
        MachineSettings settings(path(QStringLiteral("state/machine-settings.conf")));
        const Status written = settings.setValue(QStringLiteral("strictKillSwitchEnabled"), true);
        QVERIFY(!written);
        QCOMPARE(written.failure().call(), std::string("mkdir"));
        QCOMPARE(bytes(path(QStringLiteral("state"))), QByteArray("not a folder"));
        // The default comes back, so the refused value was not kept in memory either.
        QCOMPARE(settings.value(QStringLiteral("strictKillSwitchEnabled"), false), QVariant(false));
    }

    void moveFromEarlierFile_data()
    {
        QTest::addColumn<QVariantMap>("earlier");      // empty: no earlier file
        QTest::addColumn<QVariantMap>("current");      // empty: no current file
        QTest::addColumn<QString>("neighbour");        // a file beside the earlier one, relative to its top
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<bool>("topKept");

        // INI values read back as strings, so the maps hold strings and can be compared whole.
        const QVariantMap all { { "strictKillSwitchEnabled", "true" },
                                { "killSwitchHeld", "true" },
                                { "protectionOwner", "1000" } };
        QTest::newRow("nothing earlier") << QVariantMap() << QVariantMap() << QString() << QVariantMap() << false;
        QTest::newRow("every value moves") << all << QVariantMap() << QString() << all << false;
        // The two files disagree on one key: true in the earlier, false in the current. The result
        // keeps false and takes the other two values from the earlier file.
        QVariantMap merged = all;
        merged.insert("strictKillSwitchEnabled", "false");
        QTest::newRow("a value written here wins")
            << all << QVariantMap { { "strictKillSwitchEnabled", "false" } } << QString() << merged << false;
        // The neighbour sits in Software, so only the Maker folder below it becomes empty;
        // Software and the folders above it up to the top have to stay.
        QTest::newRow("folders holding more stay")
            << all << QVariantMap() << QStringLiteral("HKEY_LOCAL_MACHINE/Software/other.conf") << all << true;
    }

    void moveFromEarlierFile()
    {
        QFETCH(QVariantMap, earlier);
        QFETCH(QVariantMap, current);
        QFETCH(QString, neighbour);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, topKept);

        const QString top = path(QStringLiteral("machine-settings"));
        const QString earlierFile = top + QStringLiteral("/HKEY_LOCAL_MACHINE/Software/Maker/Product.conf");
        if (!earlier.isEmpty())
            QVERIFY(writeSettings(earlierFile, earlier));
        if (!neighbour.isEmpty())
            QVERIFY(writeBytes(top + u'/' + neighbour, "x=1\n"));
        MachineSettings settings(path(QStringLiteral("machine-settings.conf")));
        if (!current.isEmpty())
            QVERIFY(writeSettings(settings.filePath(), current));

        // Having no earlier file counts as success, as the first row and the repeated call at the
        // end both rely on.
        QVERIFY(settings.moveFrom(earlierFile, top));

        QVariantMap stored;
        const QSettings read(settings.filePath(), QSettings::IniFormat);
        for (const QString &name : read.allKeys())
            stored.insert(name, read.value(name));
        QCOMPARE(stored, expected);
        QVERIFY(!QFileInfo::exists(earlierFile));
        QCOMPARE(QFileInfo::exists(top), topKept);
        if (!neighbour.isEmpty()) {
            QCOMPARE(bytes(top + u'/' + neighbour), QByteArray("x=1\n"));
            // The file's own folder goes even where a neighbour keeps the folders above it.
            QVERIFY(!QFileInfo::exists(QFileInfo(earlierFile).path()));
        }
        // Once moved, a second start finds nothing to move.
        QVERIFY(settings.moveFrom(earlierFile, top));
    }

    // An earlier file that cannot be taken over stays where it is, and so
    // does what is stored here.
    void failedMoveChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("earlierBytes");
        QTest::addColumn<bool>("currentBlocked");
        QTest::addColumn<QString>("failedCall");

        // The section header lacks its closing bracket, which QSettings reports as a format error,
        // so the move ends at the reading step.
        QTest::newRow("earlier file not a settings file")
            << QByteArray("[General\nstrictKillSwitchEnabled=true\n") << false << "QSettings read";
        // Here the earlier file is well formed and the failure comes from the writing side, where
        // a plain file named state blocks the folder.
        QTest::newRow("current file cannot be written")
            << QByteArray("[General]\nstrictKillSwitchEnabled=true\n") << true << "mkdir";
    }

    void failedMoveChangesNothing()
    {
        QFETCH(QByteArray, earlierBytes);
        QFETCH(bool, currentBlocked);
        QFETCH(QString, failedCall);

        const QString top = path(QStringLiteral("machine-settings"));
        const QString earlierFile = top + QStringLiteral("/HKEY_LOCAL_MACHINE/Software/Maker/Product.conf");
        QVERIFY(writeBytes(earlierFile, earlierBytes));
        if (currentBlocked)
            QVERIFY(writeBytes(path(QStringLiteral("state")), "not a folder"));
        MachineSettings settings(path(QStringLiteral("state/machine-settings.conf")));

        const Status moved = settings.moveFrom(earlierFile, top);
        QVERIFY(!moved);
        QCOMPARE(QString::fromStdString(moved.failure().call()), failedCall);
        // The bytes are compared, not just the file's existence, so a rewritten earlier file would
        // fail as well.
        QCOMPARE(bytes(earlierFile), earlierBytes);
        QVERIFY(!QFileInfo::exists(settings.filePath()));
    }
};

QTEST_GUILESS_MAIN(TestMachineSettings)
#include "tst_machinesettings.moc"
