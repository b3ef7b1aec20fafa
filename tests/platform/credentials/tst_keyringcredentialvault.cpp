#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QTest>

#include "platform/credentials/keychaincredentialstore.h"
#include "platform/credentials/keyringcredentialvault.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "tests/support/fixtureunavailable.h"

using Status = CredentialVault::Status;

namespace {
const QString kPrefix = QStringLiteral("KestrelYard/api.kestrel.test/account-deletion-v1/");
}

// The vault on the real keyring (the test runner's private D-Bus session),
// and its index, which a keyring needs because it cannot enumerate.
class TestKeyringCredentialVault : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeychainCredentialStore> m_keyring;

    QStringList index(CredentialStore &store)
    {
        const CredentialStore::ReadResult stored = store.read(KeyringCredentialVault::kIndexEntry);
        QStringList targets;
        for (const QJsonValue &value : QJsonDocument::fromJson(stored.data).array())
            targets << value.toString();
        return targets;
    }

    static QStringList targetsOf(const CredentialVault::ListResult &listed)
    {
        QStringList targets;
        for (const CredentialVault::Entry &entry : listed.entries)
            targets << entry.target;
        return targets;
    }

private slots:
    void init()
    {
        m_keyring = std::make_shared<KeychainCredentialStore>(
            "KestrelYard-Test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), std::chrono::milliseconds(10000));
        if (m_keyring->write("probe", "1") != CredentialStore::Status::Ok)
            KY_FIXTURE_UNAVAILABLE("the keyring refused a write (is the D-Bus session with gnome-keyring running? "
                                   "use scripts/run-tests.sh)");
    }

    void readsWritesListsAndRemoves()
    {
        KeyringCredentialVault vault(m_keyring);
        QCOMPARE(vault.read(kPrefix + "a").status, Status::NotFound);
        QCOMPARE(vault.list(kPrefix).status, Status::NotFound);

        QCOMPARE(vault.write(kPrefix + "a", "blob a"), Status::Ok);
        QCOMPARE(vault.write(kPrefix + "b", QByteArray("\0\xff", 2)), Status::Ok);
        QCOMPARE(vault.write("KestrelYard/api.kestrel.test/session-v1", "session"), Status::Ok);
        QCOMPARE(vault.read(kPrefix + "b").blob, QByteArray("\0\xff", 2));

        const CredentialVault::ListResult listed = vault.list(kPrefix);
        QCOMPARE(listed.status, Status::Ok);
        QCOMPARE(targetsOf(listed), QStringList({kPrefix + "a", kPrefix + "b"}));
        QCOMPARE(listed.entries.at(0).blob, QByteArray("blob a"));
        QCOMPARE(listed.entries.at(0).type, CredentialVault::EntryType::Generic);
        // Like the credential manager's filter, the listing ignores case.
        QCOMPARE(targetsOf(vault.list(kPrefix.toUpper())), QStringList({kPrefix + "a", kPrefix + "b"}));

        QCOMPARE(vault.remove(kPrefix + "a"), Status::Ok);
        QVERIFY(vault.remove(kPrefix + "a") == Status::NotFound || vault.remove(kPrefix + "a") == Status::Ok);
        QCOMPARE(vault.read(kPrefix + "a").status, Status::NotFound);
        QCOMPARE(targetsOf(vault.list(kPrefix)), QStringList({kPrefix + "b"}));
        QCOMPARE(index(*m_keyring), QStringList({kPrefix + "b", "KestrelYard/api.kestrel.test/session-v1"}));
        QCOMPARE(vault.read(KeyringCredentialVault::kIndexEntry).status, Status::Failed);
    }

    // An entry removed before the index could follow (a crash between the
    // two) reads as absent; the next write drops it from the index.
    void anIndexedTargetWithoutEntryReadsAsAbsent()
    {
        KeyringCredentialVault vault(m_keyring);
        QCOMPARE(vault.write(kPrefix + "a", "a"), Status::Ok);
        QCOMPARE(vault.write(kPrefix + "b", "b"), Status::Ok);
        QCOMPARE(m_keyring->remove(kPrefix + "a"), CredentialStore::Status::Ok);

        QCOMPARE(targetsOf(vault.list(kPrefix)), QStringList({kPrefix + "b"}));
        QCOMPARE(index(*m_keyring), QStringList({kPrefix + "a", kPrefix + "b"}));
        QCOMPARE(vault.write(kPrefix + "b", "b2"), Status::Ok);
        QCOMPARE(index(*m_keyring), QStringList({kPrefix + "b"}));
    }

    // An entry whose write failed after the index was written reads as
    // absent; the next write drops it from the index.
    void anEntryWriteThatFailsAfterTheIndexLeavesNoReceipt()
    {
        MemoryCredentialStore store;
        std::shared_ptr<CredentialStore> shared(&store, [](CredentialStore *) {});
        KeyringCredentialVault vault(shared);
        QCOMPARE(vault.write(kPrefix + "a", "a"), Status::Ok);
        store.setDuringCall([&store](const QString &entry) {
            if (entry == kPrefix + "b")
                store.setWriteFailure(CredentialStore::Status::Error);
        });
        QCOMPARE(vault.write(kPrefix + "b", "b"), Status::Failed);
        store.setDuringCall(nullptr);
        store.setWriteFailure(CredentialStore::Status::Ok);
        QCOMPARE(index(store), QStringList({kPrefix + "a", kPrefix + "b"}));

        const CredentialVault::ListResult listed = vault.list(kPrefix);
        QCOMPARE(listed.status, Status::Ok);
        QCOMPARE(targetsOf(listed), QStringList({kPrefix + "a"}));
        QCOMPARE(vault.write(kPrefix + "c", "c"), Status::Ok);
        QCOMPARE(index(store), QStringList({kPrefix + "a", kPrefix + "c"}));
    }

    // A write whose index cannot be updated writes nothing; an index that is
    // not one fails listings and writes alike.
    void anIndexThatFailsFailsTheCall()
    {
        MemoryCredentialStore store;
        std::shared_ptr<CredentialStore> shared(&store, [](CredentialStore *) {});
        KeyringCredentialVault vault(shared);
        store.setDuringCall([&store](const QString &entry) {
            if (entry == KeyringCredentialVault::kIndexEntry)
                store.setWriteFailure(CredentialStore::Status::TimedOut);
        });
        QCOMPARE(vault.write(kPrefix + "a", "a"), Status::Failed);
        store.setDuringCall(nullptr);
        store.setWriteFailure(CredentialStore::Status::Ok);
        QCOMPARE(store.writeCount(kPrefix + "a"), 0);

        store.setEntry(KeyringCredentialVault::kIndexEntry, "{\"not\":\"a list\"}");
        QCOMPARE(vault.list(kPrefix).status, Status::Failed);
        QCOMPARE(vault.write(kPrefix + "a", "a"), Status::Failed);
        QCOMPARE(store.writeCount(kPrefix + "a"), 0);
    }

    void withoutAStoreEveryCallIsUnavailable()
    {
        KeyringCredentialVault vault(nullptr);
        QCOMPARE(vault.read(kPrefix + "a").status, Status::Unavailable);
        QCOMPARE(vault.write(kPrefix + "a", "a"), Status::Unavailable);
        QCOMPARE(vault.remove(kPrefix + "a"), Status::Unavailable);
        QCOMPARE(vault.list(kPrefix).status, Status::Unavailable);
    }
};

QTEST_GUILESS_MAIN(TestKeyringCredentialVault)
#include "tst_keyringcredentialvault.moc"
