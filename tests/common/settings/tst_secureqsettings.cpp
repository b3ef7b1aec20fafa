/*
 * Checks an encrypting settings store against a sandboxed settings file and an in-memory
 * credential store that can be told to refuse, time out, hang or call back in the middle of a
 * call. A test usually writes through the store, then reads the file with plain QSettings or
 * decrypts it by hand, so the stored form is checked apart from the store's own reading. Opening a
 * further store on the same file and credential store stands for a restart of the program, with no
 * values cached. The later tests cover other writers, threads, file permissions, backup and
 * restore, and values too large to be read.
 */
#include <QTest>
#include <QSemaphore>

#include "common/settings/cryptoutils.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/settingslocation.h"
#include "largestallocation.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "settingssandbox.h"
#include "variantstreamtext.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>

using Fault = MemoryCredentialStore::Fault;

namespace {
// The same two names go to the store and to the plain QSettings objects, so both reach the same
// file.
const QString kOrg = QStringLiteral("Test Org");
const QString kApp = QStringLiteral("Test App");
const QString kList = QStringLiteral("Servers/serversList");
const QByteArray kListJson = "[{\"hostName\": \"10.0.0.1\", \"password\": \"secret\"}]";

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray fileContent(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Far below what a forged count asks for, far above what a settings file needs.
constexpr size_t kAllocationBound = size_t(64) << 20;

// Every value of the settings, read by QSettings.
void readEveryValue(const QString &organization, const QString &application)
{
    // With both names given, QSettings falls back to the organisation's file, so allKeys() also
    // brings in the values stored there.
    QSettings settings(organization, application);
    for (const QString &key : settings.allKeys())
        settings.value(key);
}

// Truncates and rewrites in place, so an existing file keeps its inode and permissions. The folder
// must exist already, because QFile does not create it.
bool writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The QDataStream form of a QVariant holding a byte array.
QByteArray dataStreamOfByteArray(const QByteArray &bytes)
{
    // Five fixed bytes come first and four bytes of length follow, so the form is nine bytes
    // longer than the content.
    QByteArray out = QByteArray::fromHex("0000000c00");
    // The length goes out with its highest byte first. The 48 bytes of kListJson give 00 00 00 30,
    // and the whole form is 57 bytes. Building it by hand keeps the expected value independent of
    // QDataStream.
    const quint32 size = bytes.size();
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return out + bytes;
}
} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// the ending _data. init() and cleanup() run around every row, so rows share no settings file and
// no credential entries.
class TestSecureQSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;
    // Shared with every store that openStore() makes, so entries outlive a single store, and a
    // fault set here also reaches stores that are already open.
    std::shared_ptr<MemoryCredentialStore> m_keychain;

    // Each call builds a new store with an empty cache. The constructor has effects of its own:
    // with encryption on, it converts a plain list and sets Conf/encrypted, so some tests call
    // this only to have that happen.
    std::unique_ptr<SecureQSettings> openStore(bool encryption = true)
    {
        return std::make_unique<SecureQSettings>(kOrg, kApp, m_keychain, nullptr, encryption);
    }
    // Reads past the store, so an encrypted value comes back as its stored bytes and not as the
    // decrypted list.
    static QVariant rawValue(const QString &key) { return QSettings(kOrg, kApp).value(key); }
    // The temporary QSettings is destroyed at the end of the statement, and its destructor writes
    // the change out, so the value is in the file when this returns.
    static void setRawValue(const QString &key, const QVariant &value) { QSettings(kOrg, kApp).setValue(key, value); }
    // Undoes the encryption without the store: it drops the seven bytes of "EncData" and decrypts
    // the rest with the entries the store made. The value must be encrypted and both entries must
    // exist.
    QByteArray storedPlaintext(const QString &key) const
    {
        const QByteArray raw = rawValue(key).toByteArray();
        return CryptoUtils::decryptAes256Cbc(raw.mid(7), m_keychain->entry("settingsKeyTag"),
                                             m_keychain->entry("settingsIvTag"));
    }

private slots:
    // The sandbox has to stand before a test makes its first QSettings object, because the
    // settings files are looked for inside it.
    void init()
    {
        m_sandbox = std::make_unique<SettingsSandbox>();
        m_keychain = std::make_shared<MemoryCredentialStore>();
    }
    // Runs after a failed test too. The stores are locals of the tests and are gone by now, so the
    // sandbox goes last, when nothing uses its files.
    void cleanup()
    {
        m_keychain.reset();
        m_sandbox.reset();
    }

    // Pins the stored format byte by byte. A change that makes this fail would also leave lists
    // that are already stored unreadable.
    void storesServerListAsMagicAndCiphertextOfDataStream()
    {
        auto store = openStore();
        QVERIFY(store->setValue(kList, kListJson));

        const QByteArray raw = rawValue(kList).toByteArray();
        QVERIFY(raw.startsWith("EncData"));
        // Neither entry was set beforehand: the first encrypted write made both, 32 bytes each.
        QCOMPARE(m_keychain->entry("settingsKeyTag").size(), 32);
        QCOMPARE(m_keychain->entry("settingsIvTag").size(), 32);
        QCOMPARE(storedPlaintext(kList), dataStreamOfByteArray(kListJson));
        // The IV is fixed, so the same value always gives the same bytes.
        QVERIFY(store->setValue(kList, kListJson));
        // Equal bytes also show that the second write used the same key and did not make a new
        // one.
        QCOMPARE(rawValue(kList).toByteArray(), raw);
    }

