/*
 * Checks a credential vault that keeps a JSON array of its target names beside the entries and
 * lists by reading that array. The tests of ordinary use run on the real keyring, while those of
 * failing writes use an in-memory store whose faults can be switched on in the middle of a call. A
 * write updates the index first and the entry second, and several tests stop between the two steps
 * to see what a later listing or write makes of the rest.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QTest>

#include <cerrno>

#include "platform/credentials/keychaincredentialstore.h"
#include "platform/credentials/keyringcredentialvault.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "tests/support/fixtureunavailable.h"

using corvel::platform::Result;
using Fault = MemoryCredentialStore::Fault;

namespace {
// The session-v1 target used below lies outside this prefix, so a listing by prefix has something
// to leave out.
const QString kPrefix = QStringLiteral("KestrelYard/api.kestrel.test/account-deletion-v1/");
}

// The vault on the real keyring (the test runner's private D-Bus session),
// and its index, which a keyring needs because it cannot enumerate.
class TestKeyringCredentialVault : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeychainCredentialStore> m_keyring;

    // Reads the raw index from the store, because the vault refuses to hand it out. A failed read,
    // a missing index and an empty one all give an empty list.
    QStringList index(CredentialStore &store)
    {
        const Result<std::optional<QByteArray>> stored = store.read(KeyringCredentialVault::kIndexEntry);
        QStringList targets;
        const QByteArray text = stored && *stored ? **stored : QByteArray();
        for (const QJsonValue &value : QJsonDocument::fromJson(text).array())
            targets << value.toString();
        return targets;
    }

    // Keeps the order of the listing, so comparisons check that too. The listing must have
    // succeeded, as it is dereferenced unchecked.
    static QStringList targetsOf(const Result<QList<CredentialVault::Entry>> &listed)
    {
        QStringList targets;
        for (const CredentialVault::Entry &entry : *listed)
            targets << entry.target;
        return targets;
    }

private slots:
    void init()
    {
        // A new UUID for each test keeps entries of earlier tests and runs out of sight; the exact
        // index comparisons depend on that.
        m_keyring = std::make_shared<KeychainCredentialStore>(
            "KestrelYard-Test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), std::chrono::milliseconds(10000));
        // Written straight to the store and not through the vault, so "probe" never shows up in
        // the index.
        if (!m_keyring->write("probe", "1"))
            KY_FIXTURE_UNAVAILABLE("the keyring refused a write (is the D-Bus session with gnome-keyring running? "
                                   "use scripts/run-tests.sh)");
    }

    void readsWritesListsAndRemoves()
    {
        KeyringCredentialVault vault(m_keyring);
        // A missing entry is a successful read that holds no value, not a failure.
        QCOMPARE(*vault.read(kPrefix + "a"), std::optional<QByteArray>());
        QCOMPARE(targetsOf(vault.list(kPrefix)), QStringList());

        QVERIFY(vault.write(kPrefix + "a", "blob a"));
        // The explicit length keeps the zero byte, at which a plain literal would end; with 0xff,
        // which is not valid UTF-8, it shows that blobs are kept as bytes and not as text.
        QVERIFY(vault.write(kPrefix + "b", QByteArray("\0\xff", 2)));
        QVERIFY(vault.write("KestrelYard/api.kestrel.test/session-v1", "session"));
        QCOMPARE(*vault.read(kPrefix + "b"), std::optional<QByteArray>(QByteArray("\0\xff", 2)));

        const Result<QList<CredentialVault::Entry>> listed = vault.list(kPrefix);
        QVERIFY(listed);
        QCOMPARE(targetsOf(listed), QStringList({kPrefix + "a", kPrefix + "b"}));
        QCOMPARE(listed->at(0).blob, QByteArray("blob a"));
        QCOMPARE(listed->at(0).type, CredentialVault::EntryType::Generic);
        // Like the credential manager's filter, the listing ignores case.
        QCOMPARE(targetsOf(vault.list(kPrefix.toUpper())), QStringList({kPrefix + "a", kPrefix + "b"}));

        QVERIFY(vault.remove(kPrefix + "a"));
        // Removing a target that is already gone succeeds as well.
        QVERIFY(vault.remove(kPrefix + "a"));
        QCOMPARE(*vault.read(kPrefix + "a"), std::optional<QByteArray>());
        QCOMPARE(targetsOf(vault.list(kPrefix)), QStringList({kPrefix + "b"}));
        // One index serves the whole vault, so the session target stays in it although the prefix
        // listings leave it out.
        QCOMPARE(index(*m_keyring), QStringList({kPrefix + "b", "KestrelYard/api.kestrel.test/session-v1"}));
        // The index's own name is reserved: reading it as a credential is refused with EINVAL.
        const Result<std::optional<QByteArray>> indexRead = vault.read(KeyringCredentialVault::kIndexEntry);
        QVERIFY(!indexRead);
        QVERIFY(indexRead.failure().is(EINVAL));
    }

    // An entry removed before the index could follow (a crash between the
    // two) reads as absent; the next write drops it from the index.
    void anIndexedTargetWithoutEntryReadsAsAbsent()
    {
        KeyringCredentialVault vault(m_keyring);
        QVERIFY(vault.write(kPrefix + "a", "a"));
        QVERIFY(vault.write(kPrefix + "b", "b"));
        // Goes past the vault, so the index still names the removed target.
        QVERIFY(m_keyring->remove(kPrefix + "a"));

        QCOMPARE(targetsOf(vault.list(kPrefix)), QStringList({kPrefix + "b"}));
        // The listing skipped the missing entry but left the index alone; the write below shortens
        // it from a, b to b.
        QCOMPARE(index(*m_keyring), QStringList({kPrefix + "a", kPrefix + "b"}));
        QVERIFY(vault.write(kPrefix + "b", "b2"));
        QCOMPARE(index(*m_keyring), QStringList({kPrefix + "b"}));
    }

    // An entry whose write failed after the index was written reads as
    // absent; the next write drops it from the index.
    void anEntryWriteThatFailsAfterTheIndexLeavesNoReceipt()
    {
        MemoryCredentialStore store;
        // The deleter does nothing because the store lives on the stack; it is declared first and
        // so outlives the pointer and the vault.
        std::shared_ptr<CredentialStore> shared(&store, [](CredentialStore *) {});
        KeyringCredentialVault vault(shared);
        QVERIFY(vault.write(kPrefix + "a", "a"));
        // The fault starts only when the call reaches entry b. Set any earlier, it would fail the
        // index write, and the entry would never be tried.
        store.setDuringCall([&store](const QString &entry) {
            if (entry == kPrefix + "b")
                store.setWriteFailure(Fault::Refused);
        });
        QVERIFY(!vault.write(kPrefix + "b", "b"));
        // The hook goes first, then the fault, so that the store works normally again for the
        // checks below.
        store.setDuringCall(nullptr);
        store.setWriteFailure(Fault::None);
        QCOMPARE(index(store), QStringList({kPrefix + "a", kPrefix + "b"}));

        const Result<QList<CredentialVault::Entry>> listed = vault.list(kPrefix);
        QVERIFY(listed);
        QCOMPARE(targetsOf(listed), QStringList({kPrefix + "a"}));
        QVERIFY(vault.write(kPrefix + "c", "c"));
        // The write of c dropped b, which had no entry, and added its own target: a, b became a,
        // c.
        QCOMPARE(index(store), QStringList({kPrefix + "a", kPrefix + "c"}));
    }

    // A write whose index cannot be updated writes nothing; an index that is
    // not one fails listings and writes alike.
    void anIndexThatFailsFailsTheCall()
    {
        MemoryCredentialStore store;
        std::shared_ptr<CredentialStore> shared(&store, [](CredentialStore *) {});
        KeyringCredentialVault vault(shared);
        // Here the fault starts at the index, the step before the entry.
        store.setDuringCall([&store](const QString &entry) {
            if (entry == KeyringCredentialVault::kIndexEntry)
                store.setWriteFailure(Fault::TimedOut);
        });
        const corvel::platform::Status written = vault.write(kPrefix + "a", "a");
        QVERIFY(!written);
        QVERIFY(written.failure().is(ETIMEDOUT));
        store.setDuringCall(nullptr);
        store.setWriteFailure(Fault::None);
        // No attempt was made on the entry itself, so no credential is stored that the index does
        // not name.
        QCOMPARE(store.writeCount(kPrefix + "a"), 0);

        // Valid JSON, but an object and not an array. Taking it for an empty list would let the
        // next write replace an index that could not be understood.
        store.setEntry(KeyringCredentialVault::kIndexEntry, "{\"not\":\"a list\"}");
        QVERIFY(!vault.list(kPrefix));
        QVERIFY(!vault.write(kPrefix + "a", "a"));
        QCOMPARE(store.writeCount(kPrefix + "a"), 0);
    }

    void withoutAStoreEveryCallIsUnavailable()
    {
        KeyringCredentialVault vault(nullptr);
        const std::string noManager = CredentialVault::kNoManagerCall;
        QCOMPARE(vault.read(kPrefix + "a").failure().call(), noManager);
        QCOMPARE(vault.write(kPrefix + "a", "a").failure().call(), noManager);
        QCOMPARE(vault.remove(kPrefix + "a").failure().call(), noManager);
        QCOMPARE(vault.list(kPrefix).failure().call(), noManager);
    }
};

QTEST_GUILESS_MAIN(TestKeyringCredentialVault)
#include "tst_keyringcredentialvault.moc"
