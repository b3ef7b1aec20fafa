/*
 * Runs SecureServersRepository over a SecureQSettings file in a sandbox, with the credential store
 * replaced by an in-memory one that can be made to fail or hang. init() sets up a fresh set of
 * objects for each test, and restart() rebuilds store and repository on the same files, which is
 * how a test checks what was really stored. Signals are flattened to strings in m_events, so their
 * order is compared along with their content. Stored data is looked at on two levels: m_store
 * gives the list back as JSON, while raw() shows the bytes as another program finds them. Time for
 * the repository passes only when a test moves m_now.
 */
#include <QTest>

#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "settingssandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <functional>

using namespace corvel;
using Fault = MemoryCredentialStore::Fault;

namespace {
// QSettings derives the file name from this pair. restart(), storeList() and useStoredFile() must
// all use the same two names, or they would work on different files.
const QString kOrg = QStringLiteral("Test Org");
const QString kApp = QStringLiteral("Test App");
// The part before the slash becomes the [Servers] section of the file and the rest the name on the
// line. damagedSettingsFileIsCopiedAside searches the file text for exactly these two.
const QString kList = QStringLiteral("Servers/serversList");
const QString kDefault = QStringLiteral("Servers/defaultServerId");

// The user name, password and port are what set this record apart from native(): the repository
// takes it as SelfHosted and refuses it as Native. selfHosted("b") has the host "b.example" and
// the description "b".
QJsonObject selfHosted(const QString &name)
{
    return {{"hostName", name + ".example"}, {"description", name}, {"userName", "root"}, {"password", "pw"}, {"port", 22}};
}
QJsonObject native(const QString &name) { return {{"hostName", name + ".example"}, {"description", name}}; }
// The record is taken by value, so the caller's object stays as it was. An id already in the
// record is replaced.
QJsonObject withId(QJsonObject record, const QString &id)
{
    record.insert("storageServerId", id);
    return record;
}
QJsonObject withDns(QJsonObject record, const QString &dns1)
{
    record.insert("dns1", dns1);
    return record;
}

// toJson() without an argument indents, so a list stored from this text is not in the form the
// repository itself writes. indentedListIsWrittenCompact depends on that difference.
QByteArray listJson(const QJsonArray &records) { return QJsonDocument(records).toJson(); }
// The text QJsonDocument writes for the stored array, compact, followed by
// nothing but the spaces of the room the stored text keeps.
bool isCompactDocumentWithRoom(const QByteArray &stored)
{
    // Parsing skips trailing spaces, so they are missing from the text built here and can be
    // checked on their own. For "[]" followed by three spaces, compact is "[]" and the rest must
    // be three spaces. The prefix check has to come first: it makes sure the stored text is at
    // least as long as compact, without which sliced() and the length of the filler would be out
    // of range.
    const QByteArray compact =
            QJsonDocument(QJsonDocument::fromJson(stored).array()).toJson(QJsonDocument::Compact);
    return stored.startsWith(compact)
           && stored.sliced(compact.size()) == QByteArray(stored.size() - compact.size(), ' ');
}

} // namespace

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the slots ending in
// _data, which supply the rows for the test of the same name. Helpers therefore stay above
// "private slots"; moved below it, a helper without parameters would be run as a test. One object
// serves all tests, so whatever init() does not set again carries over to the next one.
class TestSecureServersRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;
    // Shared with each store the test opens. It outlives restart(), so both the keys in it and a
    // fault set on it are still there for the next store.
    std::shared_ptr<MemoryCredentialStore> m_keychain;
    // The repository gets a bare pointer to this store, so the store has to outlive it. Declaring
    // it before m_repository gives that order on destruction, and restart() and cleanup() keep to
    // it by hand.
    std::unique_ptr<SecureQSettings> m_store;
    std::unique_ptr<SecureServersRepository> m_repository;
    // Emptied by restart(), so a test that begins with one sees only what happened after it.
    QStringList m_events;
    // Kept across restart() and not set back between tests. Only differences count, so a test adds
    // to it and does not assign a value.
    qint64 m_now = 0; // the repository's clock

    // A restart of the client: a new store and repository on the same files.
    void restart()
    {
        // The repository goes first because it points into the store. Both are gone before the new
        // pair is built, so the new pair knows only what the file and the credential store hold.
        m_repository.reset();
        m_store.reset();
        m_store = std::make_unique<SecureQSettings>(kOrg, kApp, m_keychain);
        m_repository = std::make_unique<SecureServersRepository>(m_store.get(), [this] { return m_now; });
        // Nothing is connected while the constructor runs, so a signal it sent directly would be
        // missed. What does reach m_events about the start arrives later through the event loop,
        // which is why tests wait for it with QTRY_COMPARE.
        m_events.clear();
        SecureServersRepository *r = m_repository.get();
        // Passing this as the context object matters for concurrentChangesLoseNothing: a signal
        // emitted on a worker thread is queued to the thread of the test object, so m_events is
        // changed on one thread only and needs no lock.
        connect(r, &SecureServersRepository::serverAdded, this, [this](const QString &id) { m_events << "added " + id; });
        connect(r, &SecureServersRepository::serverEdited, this, [this](const QString &id) { m_events << "edited " + id; });
        // Id and position go into one entry, for example "removed B 1". The rows of
        // removeServer_data spell out this form.
        connect(r, &SecureServersRepository::serverRemoved, this,
                [this](const QString &id, int index) { m_events << QString("removed %1 %2").arg(id).arg(index); });
        connect(r, &SecureServersRepository::defaultServerChanged, this,
                [this](const QString &id) { m_events << "default " + id; });
        connect(r, &SecureServersRepository::storedServersUnreadable, this, [this] { m_events << "unreadable"; });
        connect(r, &SecureServersRepository::storedServersRecovered, this, [this] { m_events << "recovered"; });
    }
    // Stores the list through a working store, as an earlier run would have.
    void storeList(const QJsonArray &records, const QString &defaultId = QString())
    {
        // A store of its own, closed again on return. The live repository is not told about the
        // new list, so callers follow with restart(). A failing QVERIFY leaves only this helper:
        // the failure is recorded, but the calling test goes on.
        SecureQSettings store(kOrg, kApp, m_keychain);
        QVERIFY(store.setValue(kList, listJson(records)));
        store.setValue(kDefault, defaultId);
    }
    // The store's file as another program's QSettings reads or edits it.
    // QSettings keeps what it read of a file for the whole process and takes
    // it as current while the file's size and time in milliseconds stay,
    // which a store's write within the same millisecond may keep: each use
    // goes through a copy under a name it never saw, and an edit replaces
    // the file with that copy, as QSettings replaces it.
    void useStoredFile(const std::function<void(QSettings &)> &use, bool replace)
    {
        // Static because the memory of QSettings lasts for the whole process, across all tests. A
        // counter that started over could hand out a name that QSettings has already seen.
        static int uses = 0;
        const QString file = QSettings(kOrg, kApp).fileName();
        const QString copy = file + QStringLiteral(".use-%1").arg(++uses);
        // Before the first write neither the folder nor the file need exist. Without the file the
        // copy simply starts out empty, so reading gives invalid values and an edit creates the
        // file.
        QDir().mkpath(QFileInfo(file).path());
        if (QFile::exists(file))
            QVERIFY(QFile::copy(file, copy));
        {
            // The destructor of QSettings writes pending edits to the copy. The block must end
            // before the copy is moved or removed, or the edits would not be in the file that
            // takes the store's place.
            QSettings settings(copy, QSettings::IniFormat);
            use(settings);
        }
        // rename() replaces an existing target in one step. QFile::rename() refuses when the
        // target exists, so it cannot be used here.
        if (replace)
            QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0);
        else
            QFile::remove(copy);
    }
    void editStored(const std::function<void(QSettings &)> &edit) { useStoredFile(edit, true); }
    void setStored(const QString &key, const QVariant &value)
    {
        editStored([&](QSettings &settings) { settings.setValue(key, value); });
    }
    // Gives the value exactly as the file has it, so an encrypted list starts with "EncData" here.
    // A key that is absent gives an invalid QVariant, which differs from a stored empty string;
    // several tests rely on telling the two apart.
    QVariant raw(const QString &key)
    {
        QVariant value;
        useStoredFile([&](QSettings &settings) { value = settings.value(key); }, false);
        return value;
    }
    // A missing file and an empty one both give an empty array, so a caller that needs the file to
    // exist has to check its content.
    static QByteArray fileContent(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every copy of an unreadable list kept in the store: key -> stored bytes.
    QMap<QString, QByteArray> keptLists()
    {
        QMap<QString, QByteArray> kept;
        useStoredFile([&](QSettings &settings) {
            for (const QString &key : settings.allKeys()) {
                // Matched by prefix because only the first copy is kept under this exact key; a
                // further copy gets a key that starts with it.
                if (key.startsWith(SecureQSettings::kUnreadableServersListKey))
                    kept.insert(key, settings.value(key).toByteArray());
            }
        }, false);
        return kept;
    }
    // With both entries in place the key can be read. A list that still cannot be decrypted is
    // then damaged, and not just waiting for a credential store that does not answer.
    void useFixedKey()
    {
        m_keychain->setEntry("settingsKeyTag", QByteArray(32, 'k'));
        m_keychain->setEntry("settingsIvTag", QByteArray(32, 'i'));
    }
    // A, B, C with the given default.
    void threeServers(const QString &defaultId)
    {
        // The positions are 0, 1 and 2, which the expected events and defaults count on. The
        // default is stored directly, without setDefaultServer(), and restart() empties m_events,
        // so the test begins without any event.
        storeList({withId(native("a"), "A"), withId(native("b"), "B"), withId(native("c"), "C")}, defaultId);
        restart();
    }

private slots:
    void init()
    {
        // The sandbox is made first and dropped last in cleanup(), so the whole life of the store
        // falls inside it. The credential store is new for each test: no keys, faults or read
        // counts are left from the one before.
        m_sandbox = std::make_unique<SettingsSandbox>();
        m_keychain = std::make_shared<MemoryCredentialStore>();
        restart();
    }
    void cleanup()
    {
        // Repository before store, as in restart(), and the sandbox last. The credential store may
        // stay, as init() replaces it.
        m_repository.reset();
        m_store.reset();
        m_sandbox.reset();
    }

    void noStoredList()
    {
        QCOMPARE(m_repository->serversCount(), 0);
        QCOMPARE(m_repository->defaultServerId(), QString());
        // The start writes an empty default even when there is no list. An absent key would give
        // an invalid QVariant and fail this comparison.
        QCOMPARE(raw(kDefault), QVariant(QString()));
        QVERIFY(!m_repository->isStoredListUnreadable());
        QCOMPARE(m_keychain->readCount(), 0); // nothing to decrypt, nothing asked
    }

    void storedValuesThatHoldNoServers_data()
    {
        // Two rows are believed to be empty lists: an empty array and no bytes at all. Everything
        // else counts as unreadable, even well-formed JSON that is not an array and a value of
        // another type such as 42. The difference matters because an empty list may simply be
        // written over, while an unreadable one may still hold servers.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("empty array") << QVariant(QByteArray("[]")) << false;
        QTest::newRow("empty bytes") << QVariant(QByteArray()) << false;
        QTest::newRow("object") << QVariant(QByteArray("{\"hostName\": \"h\"}")) << true;
        QTest::newRow("not json") << QVariant(QByteArray("[{\"hostName\"")) << true;
        QTest::newRow("a number") << QVariant(42) << true;
        QTest::newRow("magic only") << QVariant(QByteArray("EncData")) << true;
        QTest::newRow("bad padding") << QVariant(QByteArray("EncData") + QByteArray(32, 'x')) << true;
    }
    void storedValuesThatHoldNoServers()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, unreadable);
        // The default "kept" names no server in any row, so what is left of it after the start
        // shows whether the repository cleared it.
        editStored([&](QSettings &settings) {
            settings.setValue(kList, stored);
            settings.setValue(kDefault, "kept");
            settings.setValue("Conf/encrypted", true);
        });
        m_keychain->setEntry("settingsKeyTag", QByteArray(32, 'k'));
        m_keychain->setEntry("settingsIvTag", QByteArray(32, 'i'));
        restart();
        QCOMPARE(m_repository->serversCount(), 0);
        QCOMPARE(m_repository->isStoredListUnreadable(), unreadable);
        // A start must leave the list value itself alone in every row, the readable ones included.
        QCOMPARE(raw(kList), stored);
        // An unreadable list keeps its default; a readable empty one has none.
        QCOMPARE(raw(kDefault).toString(), unreadable ? QString("kept") : QString());
    }

    void idsOnLoad()
    {
        setStored("Conf/encrypted", true);
        // Seven elements go in and five servers come out, because the number and the text are not
        // objects and are dropped. Position 0 keeps "same". Position 1 repeats that id, position 2
        // has a blank one and position 3 has none, so these three get new ids. The id at position
        // 4 is trimmed to "padded".
        storeList({withId(native("a"), "same"), withId(native("b"), "same"), withId(native("c"), "  "),
                   native("d"), withId(native("e"), "  padded "), QJsonValue(5), QJsonValue("text")});
        restart();
        const QStringList ids = m_repository->serverIds();
        QCOMPARE(ids.size(), 5);
        QCOMPARE(ids.at(0), QString("same"));
        for (int fresh : {1, 2, 3}) {
            // The form of a UUID without braces: 32 hex digits and 4 hyphens make 36 characters.
            QCOMPARE(ids.at(fresh).size(), 36);
            QVERIFY(!QUuid(ids.at(fresh)).isNull());
        }
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 5);
        QCOMPARE(ids.at(4), QString("padded"));
        // Of two records with one id, the later one gets the new id. References to "same" stored
        // elsewhere, such as the default, therefore keep meaning the first.
        QCOMPARE(m_repository->nativeServer(ids.at(1))->hostName, QString("b.example"));
    }

    void defaultOnLoad_data()
    {
        // The rows fix the order in which a default is looked for: a stored id that names a
        // server, then the legacy index if it lies in 0 to 2, then the first server. In the first
        // row the id B wins although index 2 would mean C. Indexes 3 and -1 lie just outside the
        // list on either side and fall through to A.
        QTest::addColumn<QVariant>("storedId");
        QTest::addColumn<QVariant>("legacyIndex");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored id") << QVariant("B") << QVariant(2) << "B";
        QTest::newRow("unknown id, legacy index 2") << QVariant("X") << QVariant(2) << "C";
        QTest::newRow("legacy index 3") << QVariant("X") << QVariant(3) << "A";
        QTest::newRow("legacy index -1") << QVariant() << QVariant(-1) << "A";
        QTest::newRow("nothing") << QVariant() << QVariant() << "A";
    }
    void defaultOnLoad()
    {
        QFETCH(QVariant, storedId);
        QFETCH(QVariant, legacyIndex);
        QFETCH(QString, expected);
        storeList({withId(native("a"), "A"), withId(native("b"), "B"), withId(native("c"), "C")});
        editStored([&](QSettings &settings) {
            // storeList() has written an empty default, so the key is removed first. Otherwise
            // rows without a stored id would test an empty value instead of an absent one.
            settings.remove(kDefault);
            if (storedId.isValid())
                settings.setValue(kDefault, storedId);
            if (legacyIndex.isValid())
                settings.setValue("Servers/defaultServerIndex", legacyIndex);
        });
        restart();
        QCOMPARE(m_repository->defaultServerId(), expected);
        QCOMPARE(raw(kDefault).toString(), expected); // written back at start
    }

    void storedFormIsTheOrderedArrayWithIds()
    {
        // An id passed in is kept if it is free, and an empty one asks for a new id, so b is known
        // only from the return value.
        const QString a = m_repository->addServer("A", native("a"), ServerConfigType::Native);
        const QString b = m_repository->addServer("", selfHosted("b"), ServerConfigType::SelfHosted);
        QCOMPARE(a, QString("A"));
        // The same key is read on both levels: in the file the value carries the mark of an
        // encrypted one, and through the store it comes back as JSON. Each stored record must
        // carry its id, as the ids have to be the same after a restart.
        QVERIFY(raw(kList).toByteArray().startsWith("EncData"));
        const QJsonArray stored = QJsonDocument::fromJson(m_store->value(kList).toByteArray()).array();
        QCOMPARE(stored, (QJsonArray{withId(native("a"), a), withId(selfHosted("b"), b)}));

        restart();
        QCOMPARE(m_repository->serverIds(), (QStringList{a, b}));
        QCOMPARE(m_repository->defaultServerId(), a);
    }

    // The list is written from each record's kept text; it must be the text
    // QJsonDocument writes for the whole array (and the room behind it),
    // after every kind of change.
    void storedTextIsTheCompactDocument()
    {
        // Reads the store anew at each call, so each check sees the text left by the change just
        // before it.
        auto storedText = [this] { return m_store->value(kList).toByteArray(); };
        // This record gathers the values where text put together by hand most easily differs from
        // Qt's: quotes, a backslash, a tab and a non-ASCII letter, JSON kept inside a string,
        // null, negative, fractional and very large numbers, and empty arrays and objects.
        QJsonObject rich = selfHosted("r\u00e9ch \"quoted\" \\ \t");
        rich.insert("containers", QJsonArray{QJsonObject{{"container", "corvel-xray"},
                                                         {"xray", QJsonObject{{"last_config", "{\"a\": [1, 2.5, null]}"},
                                                                              {"port", "443"}}}}});
        rich.insert("dns1", QJsonValue::Null);
        rich.insert("numbers", QJsonArray{0, -1, 1.5, 1e300, true, false, QJsonArray{}, QJsonObject{}});
        const QString a = m_repository->addServer("", native("a"), ServerConfigType::Native);
        const QString r = m_repository->addServer("", rich, ServerConfigType::SelfHosted);
        m_repository->addServer("", native("c"), ServerConfigType::Native);
        QVERIFY2(isCompactDocumentWithRoom(storedText()), storedText().constData());
        // The first record is edited and the middle one removed. A list joined from pieces then
        // has to replace text in front of others and close a gap without leaving a stray comma.
        QVERIFY(m_repository->editServer(a, native("a2"), ServerConfigType::Native));
        QVERIFY2(isCompactDocumentWithRoom(storedText()), storedText().constData());
        QVERIFY(m_repository->removeServer(r));
        QVERIFY2(isCompactDocumentWithRoom(storedText()), storedText().constData());
        QCOMPARE(QJsonDocument::fromJson(storedText()).array().size(), 2);
        // Records read back keep their stored text.
        restart();
        QVERIFY(m_repository->editServer(a, native("a3"), ServerConfigType::Native));
        QVERIFY2(isCompactDocumentWithRoom(storedText()), storedText().constData());
        QVERIFY(m_repository->clearServers());
        // A cleared list is exactly two characters long, with no room behind it.
        QCOMPARE(storedText(), QByteArray("[]"));
        QVERIFY2(isCompactDocumentWithRoom(storedText()), storedText().constData());
    }

    // A list an earlier version wrote indented, with a record whose id is
    // repeated, is written compact again by the next change.
    void indentedListIsWrittenCompact()
    {
        // The third record repeats the id A and gets a new one on loading. removeServer("A") must
        // therefore take only the first record, leaving b at 0 and c at 1. The id of c is not
        // known here, so only its description is compared.
        storeList({withId(native("a"), "A"), withId(selfHosted("b"), "B"), withId(native("c"), "A")}, "A");
        restart();
        QCOMPARE(m_repository->serversCount(), 3);
        QCOMPARE(m_repository->selfHostedServer("B")->description, QString("b"));
        QVERIFY(m_repository->setDefaultServer("B"));
        QVERIFY(m_repository->removeServer("A"));
        const QByteArray stored = m_store->value(kList).toByteArray();
        QVERIFY2(isCompactDocumentWithRoom(stored), stored.constData());
        const QJsonArray records = QJsonDocument::fromJson(stored).array();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).toObject(), withId(selfHosted("b"), "B"));
        QCOMPARE(records.at(1).toObject().value("description").toString(), QString("c"));
    }

    // A change the store refuses leaves the names, kinds and records it
    // touched as they were, whatever the change was.
    void refusedChangeLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("change");
        // "edit kind" changes the kind together with the name, and "remove default" would also
        // have to move the default, so each touches more state that must stay put. The last branch
        // of the test stands for "clear".
        for (const char *change : {"add", "edit", "edit kind", "remove", "remove default", "clear"})
            QTest::newRow(change) << QString(change);
    }
    void refusedChangeLeavesEverythingAsItWas()
    {
        QFETCH(QString, change);
        // The names 1, 2 and 4 leave "Server 3" as the next free one, and a change that leaked
        // would show in it. Adding "Server 3" would make it "Server 5", renaming or removing A
        // would make it "Server 1", and removing B would make it "Server 2". setStored() puts the
        // list in as plain JSON, so it can be read without the key.
        setStored(kList, listJson({withId(native("Server 1"), "A"), withId(native("Server 2"), "B"),
                                                        withId(selfHosted("Server 4"), "C")}));
        setStored(kDefault, "B");
        m_keychain->setReadFailure(Fault::Refused); // readable, but nothing can be stored
        restart();
        // Puts all that a caller can see into one list of strings: ids, default, next name,
        // revisions, kinds and descriptions. Both typed views are asked for each id, so a record
        // left with the wrong kind shows up too. Revisions are included because a caller would
        // otherwise throw away results for a record that never changed.
        auto state = [this] {
            QStringList seen{m_repository->serverIds().join(','), m_repository->defaultServerId(),
                             m_repository->nextAvailableServerName()};
            for (const auto &listed : m_repository->listedServers())
                seen << QString::number(listed.revision);
            for (const QString &id : m_repository->serverIds()) {
                seen << QString::number(int(m_repository->serverConfigType(id)));
                if (const auto native = m_repository->nativeServer(id))
                    seen << native->description;
                if (const auto selfHosted = m_repository->selfHostedServer(id))
                    seen << selfHosted->description;
            }
            return seen;
        };
        const QStringList before = state();
        QCOMPARE(before.at(2), QString("Server 3"));
        if (change == "add")
            m_repository->addServer("", native("Server 3"), ServerConfigType::Native);
        else if (change == "edit")
            QVERIFY(!m_repository->editServer("A", native("Server 3"), ServerConfigType::Native));
        else if (change == "edit kind")
            QVERIFY(!m_repository->editServer("A", selfHosted("Server 3"), ServerConfigType::SelfHosted));
        else if (change == "remove")
            QVERIFY(!m_repository->removeServer("A"));
        else if (change == "remove default")
            QVERIFY(!m_repository->removeServer("B"));
        else
            QVERIFY(!m_repository->clearServers());
        QCOMPARE(state(), before);
    }

    // What was worked out from a record may be kept while its revision
    // stays: only a write of that record, or reading the list again, changes
    // it.
    void revisionsChangeWithTheirRecordOnly()
    {
        m_repository->addServer("A", native("a"), ServerConfigType::Native);
        m_repository->addServer("B", selfHosted("b"), ServerConfigType::SelfHosted);
        // A snapshot sorted by id, so it can be compared with a later one regardless of list
        // order.
        const auto revisions = [this] {
            QMap<QString, quint64> byId;
            for (const auto &listed : m_repository->listedServers())
                byId.insert(listed.id, listed.revision);
            return byId;
        };
        const auto first = revisions();
        QCOMPARE(first.keys(), (QStringList{"A", "B"}));
        QCOMPARE(m_repository->listedServers().at(1).kind, ServerConfigType::SelfHosted);

        QVERIFY(m_repository->setDefaultServer("B"));
        // The record is native but SelfHosted is claimed, so the edit is refused. Neither a
        // refused edit nor a change of the default writes a record, so both revisions stay.
        QVERIFY(!m_repository->editServer("B", native("b"), ServerConfigType::SelfHosted));
        QCOMPARE(revisions(), first);

        QVERIFY(m_repository->editServer("A", native("a2"), ServerConfigType::Native));
        const auto second = revisions();
        // Only inequality is checked. Code that keeps results by revision should test for equality
        // and not count on the order of the numbers.
        QVERIFY(second.value("A") != first.value("A"));
        QCOMPARE(second.value("B"), first.value("B"));

        m_repository->addServer("C", native("c"), ServerConfigType::Native);
        // C has come and gone again, so the map equals the one before only if neither step touched
        // the revisions of A and B.
        QVERIFY(m_repository->removeServer("C"));
        QCOMPARE(revisions(), second);

        // The stored records are the same as before, yet both revisions change: after a reload
        // nothing worked out earlier may be reused.
        m_repository->invalidateCache();
        const auto third = revisions();
        QVERIFY(third.value("A") != second.value("A"));
        QVERIFY(third.value("B") != second.value("B"));
    }

    void addServer()
    {
        const QString first = m_repository->addServer("first", native("a"), ServerConfigType::Native);
        const QString second = m_repository->addServer("second", native("b"), ServerConfigType::Native);
        // The first server becomes the default without a "default" event, so a listener has to ask
        // for the default after an addition.
        QCOMPARE(m_events, (QStringList{"added first", "added second"}));
        QCOMPARE(m_repository->defaultServerId(), first);

        // A used id gets a fresh one.
        const QString third = m_repository->addServer("first", native("c"), ServerConfigType::Native);
        QVERIFY(third != first);
        QCOMPARE(third.size(), 36);
        QCOMPARE(m_repository->serverIds(), (QStringList{first, second, third}));
        QCOMPARE(m_repository->nativeServer(third)->description, QString("c"));
    }

    void addServerRefusesAnotherKind_data()
    {
        // Each row pairs a record with a kind it does not have. Invalid is refused as well, though
        // it is also the answer for unknown ids: it can never be asked for as a kind.
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<ServerConfigType>("expected");
        QTest::newRow("self-hosted as native") << selfHosted("a") << ServerConfigType::Native;
        QTest::newRow("native as self-hosted") << native("a") << ServerConfigType::SelfHosted;
        QTest::newRow("invalid kind") << native("a") << ServerConfigType::Invalid;
        QTest::newRow("legacy as premium") << QJsonObject{{"config_version", 1}} << ServerConfigType::ApiV2Premium;
    }
    void addServerRefusesAnotherKind()
    {
        QFETCH(QJsonObject, record);
        QFETCH(ServerConfigType, expected);
        const QString id = m_repository->addServer("x", record, expected);
        // The id comes back even though nothing was added, so the return value does not tell
        // success from refusal. Callers find out by asking for the kind of that id, which is
        // Invalid when the server is not there.
        QCOMPARE(id, QString("x"));
        QCOMPARE(m_repository->serverConfigType(id), ServerConfigType::Invalid);
        QCOMPARE(m_repository->serversCount(), 0);
        QVERIFY(m_events.isEmpty());
        // A refused addition does not even write an empty list; the key stays absent.
        QVERIFY(!raw(kList).isValid());
    }

    void addServerClassifiesWithoutTheStoredId()
    {
        // An id inside the record does not count, only the argument does, and here it is empty.
        // The extra field must not keep the record from being recognised as self-hosted either.
        const QString id = m_repository->addServer("", withId(selfHosted("a"), "ignored"), ServerConfigType::SelfHosted);
        QVERIFY(id != "ignored");
        QCOMPARE(m_repository->selfHostedServer(id)->credentials().userName, QString("root"));
    }

    void editServer()
    {
        const QString a = m_repository->addServer("A", native("a"), ServerConfigType::Native);
        const QString b = m_repository->addServer("B", native("b"), ServerConfigType::Native);
        m_events.clear();

        // An edit passes only if the id is known and the record is of the kind the caller names.
        // The first two calls break the second condition from either side: once the record is
        // wrong, once the kind.
        QVERIFY(!m_repository->editServer(a, selfHosted("a2"), ServerConfigType::Native));
        QVERIFY(!m_repository->editServer(a, native("a2"), ServerConfigType::SelfHosted));
        QVERIFY(!m_repository->editServer("unknown", native("x"), ServerConfigType::Native));
        QVERIFY(!m_repository->editServer(a, native("a2"), ServerConfigType::Invalid));
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_repository->nativeServer(a)->description, QString("a"));

        // The "other" inside the record must not rename the server. It stays A in the event, in
        // the list and, after the restart, in the file.
        QVERIFY(m_repository->editServer(a, withId(native("a2"), "other"), ServerConfigType::Native));
        QCOMPARE(m_events, QStringList{"edited A"});
        QCOMPARE(m_repository->serverIds(), (QStringList{a, b}));
        restart();
        QCOMPARE(m_repository->nativeServer(a)->description, QString("a2"));
        QCOMPARE(m_repository->serverIds(), (QStringList{a, b}));

        // A server may change kind when the caller says so (credentials added).
        QVERIFY(m_repository->editServer(b, selfHosted("b"), ServerConfigType::SelfHosted));
        QCOMPARE(m_repository->serverConfigType(b), ServerConfigType::SelfHosted);
    }

    // The change sees the record as stored at that moment and nothing else
    // of it is lost; refusals change nothing and announce nothing.
    void updateServer()
    {
        const QString a = m_repository->addServer("A", native("a"), ServerConfigType::Native);
        m_events.clear();
        // Builds a change for updateServer(): it alters the record it is given and returns true to
        // have it stored. The text is captured by value because the returned lambda outlives the
        // call that made it.
        const auto describe = [](const QString &text) {
            return [text](QJsonObject &record) {
                record.insert("description", text);
                return true;
            };
        };
        QVERIFY(!m_repository->updateServer("unknown", ServerConfigType::Native, describe("x")));
        QVERIFY(!m_repository->updateServer(a, ServerConfigType::SelfHosted, describe("x")));
        // Returning false drops the change, although the record passed in has already been
        // altered. The description checked below must still be "a".
        QVERIFY(!m_repository->updateServer(a, ServerConfigType::Native, [](QJsonObject &record) {
            record.insert("description", "ignored");
            return false;
        }));
        // A change that would make it another kind is refused.
        QVERIFY(!m_repository->updateServer(a, ServerConfigType::Native, [](QJsonObject &record) {
            record = selfHosted("a");
            return true;
        }));
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_repository->nativeServer(a)->description, QString("a"));

        // Between the two updates of the description another edit adds dns1. The callback touches
        // only the description, so dns1 survives only if it was handed the record as stored now.
        QVERIFY(m_repository->editServer(a, withDns(native("a"), "1.1.1.1"), ServerConfigType::Native));
        QVERIFY(m_repository->updateServer(a, ServerConfigType::Native, describe("renamed")));
        QCOMPARE(m_events, (QStringList{"edited A", "edited A"}));
        restart();
        QCOMPARE(m_repository->nativeServer(a)->description, QString("renamed"));
        QCOMPARE(m_repository->nativeServer(a)->dns1, QString("1.1.1.1"));
    }

    void removeServer_data()
    {
        QTest::addColumn<QString>("defaultId");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("defaultAfter");
        // The list is A, B, C. When the default goes, the server that moves into its place takes
        // over, so B at 1 gives way to C; with none behind it, the one in front does, so C gives
        // way to B. Removing A leaves C the default but moves it from 2 to 1, and that is
        // announced as well. A default event comes before the removal, whose index is the position
        // the server had.
        QTest::newRow("the default, in the middle") << "B" << "B" << QStringList{"default C", "removed B 1"} << "C";
        QTest::newRow("the default, last") << "C" << "C" << QStringList{"default B", "removed C 2"} << "B";
        QTest::newRow("in front of the default") << "C" << "A" << QStringList{"default C", "removed A 0"} << "C";
        QTest::newRow("behind the default") << "A" << "C" << QStringList{"removed C 2"} << "A";
        QTest::newRow("unknown") << "A" << "X" << QStringList{} << "A";
    }
    void removeServer()
    {
        QFETCH(QString, defaultId);
        QFETCH(QString, removed);
        QFETCH(QStringList, events);
        QFETCH(QString, defaultAfter);
        threeServers(defaultId);
        // The unknown id is the only row without events, so an empty list also stands for the
        // expected return value false.
        QCOMPARE(m_repository->removeServer(removed), !events.isEmpty());
        QCOMPARE(m_events, events);
        QCOMPARE(m_repository->defaultServerId(), defaultAfter);
        QCOMPARE(raw(kDefault).toString(), defaultAfter);
    }

    void removingTheOnlyServer()
    {
        const QString id = m_repository->addServer("A", native("a"), ServerConfigType::Native);
        m_events.clear();
        QVERIFY(m_repository->removeServer(id));
        // The empty id after "default " says that no default is left. It is announced before the
        // removal, as in the other cases.
        QCOMPARE(m_events, (QStringList{"default ", "removed A 0"}));
        QCOMPARE(raw(kDefault).toString(), QString());
    }

    void setDefaultServer()
    {
        threeServers("A");
        QVERIFY(!m_repository->setDefaultServer("X"));
        // A server that is already the default also gives false. The result therefore means
        // "changed", not "this server is the default now".
        QVERIFY(!m_repository->setDefaultServer("A"));
        QVERIFY(m_events.isEmpty());
        QVERIFY(m_repository->setDefaultServer("C"));
        QCOMPARE(m_events, QStringList{"default C"});
        QCOMPARE(raw(kDefault).toString(), QString("C"));
    }

    void positions()
    {
        threeServers("A");
        // Positions outside 0 to 2 give an empty id, so callers can pass an index that has just
        // become stale.
        QCOMPARE(m_repository->serverIdAt(-1), QString());
        QCOMPARE(m_repository->serverIdAt(3), QString());
        QCOMPARE(m_repository->serverIdAt(2), QString("C"));
        QCOMPARE(m_repository->indexOfServerId("B"), 1);
        QCOMPARE(m_repository->indexOfServerId("X"), -1);
        QCOMPARE(m_repository->serverConfigType("X"), ServerConfigType::Invalid);
    }

    void typedViews_data()
    {
        // For the gateway kinds config_version 2 and the service type decide, and all three share
        // one view. The display names show what is fallen back on: "mine" is the description
        // although a host name is there, "h.example" is the host name where there is no
        // description, and the external record has none of these and gets an empty name.
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<ServerConfigType>("kind");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("free") << QJsonObject{{"config_version", 2}, {"name", "Free"},
                                             {"api_config", QJsonObject{{"service_type", "corvel-free"}}}}
                              << ServerConfigType::ApiV2Free << "apiV2" << "Free";
        QTest::newRow("premium") << QJsonObject{{"config_version", 2}, {"description", "Premium"},
                                                {"api_config", QJsonObject{{"service_type", "corvel-premium"}}}}
                                 << ServerConfigType::ApiV2Premium << "apiV2" << "Premium";
        QTest::newRow("external") << QJsonObject{{"config_version", 2},
                                                 {"api_config", QJsonObject{{"service_type", "external-premium"}}}}
                                  << ServerConfigType::ApiV2ExternalPremium << "apiV2" << "";
        QTest::newRow("legacy") << QJsonObject{{"config_version", 1}, {"description", "Old"}}
                                << ServerConfigType::LegacyApiV1 << "legacy" << "Old";
        QTest::newRow("self-hosted") << selfHosted("mine") << ServerConfigType::SelfHosted << "selfHosted" << "mine";
        QTest::newRow("native") << QJsonObject{{"hostName", "h.example"}} << ServerConfigType::Native << "native"
                                << "h.example";
        QTest::newRow("third party")
            << QJsonObject{{"hostName", "t"},
                           {"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"},
                                                                 {"xray", QJsonObject{{"isThirdPartyConfig", true}}}}}}}
            << ServerConfigType::ThirdParty << "thirdParty" << "t";
    }
    void typedViews()
    {
        QFETCH(QJsonObject, record);
        QFETCH(ServerConfigType, kind);
        QFETCH(QString, view);
        QFETCH(QString, displayName);
        const QString id = m_repository->addServer("", record, kind);
        QCOMPARE(m_repository->serverConfigType(id), kind);

        // All five views are asked for, so a record that appears in two of them fails as surely as
        // one that appears in none.
        const auto api = m_repository->apiV2Server(id);
        const auto legacy = m_repository->legacyApiV1Server(id);
        const auto own = m_repository->selfHostedServer(id);
        const auto nat = m_repository->nativeServer(id);
        const auto third = m_repository->thirdPartyServer(id);
        QCOMPARE(bool(api), view == "apiV2");
        QCOMPARE(bool(legacy), view == "legacy");
        QCOMPARE(bool(own), view == "selfHosted");
        QCOMPARE(bool(nat), view == "native");
        QCOMPARE(bool(third), view == "thirdParty");
        // The last branch reads third without a check. That is fine because the comparisons above
        // leave the test unless exactly the expected view is there.
        const QString name = api ? api->displayName
            : legacy             ? legacy->displayName
            : own                ? own->displayName
            : nat                ? nat->displayName
                                 : third->displayName;
        QCOMPARE(name, displayName);
        QVERIFY(!m_repository->nativeServer("unknown"));
    }

    void nextAvailableServerName()
    {
        // The lowest free number is given, not the highest plus one: with 1 and 3 taken the next
        // is 2, and once 2 is taken it is 4.
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 1"));
        m_repository->addServer("", native("Server 1"), ServerConfigType::Native);
        m_repository->addServer("", native("Server 3"), ServerConfigType::Native);
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 2"));
        m_repository->addServer("", native("Server 2"), ServerConfigType::Native);
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 4"));
    }

    // Names and kinds are kept with the list: after each change and after a
    // reload they are what the stored records say.
    void namesFollowEveryChange()
    {
        storeList({withId(native("Server 1"), "A"), withId(native("Server 2"), "B")}, "A");
        restart();
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 3"));
        QVERIFY(m_repository->editServer("A", native("Renamed"), ServerConfigType::Native));
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 1"));
        // The claimed kind does not fit the record, so the edit is refused. Its name must not be
        // counted as taken, and "Server 1" stays free.
        QVERIFY(!m_repository->editServer("A", selfHosted("Server 1"), ServerConfigType::Native));
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 1"));
        QVERIFY(m_repository->editServer("A", selfHosted("Server 1"), ServerConfigType::SelfHosted));
        QCOMPARE(m_repository->serverConfigType("A"), ServerConfigType::SelfHosted);
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 3"));
        // Server 1 now belongs to A, so giving up B frees the number 2.
        QVERIFY(m_repository->removeServer("B"));
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 2"));

        // Two servers of one name: the name is free only once both are gone.
        const QString first = m_repository->addServer("", native("Server 2"), ServerConfigType::Native);
        const QString second = m_repository->addServer("", native("Server 2"), ServerConfigType::Native);
        QVERIFY(m_repository->removeServer(first));
        // Number 1 is held by A and 2 still by the second of the pair, so the next is 3. Dropping
        // the name at the first removal would have given 2 here.
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 3"));
        QVERIFY(m_repository->removeServer(second));
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 2"));

        restart();
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 2"));
    }

    // Only the name the repository would give takes a number: other forms
    // of it do not.
    void nextNameIgnoresOtherFormsOfTheNumber()
    {
        // A lenient number parser would read several of these as 1: the leading zero, the
        // Arabic-Indic digit, the trailing letter and the doubled space. The last one has eleven
        // digits and does not fit into 32 bits, so it must neither wrap round to a small number
        // nor break the search.
        for (const QString &name : {QStringLiteral("Server 01"), QStringLiteral("Server 0"),
                                    QStringLiteral("Server \u0661"), QStringLiteral("Server 1x"),
                                    QStringLiteral("Server"), QStringLiteral("Server  1"),
                                    QStringLiteral("Server 99999999999")})
            m_repository->addServer("", native(name), ServerConfigType::Native);
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 1"));
        m_repository->addServer("", native("Server 1"), ServerConfigType::Native);
        QCOMPARE(m_repository->nextAvailableServerName(), QString("Server 2"));
    }

    void gatewayServersByChecksum()
    {
        auto gateway = [](int crc, const QString &name) {
            return QJsonObject{{"config_version", 2}, {"name", name}, {"crc", crc},
                               {"api_config", QJsonObject{{"service_type", "corvel-premium"}}}};
        };
        // The native record between the gateway ones has no checksum. Asking for 0 must not return
        // it, as would happen if a missing number were read as 0.
        storeList({withId(gateway(7, "a"), "A"), withId(native("n"), "N"), withId(gateway(7, "b"), "B"),
                   withId(gateway(9, "c"), "C")});
        restart();
        QCOMPARE(m_repository->gatewayServersWithCrc(7), (QStringList{"A", "B"}));
        QCOMPARE(m_repository->gatewayServersWithCrc(9), QStringList{"C"});
        QCOMPARE(m_repository->gatewayServersWithCrc(0), QStringList());
        QVERIFY(m_repository->editServer("A", gateway(9, "a"), ServerConfigType::ApiV2Premium));
        QCOMPARE(m_repository->gatewayServersWithCrc(7), QStringList{"B"});
        // A is listed before C although it got this checksum later: the result follows the order
        // of the server list, not that of the changes.
        QCOMPARE(m_repository->gatewayServersWithCrc(9), (QStringList{"A", "C"}));
        QVERIFY(m_repository->removeServer("C"));
        QCOMPARE(m_repository->gatewayServersWithCrc(9), QStringList{"A"});
        const QString added = m_repository->addServer("", gateway(7, "d"), ServerConfigType::ApiV2Premium);
        // B has kept its place and the new server is at the end of the list, so it comes last here
        // too.
        QCOMPARE(m_repository->gatewayServersWithCrc(7), (QStringList{"B", added}));
        QVERIFY(m_repository->clearServers());
        QCOMPARE(m_repository->gatewayServersWithCrc(7), QStringList());
    }

    void clearServersAndReload()
    {
        threeServers("B");
        // Taken before the list is cleared, so the backup holds all three servers and the default
        // B.
        const QByteArray backup = m_store->backupAppConfig();
        QVERIFY(m_repository->clearServers());
        QCOMPARE(m_repository->serversCount(), 0);
        QCOMPARE(raw(kDefault).toString(), QString());
        // Clearing sends neither a removal for each server nor a change of default. Whoever calls
        // it has to refresh what depends on the list.
        QVERIFY(m_events.isEmpty());

        QVERIFY(m_store->restoreAppConfig(backup));
        // The restore writes to the store behind the repository's back. Without this call the
        // repository would go on showing the empty list it has in memory.
        m_repository->invalidateCache();
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B", "C"}));
        QCOMPARE(m_repository->defaultServerId(), QString("B"));
    }

    // The servers must survive a start at which the credential store does not answer.
    void unreachableCredentialStoreAtStartLosesNoServer_data()
    {
        QTest::addColumn<Fault>("failure");
        QTest::newRow("error") << Fault::Refused;
        QTest::newRow("timed out") << Fault::TimedOut;
    }
    void unreachableCredentialStoreAtStartLosesNoServer()
    {
        QFETCH(Fault, failure);
        threeServers("B");
        // Kept as encrypted bytes and compared byte for byte later, so writing the same servers
        // again would also be noticed.
        const QByteArray stored = raw(kList).toByteArray();

        m_keychain->setReadFailure(failure);
        restart();
        QVERIFY(m_repository->isStoredListUnreadable());
        QCOMPARE(m_repository->serversCount(), 0);
        // While the key cannot be had, an addition is refused, since a list with only the new
        // server would replace the three stored ones. Clearing is refused for the same reason.
        const QString added = m_repository->addServer("", native("new"), ServerConfigType::Native);
        QCOMPARE(m_repository->serverConfigType(added), ServerConfigType::Invalid);
        QVERIFY(!m_repository->clearServers());
        QVERIFY(m_events.isEmpty());
        QCOMPARE(raw(kList).toByteArray(), stored);
        QCOMPARE(raw(kDefault).toString(), QString("B"));

        m_keychain->setReadFailure(Fault::None);
        restart();
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B", "C"}));
        QCOMPARE(m_repository->defaultServerId(), QString("B"));
    }

    void listIsReadAgainWhenTheCredentialStoreComesBack()
    {
        threeServers("B");
        m_keychain->setReadFailure(Fault::TimedOut);
        restart();
        QCOMPARE(m_repository->serversCount(), 0);

        m_keychain->setReadFailure(Fault::None);
        // A change tries to read the list again before it does anything, and does so although
        // m_now has not moved. The server is thus added behind A, B and C, and "recovered" comes
        // before "added D".
        const QString added = m_repository->addServer("D", native("d"), ServerConfigType::Native);
        QCOMPARE(m_events, (QStringList{"recovered", "added D"}));
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B", "C", added}));
        QCOMPARE(m_repository->defaultServerId(), QString("B"));
        QVERIFY(!m_repository->isStoredListUnreadable());
        restart();
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B", "C", "D"}));
    }

    // Bytes that no key will ever read are kept aside before a new list is stored.
    void damagedListIsKeptAside()
    {
        m_keychain->setEntry("settingsKeyTag", QByteArray(32, 'k'));
        m_keychain->setEntry("settingsIvTag", QByteArray(32, 'i'));
        // The key is there, so a failure to decrypt is final. This is the opposite of a credential
        // store that does not answer: the addition below succeeds and starts a new list, and the
        // old bytes are kept under another key.
        const QByteArray damaged = QByteArray("EncData") + QByteArray(48, 'x');
        setStored(kList, damaged);
        restart();
        QVERIFY(m_repository->isStoredListUnreadable());

        const QString added = m_repository->addServer("N", native("n"), ServerConfigType::Native);
        QCOMPARE(m_repository->serverIds(), QStringList{added});
        // The key is written out in full, so the test also pins the name under which the copy lies
        // in existing files.
        QCOMPARE(raw("Servers/unreadableServersList").toByteArray(), damaged);
        restart();
        QCOMPARE(m_repository->serverIds(), QStringList{"N"});
    }

    // The bytes kept aside belong to this device: a backup neither carries them
    // nor, when restored, writes over them.
    void keptAsideListSurvivesBackupAndRestore()
    {
        m_keychain->setEntry("settingsKeyTag", QByteArray(32, 'k'));
        m_keychain->setEntry("settingsIvTag", QByteArray(32, 'i'));
        const QByteArray damaged = QByteArray("EncData") + QByteArray(48, 'x');
        setStored(kList, damaged);
        restart();
        const QString added = m_repository->addServer("N", native("n"), ServerConfigType::Native);
        QCOMPARE(raw("Servers/unreadableServersList").toByteArray(), damaged);

        const QByteArray backup = m_store->backupAppConfig();
        // The backup is a JSON object with full setting names as its keys, so a single contains()
        // is enough to look for the entry.
        QVERIFY(!QJsonDocument::fromJson(backup).object().contains("Servers/unreadableServersList"));
        QVERIFY(m_store->restoreAppConfig(backup));
        QJsonObject foreign = QJsonDocument::fromJson(backup).object();
        // A backup that does carry the entry is restored without an error, and only that entry is
        // passed over.
        foreign.insert("Servers/unreadableServersList", "from another device");
        QVERIFY(m_store->restoreAppConfig(QJsonDocument(foreign).toJson()));
        QCOMPARE(raw("Servers/unreadableServersList").toByteArray(), damaged);
        m_repository->invalidateCache();
        QCOMPARE(m_repository->serverIds(), QStringList{added});
    }

    // A change that the store refuses is not kept in memory and not announced.
    void refusedWritesChangeNothing()
    {
        // A plain list from an earlier version that could not be converted yet:
        // readable, but every write needs the key.
        setStored(kList, listJson({withId(native("a"), "A"), withId(native("b"), "B")}));
        m_keychain->setReadFailure(Fault::Refused);
        restart();
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B"}));

        // The id is not kept because a refused addition is recognised by its kind alone.
        QCOMPARE(m_repository->serverConfigType(m_repository->addServer("C", native("c"), ServerConfigType::Native)),
                 ServerConfigType::Invalid);
        QVERIFY(!m_repository->editServer("A", native("a2"), ServerConfigType::Native));
        QVERIFY(!m_repository->removeServer("A"));
        QVERIFY(!m_repository->clearServers());
        QVERIFY(m_events.isEmpty());
        // Read without a restart in between, so this checks the list in memory and not the file.
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B"}));
        QCOMPARE(m_repository->nativeServer("A")->description, QString("a"));
    }

    // Whoever connects right after construction learns that the list could not be read.
    void unreadableListIsSignalledAtStart_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("credential store error") << "error";
        QTest::newRow("credential store hangs") << "hangs";
        QTest::newRow("damaged bytes") << "damaged";
    }
    void unreadableListIsSignalledAtStart()
    {
        QFETCH(QString, cause);
        threeServers("B");
        if (cause == "error")
            m_keychain->setReadFailure(Fault::Refused);
        if (cause == "hangs")
            m_keychain->setHanging(true);
        if (cause == "damaged") {
            // With a known key the bytes themselves are the only cause of the failure in this row.
            // The other two rows leave the list intact and keep the key out of reach.
            useFixedKey();
            setStored(kList, QByteArray("EncData") + QByteArray(48, 'x'));
        }
        restart();
        QVERIFY(m_repository->isStoredListUnreadable());
        // The signal is delivered from the event loop, after restart() has made its connections.
        // The comparison is with the whole list, so a second report would fail it too.
        QTRY_COMPARE(m_events, QStringList{"unreadable"});
    }

    // The list the user sees comes back by itself once the credential store
    // answers: reads try again now and then, without waiting for a store that
    // still hangs.
    void listComesBackOnReadOnceTheStoreAnswers_data()
    {
        QTest::addColumn<bool>("hanging");
        QTest::newRow("store hung") << true;
        QTest::newRow("store failed") << false;
    }
    void listComesBackOnReadOnceTheStoreAnswers()
    {
        QFETCH(bool, hanging);
        threeServers("B");
        if (hanging)
            m_keychain->setHanging(true);
        else
            m_keychain->setReadFailure(Fault::Refused);
        restart();
        QCOMPARE(m_repository->serversCount(), 0);
        // The failed read at the start is behind us, so only later tries are counted.
        const int reads = m_keychain->readCount();
        m_now += SecureServersRepository::kRetryIntervalMs;
        QCOMPARE(m_repository->serversCount(), 0);
        QCOMPARE(m_repository->serverIds(), QStringList());
        // One interval has passed, so the first of the two reads above tries again and the second
        // does not, being too soon after it. That makes one more request if the store fails at
        // once. A request that still hangs must not be joined by another, so the count stays the
        // same there.
        QCOMPARE(m_keychain->readCount(), hanging ? reads : reads + 1);

        m_keychain->setHanging(false);
        m_keychain->setReadFailure(Fault::None);
        QCOMPARE(m_repository->serversCount(), 0); // the next try is not due yet
        // The last try was one interval after the start. This second step makes the next one due,
        // and now the store answers.
        m_now += SecureServersRepository::kRetryIntervalMs;
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B", "C"}));
        QCOMPARE(m_repository->defaultServerId(), QString("B"));
        QVERIFY(!m_repository->isStoredListUnreadable());
        // The order counts: a listener has to hear of the loss before it hears of the return.
        QTRY_COMPARE(m_events, (QStringList{"unreadable", "recovered"}));
        QCOMPARE(raw(kDefault).toString(), QString("B"));
    }

    // A change that needs the key while the credential store hangs is refused
    // and said so; once the key is in memory, changes no longer need the store.
    void changeWhileTheStoreHangsFails()
    {
        threeServers("B");
        m_keychain->setHanging(true);
        restart();
        // Made after restart(), since the spy watches one repository object and the one before is
        // gone.
        QSignalSpy failed(m_repository.get(), &SecureServersRepository::saveFailed);
        const QString added = m_repository->addServer("D", native("d"), ServerConfigType::Native);
        QCOMPARE(m_repository->serverConfigType(added), ServerConfigType::Invalid);
        QCOMPARE(failed.count(), 1);

        m_keychain->setHanging(false);
        // The refused addition left nothing behind: if D were taken, a new id would come back
        // instead.
        QCOMPARE(m_repository->addServer("D", native("d"), ServerConfigType::Native), QString("D"));
        m_keychain->setHanging(true);
        QCOMPARE(m_repository->addServer("E", native("e"), ServerConfigType::Native), QString("E"));
        QCOMPARE(m_repository->serverIds(), (QStringList{"A", "B", "C", "D", "E"}));
        // Still the one failure from before: the two additions that went through did not report
        // any.
        QCOMPARE(failed.count(), 1);
    }

    // A second unreadable list does not replace the copy of the first one.
    void keptCopiesAreNeverWrittenOver()
    {
        useFixedKey();
        // Different lengths and fill bytes, so the two copies cannot be mistaken for each other.
        const QByteArray first = QByteArray("EncData") + QByteArray(48, 'x');
        const QByteArray second = QByteArray("EncData") + QByteArray(64, 'y');
        setStored(kList, first);
        restart();
        QVERIFY(m_repository->addServer("N", native("n"), ServerConfigType::Native) == "N");
        setStored(kList, second);
        restart();
        QVERIFY(m_repository->isStoredListUnreadable());
        QVERIFY(m_repository->addServer("M", native("m"), ServerConfigType::Native) == "M");

        const QMap<QString, QByteArray> kept = keptLists();
        QCOMPARE(kept.size(), 2);
        // The first copy keeps the plain key. The second is looked for by value only, because the
        // rest of its key is not fixed here.
        QCOMPARE(kept.value(SecureQSettings::kUnreadableServersListKey), first);
        QVERIFY(kept.values().contains(second));
        restart();
        QCOMPARE(m_repository->serverIds(), QStringList{"M"});
        // A further start neither adds a copy nor drops one.
        QCOMPARE(keptLists(), kept);
    }

    // A settings file that cannot be read whole is copied next to itself before
    // anything is written, and the list is reported unreadable; a sound file is
    // left alone.
    void damagedSettingsFileIsCopiedAside_data()
    {
        // The last two rows are the controls: neither a sound file nor an empty one may be copied
        // or reported.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("garbage") << "garbage" << true;
        QTest::newRow("cut short in a line") << "cut" << true;
        QTest::newRow("server list line gone") << "list gone" << true;
        QTest::newRow("not parsable") << "unparsable" << true;
        QTest::newRow("servers header misspelt") << "header misspelt" << true;
        QTest::newRow("servers header in lower case") << "header lower case" << true;
        QTest::newRow("servers header lost") << "header lost" << true;
        QTest::newRow("sound") << "none" << false;
        QTest::newRow("empty") << "empty" << false;
    }
    void damagedSettingsFileIsCopiedAside()
    {
        QFETCH(QString, damage);
        QFETCH(bool, damaged);
        threeServers("B");
        // The store is closed before the file is damaged, so nothing it still has to write can
        // land on top of the damage.
        m_repository.reset();
        m_store.reset();
        const QString fileName = QSettings(kOrg, kApp).fileName();
        const QByteArray original = fileContent(fileName);
        // The damage below is done by searching the text, so it would have no effect if the list
        // were not on a line of this form.
        QVERIFY(original.contains("serversList="));
        QByteArray content = original;
        if (damage == "garbage")
            content = QByteArray::fromHex("00017f80fffe") + QByteArray(200, '\x07');
        // Keeps the first line, its line break and three characters of the second line, so the
        // file ends in the middle of a line.
        if (damage == "cut")
            content = original.left(original.indexOf('\n') + 4);
        // Only the line of the list goes. The file still parses and the default id is still in it,
        // naming a server that can no longer be found.
        if (damage == "list gone") {
            QList<QByteArray> lines = original.split('\n');
            lines.removeIf([](const QByteArray &line) { return line.startsWith("serversList="); });
            content = lines.join('\n');
        }
        // The section header lacks its closing bracket.
        if (damage == "unparsable")
            content = "[Servers\nserversList=1\n";
        // The list and its default survive, under another group's name.
        if (damage == "header misspelt")
            content.replace("[Servers]\n", "[Servrs]\n");
        if (damage == "header lower case")
            content.replace("[Servers]\n", "[servers]\n");
        if (damage == "header lost")
            content.replace("[Servers]\n", "");
        // replace() does nothing when the header is not found, and the row would then test a sound
        // file.
        if (damage.startsWith("header"))
            QVERIFY(content != original);
        if (damage == "empty")
            content.clear();
        {
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        restart();
        const QString copy = m_store->damagedFileCopy();
        QCOMPARE(!copy.isEmpty(), damaged);
        if (!damaged) {
            QVERIFY(!m_repository->isStoredListUnreadable());
            // Lets a signal that is still queued arrive. Without this the check that follows would
            // pass too early.
            QCoreApplication::processEvents();
            QVERIFY(!m_events.contains("unreadable"));
            return;
        }
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(fileName).absolutePath());
        // The copy equals the damaged file byte for byte, so it was made before the store wrote
        // anything of its own.
        QCOMPARE(fileContent(copy), content);
        // Neither the group nor others may read the copy, since it can hold whatever the settings
        // held.
        QCOMPARE(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QVERIFY(m_repository->isStoredListUnreadable());
        QTRY_COMPARE(m_events, QStringList{"unreadable"});

        // Work goes on; the copy stays as it was.
        QCOMPARE(m_repository->addServer("N", native("n"), ServerConfigType::Native), QString("N"));
        // The first stored change ends the unreadable state, as there is a readable list again.
        QVERIFY(!m_repository->isStoredListUnreadable());
        QCOMPARE(fileContent(copy), content);
        restart();
        // The copy is reported only by the start that made it. An empty name here also shows that
        // the file written since then is sound.
        QVERIFY(m_store->damagedFileCopy().isEmpty());
        QVERIFY(m_repository->serverIds().contains("N"));
    }

    // Another program rewrites the file in place, to the same size, right
    // after a write: within a tick of the file's clock its size, times and
    // inode stay as they were, and the next start must read the new bytes.
    void fileRewrittenInPlaceRightAfterAWriteIsReadAgain()
    {
        const QString fileName = QSettings(kOrg, kApp).fileName();
        // Whether the rewrite falls within the same tick of the file's clock is a matter of
        // timing, so it is tried many times.
        for (int round = 0; round < 40; ++round) {
            // The remainder keeps the number at one digit, so "ours-3" and "them-3" have the same
            // length and the file keeps its size in each round.
            const QString ours = QStringLiteral("ours-%1").arg(round % 10);
            const QString theirs = QStringLiteral("them-%1").arg(round % 10);
            QVERIFY(m_store->setValue("Test/owner", ours));
            // Read and written directly, without useStoredFile(), which would put a new file in
            // place of the old one and so change its inode.
            QByteArray content = fileContent(fileName);
            QVERIFY(content.contains(ours.toUtf8()));
            content.replace(ours.toUtf8(), theirs.toUtf8());
            {
                QFile file(fileName);
                // Opened without truncating, so the bytes are replaced in the same file. The new
                // content is as long as the old, so no old bytes are left at the end.
                QVERIFY(file.open(QIODevice::ReadWrite));
                QCOMPARE(file.write(content), content.size());
            }
            restart();
            QCOMPARE(m_store->value("Test/owner").toString(), theirs);
        }
    }

    // Installers and the connection thread add and read servers while the
    // window does: no addition may be lost, every id stays unique.
    void concurrentChangesLoseNothing()
    {
        // 8 threads with 25 additions each make the 200 servers expected at the end.
        constexpr int kThreads = 8;
        constexpr int kAdds = 25;
        QList<QFuture<void>> workers;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it while the worker runs.
            // The repository itself is shared by all workers without any lock on the side of the
            // test.
            workers.append(QtConcurrent::run([this, t] {
                for (int i = 0; i < kAdds; ++i) {
                    const QString id = m_repository->addServer("", native(QString("s%1-%2").arg(t).arg(i)),
                                                               ServerConfigType::Native);
                    // A thread must find its own server as soon as addServer() has returned,
                    // whatever the others are doing. A failure here leaves only this worker, and
                    // its missing additions then show up in the total.
                    QVERIFY(m_repository->nativeServer(id).has_value());
                    m_repository->defaultServerId();
                    // True for i = 0, 5, 10, 15 and 20, so each worker changes the default five
                    // times amid the additions.
                    if (i % 5 == 0)
                        m_repository->setDefaultServer(id);
                }
            }));
        }
        // The owning thread keeps running its events (QSettings flushes from there) meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(workers.cbegin(), workers.cend(),
                                             [](const QFuture<void> &worker) { return worker.isFinished(); }),
                                 60000);
        QCOMPARE(m_repository->serversCount(), kThreads * kAdds);
        // Which thread set the default last is not known, so the test only asks that the default
        // in memory is the one found after the restart.
        const QString defaultId = m_repository->defaultServerId();
        restart();
        QCOMPARE(m_repository->serversCount(), kThreads * kAdds);
        QCOMPARE(m_repository->defaultServerId(), defaultId);
    }
};

// Creates a QCoreApplication without a display, which gives the queued signals and the QTRY checks
// their event loop. The generated file has to be included below because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSecureServersRepository)
#include "tst_secureserversrepository.moc"