    // What is encrypted is what QDataStream writes for the value, also for
    // the forms of a byte array the store writes without it.
    void encryptsTheDataStreamFormOfEveryValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("list") << QVariant(kListJson);
        // An empty array and a null one are different to QDataStream: it writes length 0 for the
        // first and 0xffffffff for the second. The plaintext comparison tells them apart.
        QTest::newRow("empty bytes") << QVariant(QByteArray(""));
        QTest::newRow("null bytes") << QVariant(QByteArray());
        // Seven bytes of content and the nine bytes before them make 16, exactly one AES block,
        // which is the edge case for padding.
        QTest::newRow("one block of bytes") << QVariant(QByteArray(16 - 9, 'x'));
        // Holds the same characters as the first row, but as a QString, so the stream must carry
        // the other type and the value must come back as text.
        QTest::newRow("text") << QVariant(QString::fromUtf8(kListJson));
    }

    void encryptsTheDataStreamFormOfEveryValue()
    {
        QFETCH(QVariant, value);
        auto store = openStore();
        QVERIFY(store->setValue(kList, value));
        QByteArray expected;
        {
            QDataStream stream(&expected, QIODevice::WriteOnly);
            stream << value;
        }
        QCOMPARE(storedPlaintext(kList), expected);
        // A new store has nothing cached, so this value really comes from decrypting the file.
        QCOMPARE(openStore()->value(kList), value);
    }

    // A count of one for each entry shows that the second store read the existing key and IV.
    // Making new ones would have left the first store's list unreadable.
    void secondStoreReadsWithTheSameEntries()
    {
        openStore()->setValue(kList, kListJson);
        QCOMPARE(openStore()->value(kList).toByteArray(), kListJson);
        QCOMPARE(m_keychain->writeCount("settingsKeyTag"), 1);
        QCOMPARE(m_keychain->writeCount("settingsIvTag"), 1);
    }

    // A key outside the encrypted ones must work without the credential store. The read count of
    // zero covers opening the store as well as the write.
    void onlyListedKeysAreEncrypted()
    {
        auto store = openStore();
        store->setValue("Conf/primaryDns", "1.1.1.1");
        QCOMPARE(rawValue("Conf/primaryDns").toString(), QString("1.1.1.1"));
        QCOMPARE(m_keychain->readCount(), 0);
    }

    void unavailableCredentialStoreRefusesAndKeepsData_data()
    {
        QTest::addColumn<Fault>("failure");
        QTest::newRow("error") << Fault::Refused;
        QTest::newRow("timed out") << Fault::TimedOut;
    }
    void unavailableCredentialStoreRefusesAndKeepsData()
    {
        QFETCH(Fault, failure);
        // The list and its key are stored while the credential store still works, so there is
        // something to lose when it fails.
        openStore()->setValue(kList, kListJson);
        const QByteArray stored = rawValue(kList).toByteArray();

        m_keychain->setReadFailure(failure);
        // A new store is needed here, because the one that wrote the list already had the key and
        // might never notice the failure.
        auto store = openStore();
        QVERIFY(!store->value(kList).isValid());
        // Accepting this write would mean storing the list in plain form or under a new key, and
        // either way the stored list would be replaced by an empty one.
        QVERIFY(!store->setValue(kList, "[]"));
        QVERIFY(!store->isEncryptionAvailable());
        QCOMPARE(rawValue(kList).toByteArray(), stored);
        QCOMPARE(m_keychain->writeCount("settingsKeyTag"), 1); // nothing new generated

        // The failure was not remembered: once the store answers, the value is there.
        m_keychain->setReadFailure(Fault::None);
        QCOMPARE(store->value(kList).toByteArray(), kListJson);
    }

    // An entry that exists but is empty counts as unusable, not as missing. Writing a new key over
    // it is refused, and the list is not stored in plain form instead.
    void noKeyIsMadeWhenTheEntryIsEmpty()
    {
        m_keychain->setEntry("settingsKeyTag", QByteArray());
        auto store = openStore();
        QVERIFY(!store->setValue(kList, kListJson));
        // setEntry() places the entry without counting as a write, so zero means the store wrote
        // no key of its own.
        QCOMPARE(m_keychain->writeCount("settingsKeyTag"), 0);
        QVERIFY(!store->contains(kList));
    }

    // Another process stored its key between this one's write and read-back:
    // nothing is encrypted under the lost key, and the stored key is used from then on.
    void keyReplacedDuringCreationIsNotUsed()
    {
        auto store = openStore();
        const QByteArray otherKey(32, 'o');
        // Counts only the calls for the key entry. Creation makes three: a read that finds
        // nothing, the write, and the read-back. The hook runs early enough in the third to change
        // what the read-back returns.
        int calls = 0;
        m_keychain->setDuringCall([&](const QString &entry) {
            if (entry == "settingsKeyTag" && ++calls == 3) // the read-back
                m_keychain->setEntry(entry, otherKey);
        });
        // The key read back differs from the key written, so the write is refused and the caller
        // has to try again.
        QVERIFY(!store->setValue(kList, kListJson));
        QVERIFY(!store->contains(kList));
        m_keychain->setDuringCall({});

        QVERIFY(store->setValue(kList, kListJson));
        // Decrypts with otherKey itself and not through storedPlaintext(), so the result proves
        // which key was used, whatever the entry holds by now.
        QCOMPARE(CryptoUtils::decryptAes256Cbc(rawValue(kList).toByteArray().mid(7), otherKey,
                                               m_keychain->entry("settingsIvTag")),
                 dataStreamOfByteArray(kListJson));
    }

    void refusedKeyWriteStoresNothing_data()
    {
        QTest::addColumn<Fault>("failure");
        QTest::newRow("error") << Fault::Refused;
        QTest::newRow("timed out") << Fault::TimedOut;
    }
    // Reads still work here, so the store finds no key and tries to make one, and only saving it
    // fails. A key that was not saved must not encrypt anything, since the next start could not
    // decrypt it.
    void refusedKeyWriteStoresNothing()
    {
        QFETCH(Fault, failure);
        m_keychain->setWriteFailure(failure);
        auto store = openStore();
        QVERIFY(!store->setValue(kList, kListJson));
        QVERIFY(!store->contains(kList));
        QVERIFY(!store->value(kList).isValid()); // the refused value was not cached either
    }

    // Each row is the stored form of a list with one thing broken, except the last, which is whole
    // and shows that the key and the IV are set up correctly.
    void damagedValuesReadAsInvalid_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("cached");
        const QByteArray key = CryptoUtils::generateRandomBytes(32);
        const QByteArray iv = CryptoUtils::generateRandomBytes(32);
        const QByteArray good = CryptoUtils::encryptAes256Cbc(dataStreamOfByteArray(kListJson), key, iv);
        QTest::newRow("magic only") << QByteArray("EncData") << true;
        // CBC ciphertext consists of whole 16-byte blocks, so cutting three bytes leaves an
        // incomplete last block.
        QTest::newRow("truncated ciphertext") << "EncData" + good.left(good.size() - 3) << true;
        // A wrong key mostly shows as bad padding, but now and then the padding fits by chance.
        // Then it is the reading of the data stream that has to refuse.
        QTest::newRow("wrong key") << "EncData" + CryptoUtils::encryptAes256Cbc(dataStreamOfByteArray(kListJson),
                                                                                QByteArray(32, 'w'), iv)
                                   << true;
        // This row decrypts without error, since key and IV are right. Only the content is wrong,
        // so the refusal must come from reading the stream.
        QTest::newRow("not a data stream")
            << "EncData" + CryptoUtils::encryptAes256Cbc(QByteArray(40, '\xff'), key, iv) << true;
        QTest::newRow("good") << "EncData" + good << false;
        // Kept in members because this slot runs before init(), when no credential store exists
        // yet, and because init() makes a new one for each row.
        m_goodKey = key;
        m_goodIv = iv;
    }
    void damagedValuesReadAsInvalid()
    {
        QFETCH(QByteArray, stored);
        m_keychain->setEntry("settingsKeyTag", m_goodKey);
        m_keychain->setEntry("settingsIvTag", m_goodIv);
        // The damaged value is in place before the store opens, so the start-up conversion sees it
        // too and must leave it as it is.
        setRawValue(kList, stored);
        auto store = openStore();
        // The default is passed to tell damaged from absent: an absent key would give "default", a
        // damaged one gives an invalid value.
        const QVariant first = store->value(kList, "default");
        // currentDataTag() returns a char pointer. With a QByteArray on the other side the
        // characters are compared, not the addresses.
        if (QTest::currentDataTag() == QByteArray("good")) {
            QCOMPARE(first.toByteArray(), kListJson);
            return;
        }
        QVERIFY(!first.isValid());
        // Damaged data stays unreadable for this run rather than falling back to the default.
        QVERIFY(!store->value(kList, "default").isValid());
        // The key still counts as present and its bytes are unchanged, so reading a damaged value
        // neither removes nor rewrites it.
        QVERIFY(store->contains(kList));
        QCOMPARE(rawValue(kList).toByteArray(), stored);
    }

    void plainValuesOfOtherTypesUnderTheListKeyReadAsThemselves()
    {
        openStore(); // converts nothing: the key is not there yet
        setRawValue(kList, 42);
        // The value does not begin with the magic, so it is returned as stored, although this key
        // normally holds ciphertext.
        QCOMPARE(openStore(false)->value(kList).toInt(), 42);
    }

    // On reading, the magic at the start of a value decides whether it is decrypted, not the name
    // of the key. Only writing goes by the key.
    void encryptedFormIsReadUnderAnyKey()
    {
        auto store = openStore();
        store->setValue(kList, kListJson);
        setRawValue("Conf/other", rawValue(kList));
        QCOMPARE(openStore()->value("Conf/other").toByteArray(), kListJson);
    }

    void absentKeyGivesDefaultAndIsNotCached()
    {
        auto store = openStore();
        QCOMPARE(store->value("Conf/missing", 7).toInt(), 7);
        setRawValue("Conf/missing", 8);
        // If the first call had cached its default, this one would return 7 again and miss the 8
        // now in the file.
        QCOMPARE(store->value("Conf/missing", 7).toInt(), 8);
    }

    // The file is read at start without QSettings; what another writer
    // changes afterwards is read from the file, not from that first reading.
    void aFileChangedByAnotherWriterIsReadAfresh_data()
    {
        QTest::addColumn<bool>("throughQSettings");
        QTest::newRow("written through QSettings") << true;
        QTest::newRow("replaced by another program") << false;
    }
    void aFileChangedByAnotherWriterIsReadAfresh()
    {
        QFETCH(bool, throughQSettings);
        setRawValue("Conf/first", "one");
        setRawValue("Conf/second", "two");
        auto store = openStore();
        QCOMPARE(store->value("Conf/first").toString(), QStringLiteral("one"));
        // Asking for a missing key first shows that the answer "absent" is not remembered: the
        // same question must give true further down.
        QVERIFY(!store->contains("Conf/third"));
        if (throughQSettings) {
            setRawValue("Conf/second", "a longer second value");
            setRawValue("Conf/third", "three");
        } else {
            // QSaveFile writes a new file and renames it over the old one. The QSettings objects
            // of this process take no part in it and get no word of the change.
            QSaveFile file(QSettings(kOrg, kApp).fileName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Contains the marker that opening the store has set, so the text differs from the
            // earlier file only in the values under test.
            file.write("[Conf]\nencrypted=true\nfirst=one\nsecond=a longer second value\nthird=three\n");
            QVERIFY(file.commit());
        }
        // This key has not been read through the store yet, so the answer has to come from the
        // file and not from the store's cache.
        QCOMPARE(store->value("Conf/second").toString(), QStringLiteral("a longer second value"));
        QVERIFY(store->contains("Conf/third"));
        // A change of the store keeps what the other writer wrote.
        QVERIFY(store->setValue("Conf/fourth", 4));
        // A store that wrote back its first reading of the file would have dropped this key.
        QCOMPARE(rawValue("Conf/third").toString(), QStringLiteral("three"));
    }

    // Another writer changes the file to the same size right after the last
    // write, by the store or by another program: within a tick of the
    // kernel's clock the file keeps its size, times and inode (or gets the
    // old times back), and a store opened then must still read the new
    // value (a store keeps what it read of a key: each read is a new one's,
    // which takes the snapshot this process holds while it is current).
    // Forty rounds, so that most fall within one tick.
    void aRewriteWithinOneTickIsSeen_data()
    {
        QTest::addColumn<bool>("storeWroteLast");
        QTest::addColumn<QString>("rewrite");
        QTest::newRow("after the store's write, in place") << true << "in place";
        QTest::newRow("after the store's write, replaced") << true << "replaced";
        QTest::newRow("after the store's write, by another store") << true << "another store";
        QTest::newRow("after another program's write, in place") << false << "in place";
        QTest::newRow("after another program's write, in place, times put back") << false << "times put back";
    }
    void aRewriteWithinOneTickIsSeen()
    {
        QFETCH(bool, storeWroteLast);
        QFETCH(QString, rewrite);
        const QString fileName = QSettings(kOrg, kApp).fileName();
        // writeFile() does not create folders, so the path is made before the first round.
        QDir().mkpath(QFileInfo(fileName).path());
        auto store = openStore();
        for (int round = 0; round < 40; ++round) {
            // Both values are six bytes, so the file keeps its size when one replaces the other.
            // The remainder keeps the number to one digit: round 37 gives "ours-7" and "them-7".
            const QByteArray ours = "ours-" + QByteArray::number(round % 10);
            const QByteArray theirs = "them-" + QByteArray::number(round % 10);
            if (storeWroteLast) {
                QVERIFY(store->setValue("Conf/owner", ours));
            } else {
                QVERIFY(writeFile(fileName, "[Conf]\nowner=" + ours + "\n"));
                // Besides checking the write, this read makes the process take a snapshot of the
                // file, which the rewrite below must make stale.
                QCOMPARE(openStore()->value("Conf/owner").toByteArray(), ours);
            }
            // Taken before the rewrite, because the row that puts the times back needs the values
            // the file had until now.
            struct stat before = {};
            QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &before), 0);
            QByteArray content = fileContent(fileName);
            // Only the value changes in the text. Everything else, such as the marker the store
            // wrote, stays byte for byte the same.
            content.replace(ours, theirs);
            if (rewrite == "another store") {
                QVERIFY(openStore()->setValue("Conf/owner", theirs));
            } else if (rewrite == "replaced") {
                QSaveFile file(fileName);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QCOMPARE(file.write(content), content.size());
                QVERIFY(file.commit());
            } else {
                QFile file(fileName);
                // ReadWrite without Truncate overwrites the bytes where they are, so the inode
                // stays the same, and the equal length leaves no old bytes at the end.
                QVERIFY(file.open(QIODevice::ReadWrite));
                QCOMPARE(file.write(content), content.size());
                // Closing writes out the buffer. If that happened after the times are put back, it
                // would set a new modification time and undo the step.
                file.close();
                if (rewrite == "times put back") {
                    // utimensat() can set the access and modification times but not the change
                    // time, so that is the one time in which this rewrite can still show.
                    const timespec times[2] = {before.st_atim, before.st_mtim};
                    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0), 0);
                }
            }
            // The store from before the loop may answer from its cache, so a new one is asked.
            // Getting "ours" here would mean that a stale snapshot was taken for current.
            QCOMPARE(openStore()->value("Conf/owner").toByteArray(), theirs);
        }
    }

    // QSettings also reads the organisation's file for keys this file lacks;
    // so does the store, and a file QSettings reads in ways of its own
    // (comments here) is read by QSettings itself.
    void valuesAreReadAsQSettingsReadsThem_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("the organisation's file") << kOrg + ".conf" << QByteArray("[Conf]\nextra=from elsewhere\n");
        // Expects QSettings' own reading: the line starting with a semicolon is skipped, and the
        // value ends before the semicolon that follows it.
        QTest::newRow("a comment") << kOrg + "/" + kApp + ".conf"
                                   << QByteArray("; kept by hand\n[Conf]\nextra=from elsewhere ; note\n");
    }
    void valuesAreReadAsQSettingsReadsThem()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, text);
        // Puts the list into the application's file first, so the test also sees that the added
        // text does not hide it.
        setRawValue(kList, kListJson);
        QFile file(QDir(m_sandbox->path()).filePath(fileName));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        // Append creates the organisation's file, which does not exist yet, and keeps the list
        // already in the application's file.
        QVERIFY(file.open(QIODevice::Append));
        file.write(text);
        file.close();
        auto store = openStore();
        QCOMPARE(store->value("Conf/extra").toString(), QStringLiteral("from elsewhere"));
        QCOMPARE(store->value(kList).toByteArray(), kListJson);
        QVERIFY(store->contains("Conf/extra"));
    }

    // Turning encryption off changes only what is written. A list encrypted earlier must stay
    // readable, or switching it off would cost the user the list.
    void disabledEncryptionWritesPlainAndStillDecrypts()
    {
        openStore()->setValue(kList, kListJson);
        auto plainStore = openStore(false);
        QCOMPARE(plainStore->value(kList).toByteArray(), kListJson);
        QVERIFY(plainStore->setValue(kList, "[]"));
        QCOMPARE(rawValue(kList).toByteArray(), QByteArray("[]"));
    }

    void conversionEncryptsAPlainListOnce()
    {
        setRawValue(kList, kListJson);
        // Opening is enough to convert. The checks on the file come before any read or write
        // through this store.
        auto store = openStore();
        QVERIFY(rawValue(kList).toByteArray().startsWith("EncData"));
        QCOMPARE(rawValue("Conf/encrypted").toBool(), true);
        QCOMPARE(store->value(kList).toByteArray(), kListJson);

        // Taken after the conversion, so any further read must come from the second start.
        // Conf/encrypted tells that start that nothing is left to convert.
        const int reads = m_keychain->readCount();
        openStore();
        QCOMPARE(m_keychain->readCount(), reads); // a second start touches nothing
    }

    // The marker may be set only after the list is really encrypted. Set after a failed attempt,
    // it would stop later starts from trying, and the list would stay plain.
    void conversionIsRetriedUntilItSucceeds()
    {
        setRawValue(kList, kListJson);
        m_keychain->setReadFailure(Fault::TimedOut);
        {
            auto store = openStore();
            QVERIFY(!QSettings(kOrg, kApp).contains("Conf/encrypted"));
            QCOMPARE(rawValue(kList).toByteArray(), kListJson); // still plain, still readable
            QCOMPARE(store->value(kList).toByteArray(), kListJson);
        }
        m_keychain->setReadFailure(Fault::None);
        // Conversion is tried again by a new start, so a new store is opened here after the fault
        // is cleared.
        openStore();
        QVERIFY(rawValue(kList).toByteArray().startsWith("EncData"));
        QCOMPARE(rawValue("Conf/encrypted").toBool(), true);
    }

    void backupHoldsOnlyItsPrefixesWithTheListDecrypted()
    {
        auto store = openStore();
        store->setValue(kList, kListJson);
        store->setValue("Conf/autoConnect", true);
        store->setValue("Conf/installationUuid", "0b5e6c9e-0000-4000-8000-000000000000");
        store->setValue("News/readIds", QStringList{"1"});
        store->setValue("Xray/savedConfigs", QByteArray("x"));
        // Written past the store, like a setting that another part of the program saves to the
        // same file.
        QSettings(kOrg, kApp).setValue("KestrelYardV4/windowWidth", 500);

        const QJsonObject backup = QJsonDocument::fromJson(store->backupAppConfig()).object();
        const QStringList keys = backup.keys();
        // Compares the whole set, so an extra key fails the test as much as a missing one.
        // Conf/encrypted is there because opening the store set it.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
                 (QSet<QString>{kList, "Conf/autoConnect", "Conf/encrypted"}));
        // The backup holds the list as readable text, so it does not depend on the key of the
        // installation that made it.
        QCOMPARE(backup.value(kList).toString().toUtf8(), kListJson);
    }

    void restoreRefusesWhatIsNoBackup_data()
    {
        QTest::addColumn<QByteArray>("backup");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("Conf/autoConnect=true");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("empty object") << QByteArray("{}");
        // Puts a valid setting beside the faulty list, so the test can tell whether part of a
        // refused backup was written.
        const auto withList = [](const QJsonValue &list) {
            return QJsonDocument(QJsonObject{{"Conf/autoConnect", true}, {"Servers/serversList", list}}).toJson();
        };
        // The three rows fail at different points: text that does not parse, text that parses but
        // is no array, and a value that is not text at all.
        QTest::newRow("list is not json") << withList("[{");
        QTest::newRow("list is an object") << withList("{}");
        QTest::newRow("list is a number") << withList(3);
    }
    void restoreRefusesWhatIsNoBackup()
    {
        QFETCH(QByteArray, backup);
        auto store = openStore();
        QVERIFY(!store->restoreAppConfig(backup));
        QVERIFY(!store->contains("Conf/autoConnect"));
        QVERIFY(!store->contains(kList));
    }

    void restoreWritesOnlyBackedUpKeys()
    {
        auto store = openStore();
        store->setValue("Conf/installationUuid", "kept");
        // Mixes keys a restore may write with keys it must skip. The skipped ones do not make the
        // backup invalid, as the restore still returns true.
        const QByteArray backup = QJsonDocument(QJsonObject{
                                                    {"Conf/autoConnect", true},
                                                    {"Conf/installationUuid", "replaced"},
                                                    {"Servers/serversList", "[{\"hostName\": \"h\"}]"},
                                                    {"Servers/defaultServerId", "a"},
                                                    {"KestrelYardV4/windowWidth", 1},
                                                    {"News/readIds", QJsonArray{"9"}},
                                                    {"Xray/savedConfigs", "x"},
                                                    {"Other", 1},
                                                })
                                      .toJson();
        QVERIFY(store->restoreAppConfig(backup));

        QSettings raw(kOrg, kApp);
        QCOMPARE(raw.value("Conf/autoConnect").toBool(), true);
        // The installation keeps its own identifier, although the key shares its prefix with
        // settings that are restored.
        QCOMPARE(raw.value("Conf/installationUuid").toString(), QString("kept"));
        QCOMPARE(raw.value("Servers/defaultServerId").toString(), QString("a"));
        for (const char *outside : {"KestrelYardV4/windowWidth", "News/readIds", "Xray/savedConfigs", "Other"})
            QVERIFY2(!raw.contains(outside), outside);
        // The list goes back encrypted, as the string the backup holds.
        QVERIFY(raw.value(kList).toByteArray().startsWith("EncData"));
        QCOMPARE(openStore()->value(kList).toString(), QString("[{\"hostName\": \"h\"}]"));
    }

    // The store opens normally and needs the key only when the list is written, so the fault set
    // afterwards hits the restore itself.
    void restoreReportsARefusedWrite()
    {
        auto store = openStore();
        m_keychain->setReadFailure(Fault::Refused);
        QVERIFY(!store->restoreAppConfig("{\"Servers/serversList\": \"[]\"}"));
    }

    // Clearing covers the marker and keys written past the store, but not the credential entries,
    // so a list stored later uses the same key.
    void clearRemovesEverythingButKeepsTheKey()
    {
        auto store = openStore();
        store->setValue(kList, kListJson);
        store->setValue("Conf/autoConnect", true);
        QSettings(kOrg, kApp).setValue("KestrelYardV4/windowWidth", 500);
        store->clearSettings();

        QVERIFY(QSettings(kOrg, kApp).allKeys().isEmpty());
        // Checks the cache too: a value set through this store must not survive there after the
        // file has been emptied.
        QVERIFY(!store->value("Conf/autoConnect").isValid());
        QVERIFY(store->setValue(kList, kListJson));
        QCOMPARE(m_keychain->writeCount("settingsKeyTag"), 1);
    }

    // A caller that comes back in on the same thread while the key is being
    // created (a nested event loop, a direct signal) must not make a second key.
    void reentrantCallDuringKeyCreationMakesNoSecondKey()
    {
        auto store = openStore();
        // Lets the hook act once. The inner setValue() may reach the credential store again and
        // would otherwise call the hook without end.
        bool reentered = false;
        // Starts as true, so the check below passes only if the inner call really ran and was
        // refused.
        bool reentrantWrite = true;
        m_keychain->setDuringCall([&](const QString &) {
            if (reentered)
                return;
            reentered = true;
            reentrantWrite = store->setValue(kList, "[\"inner\"]");
        });
        QVERIFY(store->setValue(kList, kListJson));
        m_keychain->setDuringCall({});

        QVERIFY(reentered);
        QVERIFY(!reentrantWrite);
        QCOMPARE(m_keychain->writeCount("settingsKeyTag"), 1);
        QCOMPARE(m_keychain->writeCount("settingsIvTag"), 1);
        // The outer value is what was stored, so the refused inner call left no trace.
        QCOMPARE(openStore()->value(kList).toByteArray(), kListJson);
    }

    // Another thread that asks while the first creation waits on a slow store
    // waits for it and uses the same key.
    void concurrentFirstUseMakesOneKey()
    {
        auto store = openStore();
        QSemaphore firstCallEntered;
        QSemaphore releaseFirstCall;
        std::atomic<int> calls = 0;
        m_keychain->setDuringCall([&](const QString &) {
            // Only the first call is held. The counter is atomic because the hook runs on the
            // worker threads.
            if (calls++ == 0) {
                firstCallEntered.release();
                releaseFirstCall.acquire();
            }
        });
        auto first = QtConcurrent::run([&] { return store->setValue(kList, kListJson); });
        // Waits until the first thread is inside the credential store, so the second one starts
        // while the key is still being made.
        firstCallEntered.acquire();
        auto second = QtConcurrent::run([&] { return store->setValue("Servers/serversList", kListJson + " "); });
        // Gives the second thread time to arrive and wait. If it comes later than this, it finds
        // the key ready and the test still passes.
        QTest::qWait(50);
        // Has to come before the results are asked for: the first thread cannot finish until it is
        // released, so the test would hang.
        releaseFirstCall.release();
        QVERIFY(first.result());
        QVERIFY(second.result());
        m_keychain->setDuringCall({});

        QCOMPARE(m_keychain->writeCount("settingsKeyTag"), 1);
        QCOMPARE(m_keychain->writeCount("settingsIvTag"), 1);
        // The trailing space marks the second value, which is written after the first.
        QCOMPARE(openStore()->value(kList).toByteArray(), kListJson + " ");
    }

    // QSettings writes changes out from an event of the store's thread; that
    // must neither block while another thread holds the store nor be lost.
    void changesReachTheFileWithoutBlockingTheOwnerThread()
    {
        auto store = openStore();
        const QString fileName = QSettings(kOrg, kApp).fileName();
        // Reads the file directly, because QSettings objects of one process share their pending
        // changes and would show a value that is not on disk yet.
        const auto onDisk = [&fileName](const QByteArray &text) {
            QFile file(fileName);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
        };
        QSemaphore entered;
        QSemaphore release;
        std::atomic<bool> first = true;
        m_keychain->setDuringCall([&](const QString &) {
            if (first.exchange(false)) {
                entered.release();
                release.acquire();
            }
        });

        // A plain value needs no key, so this returns at once and leaves a change that waits for
        // the flush event.
        QVERIFY(store->setValue("Conf/plainValue", 1));
        auto writer = QtConcurrent::run([&] { return store->setValue(kList, kListJson); });
        // From here on the writer is held inside the credential store, in the middle of its own
        // call to the settings store.
        entered.acquire();
        QElapsedTimer blocked;
        blocked.start();
        QTest::qWait(300); // the flush event arrives now, while the writer holds the store
        // The writer is released only after this check, by this same thread. A flush that waited
        // for the writer would therefore be waiting for itself.
        QVERIFY(blocked.elapsed() < 2000);
        release.release();
        QVERIFY(writer.result());
        m_keychain->setDuringCall({});
        // QTRY_VERIFY keeps the event loop running while it waits, which is what lets a postponed
        // flush reach the file.
        QTRY_VERIFY(onDisk("plainValue"));
        QTRY_VERIFY(onDisk("serversList"));
    }

    // The file holds the servers and their credentials: no other local user
    // may read it, whoever creates it and whatever the umask.
    void settingsFileIsOwnerOnly_data()
    {
        QTest::addColumn<QString>("history");
        QTest::newRow("made by the store") << "none";
        QTest::newRow("removed while running") << "removed";
        QTest::newRow("readable by others before") << "world-readable";
        QTest::newRow("written by another settings object") << "other writer";
    }
    void settingsFileIsOwnerOnly()
    {
        QFETCH(QString, history);
        // With a mask of zero nothing narrows the mode of a new file, so the right permissions can
        // come only from the code under test. The mask belongs to the whole process, and the guard
        // restores it even when a check returns early.
        const mode_t previousMask = ::umask(0);
        const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
        const QString fileName = QSettings(kOrg, kApp).fileName();
        if (history == "world-readable") {
            QVERIFY(QDir().mkpath(QFileInfo(fileName).absolutePath()));
            QFile file(fileName);
            // Creates the file readable by group and others (rw-r--r--), the state the store has
            // to narrow.
            QVERIFY(file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            file.write("[Conf]\nautoConnect=true\n");
        }
        auto store = openStore();
        QVERIFY(store->setValue("Conf/startMinimized", true));
        if (history == "removed") {
            QVERIFY(QFile::remove(fileName));
            // The file is gone while the store is open, so this write has to create it again, and
            // owner-only from the start.
            QVERIFY(store->setValue(kList, kListJson));
        }
        if (history == "other writer")
            QSettings(kOrg, kApp).setValue("KestrelYardV4/windowWidth", 500);

        QVERIFY(QFile::exists(fileName));
        // Lists only the group and other bits. The owner's own bits may be set and are masked out
        // of the comparison.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(fileName) & others, QFileDevice::Permissions());
        QCOMPARE(rawValue(history == "removed" ? kList : "Conf/startMinimized").isValid(), true);
        // Narrowing the permissions must not cost the content: the setting from before the store
        // opened is still there.
        if (history == "world-readable")
            QCOMPARE(rawValue("Conf/autoConnect").toBool(), true);
    }

    // While the credential store hangs, asking whether the key can be had
    // costs no wait and no call.
    void hangingCredentialStoreIsNotAskedAgain()
    {
        auto store = openStore();
        m_keychain->setHanging(true);
        QVERIFY(!store->setValue(kList, kListJson));
        // Counted after the failed write, in which the store learned that the credential store
        // hangs. From here on the question must be answered from what it knows.
        const int reads = m_keychain->readCount();
        QVERIFY(!store->isEncryptionAvailableWithoutWaiting());
        QCOMPARE(m_keychain->readCount(), reads);
        m_keychain->setHanging(false);
        // The same store recovers once the hang is over, so the earlier answer does not hold for
        // the whole run.
        QVERIFY(store->isEncryptionAvailableWithoutWaiting());
        QVERIFY(store->setValue(kList, kListJson));
    }

    // A restore replaces the stored list; when that list cannot be read it may
    // be all that is left of the user's servers, so it is kept aside first,
    // beside any copy kept before.
    void restoreKeepsAnUnreadableListAside()
    {
        // A usable key is present, so the list is unreadable because of its own bytes and not for
        // lack of a key.
        m_keychain->setEntry("settingsKeyTag", QByteArray(32, 'k'));
        m_keychain->setEntry("settingsIvTag", QByteArray(32, 'i'));
        const QByteArray earlier = QByteArray("EncData") + QByteArray(32, 'e');
        // 48 bytes are three whole AES blocks, so the length looks right and only decrypting or
        // reading the content can show the damage.
        const QByteArray damaged = QByteArray("EncData") + QByteArray(48, 'x');
        // The plain name is already taken by an older copy. The new one must get another name that
        // begins the same way, or the older copy would be lost.
        setRawValue(SecureQSettings::kUnreadableServersListKey, earlier);
        setRawValue(kList, damaged);
        auto store = openStore();
        QVERIFY(store->restoreAppConfig("{\"Servers/serversList\": \"[]\"}"));

        QCOMPARE(store->value(kList).toString(), QString("[]"));
        QSettings raw(kOrg, kApp);
        QStringList kept;
        for (const QString &key : raw.allKeys()) {
            if (key.startsWith(SecureQSettings::kUnreadableServersListKey))
                kept.append(key);
        }
        QCOMPARE(kept.size(), 2);
        QCOMPARE(raw.value(SecureQSettings::kUnreadableServersListKey).toByteArray(), earlier);
        // Removes the exact name, which leaves the name the restore has just made.
        kept.removeAll(SecureQSettings::kUnreadableServersListKey);
        QCOMPARE(raw.value(kept.constFirst()).toByteArray(), damaged);
        // A backup carries none of them.
        const QJsonObject backup = QJsonDocument::fromJson(store->backupAppConfig()).object();
        QVERIFY(!backup.contains(kept.constFirst()));
        QVERIFY(!backup.contains(SecureQSettings::kUnreadableServersListKey));
    }

    // A value the settings file would not read back (within the JSON bound,
    // nested deeper than the file's reader follows) refuses the whole backup:
    // it is no backup this client wrote.
    void restoreRefusesAValueTheFileWouldNotReadBack()
    {
        auto store = openStore();
        QVERIFY(store->setValue("Conf/autoConnect", false));
        const QByteArray before = fileContent(QSettings(kOrg, kApp).fileName());
        // Forty nested arrays. In the backup below they sit inside an object inside an array,
        // which makes 42 levels.
        const QByteArray deep = QByteArray(40, '[') + QByteArray(40, ']');
        // Starts as true, so the check below shows that the call cleared it: the backup was
        // refused for its content, not because a write failed.
        bool writeFailed = true;
        QVERIFY(!store->restoreAppConfig(R"({"Conf/autoConnect": true, "Conf/AllApps": [{"x": )" + deep + "}]}",
                                         &writeFailed));
        QVERIFY(!writeFailed);
        // Comparing the whole file shows that nothing was written, not even Conf/autoConnect,
        // which comes first in the backup and is valid.
        QCOMPARE(fileContent(QSettings(kOrg, kApp).fileName()), before);
        QCOMPARE(store->value("Conf/autoConnect").toBool(), false);
        // The same bound holds for a single write: 40 levels are refused here without any backup
        // involved.
        QVERIFY(!store->setValue("Conf/AllApps", QJsonDocument::fromJson(deep).toVariant()));
        QVERIFY(!store->contains("Conf/AllApps"));
    }

    // A value QSettings would hand to QDataStream unbounded (a count naming
    // thousands of millions of elements, which QSettings asks room for
    // first: 128 GiB) is never read by QSettings: before anything would,
    // the file is copied aside as damaged and the value taken out; every
    // other value stays. Each row also holds what the store's own reader
    // leaves to QSettings.
    void unreadableValueIsTakenOutAtStart_data()
    {
        QTest::addColumn<QString>("file"); // "application" or "organisation"
        QTest::addColumn<QByteArray>("text");
        // The count is 4294967295, and at 32 bytes for each element that gives the 128 GiB named
        // above, while only two small fields follow it.
        const QByteArray forged = variantText(streamedIn(QDataStream::Qt_4_0, quint32(9), quint32(0xffffffff),
                                                         quint32(2), qint32(7)));
        // A well-formed date, so the row that uses it shows a sound value of a special form beside
        // the forged one.
        const QByteArray date = dateTimeText(
                streamedIn(QDataStream::Qt_5_6, QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC))));
        const QByteArray sound = "[Conf]\nautoConnect=true\n[KestrelYardV4]\ntrafficMode=global\n";
        QTest::newRow("beside a comment line") << "application" << "; note\n" + sound + "[Other]\nv=" + forged + "\n";
        QTest::newRow("beside the logging date")
            << "application" << sound + "[Conf]\nlogEnableDate=" + date + "\n[Other]\nv=" + forged + "\n";
        QTest::newRow("in the window's preferences") << "application" << sound + "x=" + forged + "\n;\n";
        QTest::newRow("in a list of values") << "application" << sound + "[Other]\nv=a, " + forged + ";\n";
        // Wraps the forged count in 33 lists of one element each, so the large count appears only
        // at the 34th level.
        QTest::newRow("nested too deep")
            << "application"
            << sound + "[Other]\nv="
                       + variantText(streamedIn(QDataStream::Qt_4_0, quint32(9), quint32(1)).repeated(33)
                                     + streamedIn(QDataStream::Qt_4_0, quint32(9), quint32(0xffffffff)))
                       + "\n";
        // Here the forged count stands in a value of the date and time form, so checking only the
        // general form of values would miss it.
        QTest::newRow("in the date and time form")
            << "application"
            << sound + "[Conf]\nlogEnableDate="
                       + dateTimeText(streamedIn(QDataStream::Qt_5_6, quint32(9), qint8(0), quint32(0xffffffff)))
                       + "\n";
        QTest::newRow("in the organisation's file") << "organisation" << "[KestrelYardV4]\nv=" + forged + "\n";
    }
    void unreadableValueIsTakenOutAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        const QByteArray sound = "[Conf]\nautoConnect=true\n[KestrelYardV4]\ntrafficMode=global\n";
        const bool inApplication = file == "application";
        // Without an application name QSettings gives the organisation's own file, which it also
        // reads as a fallback for the application.
        const QString fileName = inApplication
                ? QSettings(kOrg, kApp).fileName()
                : QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrg).fileName();
        QVERIFY(QDir().mkpath(QFileInfo(fileName).path()));
        QVERIFY(writeFile(fileName, text));
        // The application's file gets only sound values in this case, so the forged one can be met
        // only through the fallback.
        if (!inApplication) {
            const QString applicationFile = QSettings(kOrg, kApp).fileName();
            QVERIFY(QDir().mkpath(QFileInfo(applicationFile).path()));
            QVERIFY(writeFile(applicationFile, sound));
        }

        std::unique_ptr<SecureQSettings> store;
        {
            // The scope limits the measurement to opening the store and reading every value. The
            // order matters: the store has to take the value out before QSettings reads the files.
            const LargestAllocation allocation;
            store = openStore();
            readEveryValue(kOrg, kApp);
            QVERIFY2(allocation.bytes() < kAllocationBound, qPrintable(QString::number(allocation.bytes())));
        }
        // The store names a copy only when the application's own file was damaged. For the
        // organisation's file the copy is made, as checked below, but not reported.
        QCOMPARE(store->damagedFileCopy().isEmpty(), !inApplication);
        const QDir folder = QFileInfo(fileName).dir();
        const QStringList copies =
                folder.entryList({ QFileInfo(fileName).fileName() + ".unreadable-*" }, QDir::Files | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        if (inApplication)
            QCOMPARE(store->damagedFileCopy(), folder.filePath(copies.constFirst()));
        // The copy is the file exactly as it was, with the forged value still in it, so nothing
        // the user had is lost.
        QCOMPARE(fileContent(folder.filePath(copies.constFirst())), text);
        // Looks for the escape sequences as text, since the settings file writes such bytes as a
        // backslash, an x and two digits.
        QVERIFY(!fileContent(fileName).contains("\\xff\\xff\\xff\\xff"));
        QVERIFY(fileContent(fileName).contains("trafficMode=global") || !inApplication);

        QCOMPARE(store->value("Conf/autoConnect").toBool(), true);
        QVERIFY(store->setValue("Conf/autoUpdateCheck", false));
        QSettings settings(kOrg, kApp);
        QCOMPARE(settings.value("KestrelYardV4/trafficMode").toString(), QString("global"));
        QVERIFY(!settings.allKeys().contains("Other/v"));
        // Closes the first store, so the next one is a real second start. It finds a sound file
        // and has no damage to report.
        store.reset();
        QVERIFY(openStore()->damagedFileCopy().isEmpty());
    }

    // The files of the organisation's earlier name are never changed: one that
    // QSettings cannot read is not migrated.
    void unreadableLegacySettingsAreNotMigrated()
    {
        const QString legacyFile = QSettings(corvel::kLegacySettingsOrganization, corvel::kSettingsApplication).fileName();
        const QByteArray legacy = "[Conf]\nautoConnect=true\n; note\nv=" + variantText(streamedIn(
                QDataStream::Qt_4_0, quint32(9), quint32(0xffffffff), quint32(2), qint32(7))) + "\n";
        QVERIFY(QDir().mkpath(QFileInfo(legacyFile).path()));
        QVERIFY(writeFile(legacyFile, legacy));
        const LargestAllocation allocation;
        // Opened under these names and not kOrg and kApp, because the legacy file belongs to the
        // earlier name of this organisation. The measurement above covers the constructor, where a
        // migration would take place.
        SecureQSettings store(corvel::kSettingsOrganization, corvel::kSettingsApplication, m_keychain);
        QVERIFY2(allocation.bytes() < kAllocationBound, qPrintable(QString::number(allocation.bytes())));
        QVERIFY(!store.contains("Conf/autoConnect"));
        // Even a legacy file that cannot be read stays as it is: nothing is taken out of it,
        // unlike in the current files.
        QCOMPARE(fileContent(legacyFile), legacy);
    }

    // A backup of which one value cannot be stored now stores none of it.
    void restoreIsAllOrNothing()
    {
        auto store = openStore();
        QVERIFY(store->setValue("Conf/autoConnect", false));
        // Only the list needs the key. Conf/autoConnect could be written on its own, which is why
        // the test checks that it was not.
        m_keychain->setReadFailure(Fault::Refused);
        bool writeFailed = false;
        QVERIFY(!store->restoreAppConfig("{\"Conf/autoConnect\": true, \"Servers/serversList\": \"[]\"}",
                                         &writeFailed));
        // The backup itself is valid and only the storing failed, so this flag tells the caller
        // that trying again later can help.
        QVERIFY(writeFailed);
        // Both the file and the store's cache must still hold the old value, hence the two checks.
        QCOMPARE(rawValue("Conf/autoConnect").toBool(), false);
        QCOMPARE(store->value("Conf/autoConnect").toBool(), false);
    }

private:
    // Filled while the rows for the damaged values are made, then copied into the new credential
    // store of each row.
    QByteArray m_goodKey;
    QByteArray m_goodIv;
};

// Sets up a QCoreApplication and no display. The event loop is needed, because the waits and the
// delayed writes of QSettings run on it.
QTEST_GUILESS_MAIN(TestSecureQSettings)
#include "tst_secureqsettings.moc"
