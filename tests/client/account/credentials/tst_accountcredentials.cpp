/*
 * Checks the session and deletion-receipt calls of KyAccountCredentials twice over: by the answer
 * each gives and by what the store holds afterwards. Most tests come as a pair, where the _data
 * method lays out rows and its namesake builds a new rig for each row, plants a starting state,
 * makes the calls and compares. Starting states that the class itself would refuse to write are
 * planted beneath it, straight into the vault or into its listing. The credentials object asks its
 * rig for the pending deletion id through a callback, so a test can set that id after the object
 * exists, and must keep the rig alive as long as the object.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "credentialsrig.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "tests/support/fixtureunavailable.h"

using corvel::KyAccountCredentials;
using Entry = CredentialVault::Entry;
using Call = MemoryCredentialVault::Call;

// Test data columns travel as QVariant, so the list type used for the "listed" column of
// receiptShapes has to be known to the meta-type system.
Q_DECLARE_METATYPE(QList<Entry>)

namespace {

// The entire answer of a failed read. Tests compare against the full text, so a failure that also
// carried a token, a reason or some receipts would not match.
const QString kNotOk = QStringLiteral("{\"ok\":false}");

// The request id numbered n: a lower-case version-4 UUID.
QString requestId(int n)
{
    // Pads n with zeros to eight decimal digits: 7 gives 00000007-0000-4000-8000-000000000000.
    // Because the first group stays decimal, receiptSummary can turn it back into the number; an n
    // of more than eight digits would make the id too long.
    return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QChar('0'));
}

// QJsonObject keeps its keys sorted, so equal objects give equal bytes whatever order their
// members were inserted in.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A receipt with the five members a readable one has. The defaults describe alice's open deletion,
// so a test can spoil a single member and leave the rest acceptable.
QJsonObject receipt(const QString &id, const QString &owner = "alice", const QString &token = "tA",
                    const QString &state = "unconfirmed")
{
    return {{"version", 1}, {"request_id", id}, {"owner", owner}, {"token", token}, {"state", state}};
}

// Gives the bool calls the same text form as the reads, so one "answer" column can serve both.
QString boolText(bool value)
{
    return value ? "true" : "false";
}

// "N:state" for each receipt, in the order read; the answer itself when the read failed.
QString receiptSummary(const QString &answer)
{
    // Text that does not parse becomes an empty object, whose "ok" then counts as false, so such
    // an answer is returned whole and shows up in the failure message.
    const QJsonObject read = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (!read.value("ok").toBool())
        return answer;
    QStringList parts;
    for (const QJsonValue &value : read.value("receipts").toArray()) {
        const QJsonObject object = value.toObject();
        // The first eight characters read as a decimal number lose their zeros: 00000007 becomes
        // 7, giving "7:legacy" for a legacy receipt. An id with hex letters in that group would
        // come out as 0, so summaries suit only ids made by requestId.
        parts << QString::number(object.value("request_id").toString().left(8).toInt()) + ":"
                     + object.value("state").toString();
    }
    return parts.join(',');
}

} // namespace

// The kept sign-in and the deletion receipts as the window's script sees
// them, on the real keyring (the test runner's private D-Bus session) and, for
// what a keyring cannot be made to hold or answer, on the in-memory vault.
class TestAccountCredentials : public QObject
{
    Q_OBJECT

    std::unique_ptr<CredentialsRig> keyringRig()
    {
        // Each call makes a rig with a service name of its own, so one row's entries are not seen
        // by the next. Null means the trial write was refused; the caller has to check for it
        // before touching the rig.
        auto rig = std::make_unique<CredentialsRig>();
        if (!rig->keyringAnswers())
            return nullptr;
        return rig;
    }

    // Any backend name other than "keyring" selects the in-memory vault. On the keyring path
    // *memory is left untouched, so the caller must set its pointer to null beforehand if it wants
    // to tell the two apart.
    std::unique_ptr<CredentialsRig> rigFor(const QString &backend, MemoryCredentialVault **memory = nullptr)
    {
        if (backend == "keyring")
            return keyringRig();
        auto vault = std::make_shared<MemoryCredentialVault>();
        // Only a borrowed pointer: the rig shares ownership of the vault, so it stays valid for as
        // long as the returned rig lives.
        if (memory)
            *memory = vault.get();
        return std::make_unique<CredentialsRig>(vault);
    }

// Belongs directly after the rig is made and before its first use, since keyringRig hands back
// null when the keyring takes no write.
#define KY_REQUIRE_RIG(rig)                                                                                            \
    if (!(rig))                                                                                                        \
        KY_FIXTURE_UNAVAILABLE("the keyring refused a write (is the D-Bus session with gnome-keyring running? "        \
                               "use scripts/run-tests.sh)");

private slots:
    // Session rules on the real keyring: what is stored before, one call, its
    // answer and what is stored after.
    void sessionRules_data()
    {
        QTest::addColumn<QByteArray>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("after"); // empty: nothing stored

        // The members stand in alphabetical order without spaces, which is how saveSession's JSON
        // is expected to come out. That lets the "save" rows compare stored bytes with this text
        // directly.
        const QByteArray valid = R"({"email":"a@example.org","token":"t1"})";
        const QByteArray other = R"({"email":"b@example.org","token":"t2"})";
        QByteArray padded = R"({"email":"a@example.org","token":"t1"})";
        // Spaces after the opening brace leave the JSON valid, so size is the only thing wrong
        // with it. The text has 38 bytes, so 2523 spaces bring it to 2561, one over the 2560
        // limit.
        padded.insert(1, QByteArray(2561 - padded.size(), ' '));
        QByteArray huge = R"({"email":"a@example.org","token":"t1","pad":"")";
        huge.insert(huge.size() - 2, QByteArray(1 << 20, 'x'));
        const QByteArray nested = R"({"email":"a@example.org","token":"t1","more":{"a":{"b":[1,2]}}})";
        // The bytes FF and FE cannot occur in UTF-8, while the JSON around them is well formed, so
        // the row turns on the encoding alone.
        const QByteArray badUtf8 = "{\"email\":\"a\xff\xfe\",\"token\":\"t1\"}";
        const QString token1025(1025, 'a');
        // 309 letters and the 12 characters of "@example.org" make 321.
        const QString name321 = QString(309, 'n') + "@example.org";

        // An absent session is a successful read without a token, which keeps "signed out" apart
        // from "could not read". The read rows also expect the stored bytes back unchanged: a
        // session that cannot be read is reported, not deleted.
        QTest::newRow("nothing stored") << QByteArray() << "read" << "" << "{\"ok\":true}" << QByteArray();
        QTest::newRow("valid session") << valid << "read" << ""
                                       << "{\"email\":\"a@example.org\",\"ok\":true,\"token\":\"t1\"}" << valid;
        // Members other than email and token are passed on as they are, and "ok" is added among
        // them. It lands between "more" and "token" because the keys are sorted.
        QTest::newRow("nested members come back") << nested << "read" << ""
            << "{\"email\":\"a@example.org\",\"more\":{\"a\":{\"b\":[1,2]}},\"ok\":true,\"token\":\"t1\"}" << nested;
        QTest::newRow("empty token") << QByteArray(R"({"email":"a","token":""})") << "read" << "" << kNotOk
                                     << QByteArray(R"({"email":"a","token":""})");
        QTest::newRow("token not text") << QByteArray(R"({"token":7})") << "read" << "" << kNotOk
                                        << QByteArray(R"({"token":7})");
        QTest::newRow("blob of 2561 bytes") << padded << "read" << "" << kNotOk << padded;
        QTest::newRow("blob of 1 MiB") << huge << "read" << "" << kNotOk << huge;
        QTest::newRow("not an object") << QByteArray("[\"t1\"]") << "read" << "" << kNotOk << QByteArray("[\"t1\"]");
        QTest::newRow("invalid UTF-8") << badUtf8 << "read" << "" << kNotOk << badUtf8;

        QTest::newRow("save") << QByteArray() << "save" << "t1" << "true" << valid;
        QTest::newRow("save replaces") << other << "save" << "t1" << "true" << valid;
        QTest::newRow("save 1025-character token") << other << "save" << token1025 << "false" << other;
        QTest::newRow("save 321-character name") << other << "save name" << name321 << "false" << other;
        QTest::newRow("save empty token") << other << "save" << "" << "false" << other;
        QTest::newRow("save blob over 2560 bytes") << other << "save" << QString(1000, QChar(1)) << "false" << other;

        QTest::newRow("clear") << valid << "clear" << "" << "true" << QByteArray();
        // Clearing is about the end state, so having nothing to remove counts as success.
        QTest::newRow("clear nothing") << QByteArray() << "clear" << "" << "true" << QByteArray();
        QTest::newRow("clear matching token") << valid << "clearIfMatches" << "t1" << "true" << QByteArray();
        // A token that differs is no error: the session belongs to another sign-in and stays, and
        // the call still answers true. False is kept for a bad argument or a session that cannot
        // be read or removed.
        QTest::newRow("clear another token") << valid << "clearIfMatches" << "t2" << "true" << valid;
        QTest::newRow("clear token, nothing stored") << QByteArray() << "clearIfMatches" << "t1" << "true"
                                                     << QByteArray();
        // A stored value that is no session cannot be compared with the token, so the call fails
        // and leaves it in place instead of treating it as a mismatch.
        QTest::newRow("clear token, not an object") << QByteArray("[1]") << "clearIfMatches" << "t1" << "false"
                                                    << QByteArray("[1]");
        // The argument "1" must not match the number 1; a stored token that is not text makes the
        // session unreadable, without conversion.
        QTest::newRow("clear token, token not text") << QByteArray(R"({"token":1})") << "clearIfMatches" << "1"
                                                     << "false" << QByteArray(R"({"token":1})");
        QTest::newRow("clear empty token") << valid << "clearIfMatches" << "" << "false" << valid;
        QTest::newRow("clear 1025-character token") << valid << "clearIfMatches" << token1025 << "false" << valid;
    }

    void sessionRules()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, call);
        QFETCH(QString, argument);
        QFETCH(QString, answer);
        QFETCH(QByteArray, after);
        auto rig = keyringRig();
        KY_REQUIRE_RIG(rig);
        // Written through the vault and not with saveSession, which would refuse the malformed and
        // oversized blobs these rows need.
        if (!stored.isEmpty())
            QVERIFY(rig->vault->write(rig->sessionTarget(), stored));

        KyAccountCredentials credentials = rig->credentials();
        // Stays empty when a row names an unknown call. No row expects an empty answer, so a
        // misspelt call fails at the comparison below.
        QString given;
        if (call == "read")
            given = credentials.readSession();
        else if (call == "save")
            given = boolText(credentials.saveSession(argument, "a@example.org"));
        else if (call == "save name")
            given = boolText(credentials.saveSession("t1", argument));
        else if (call == "clear")
            given = boolText(credentials.clearSession());
        else if (call == "clearIfMatches")
            given = boolText(credentials.clearSessionIfTokenMatches(argument));
        QCOMPARE(given, answer);

        // Looks beneath the credentials object, as readSession would hide the bytes of a malformed
        // session. The result has two layers: the outer one tells whether the read worked, the
        // inner one whether an entry exists, hence the double dereference below.
        const corvel::platform::Result<std::optional<QByteArray>> now = rig->vault->read(rig->sessionTarget());
        QVERIFY(now);
        QCOMPARE(now->has_value(), !after.isEmpty());
        if (!after.isEmpty())
            QCOMPARE(**now, after);
    }

    // Receipt rules, each row a run of calls with their answers, on the real
    // keyring and on the in-memory vault (which also counts writes):
    //   save N OWNER TOKEN | state N OWNER TOKEN STATE | clear N OWNER TOKEN |
    //   legacy N | archive | session TOKEN | fill K | list | writes
    // then "= answer". N is a request id number or a literal id; "-" an empty owner.
    void receiptRules_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("steps");

        // Steps run in order on one rig, so each builds on the state left by those before it.
        // "writes = N" counts from the previous "writes" step: in the first row the first save
        // gives 1, and repeating the identical save gives 0.
        const QList<std::pair<const char *, QStringList>> rows = {
            {"same receipt again writes nothing",
             {"save 1 alice tA = true", "writes = 1", "save 1 alice tA = true", "writes = 0", "list = 1:unconfirmed"}},
            {"same id, another owner", {"save 1 alice tA = true", "save 1 bob tB = false", "list = 1:unconfirmed"}},
            {"same id, another token", {"save 1 alice tA = true", "save 1 alice tX = false"}},
            {"one open deletion per account",
             {"save 1 alice tA = true", "save 2 alice tA = false", "state 1 alice tA not_accepted = true",
              "save 2 alice tA = true", "list = 1:not_accepted,2:unconfirmed"}},
            {"an accepted deletion is open",
             {"save 1 alice tA = true", "state 1 alice tA accepted = true", "save 2 alice tA2 = false"}},
            {"other accounts are independent", {"save 1 alice tA = true", "save 2 bob tB = true"}},
            {"unconfirmed to accepted and again",
             {"save 1 alice tA = true", "state 1 alice tA accepted = true", "state 1 alice tA accepted = true",
              "state 1 alice tA not_accepted = false", "list = 1:accepted"}},
            {"not accepted stays",
             {"save 1 alice tA = true", "state 1 alice tA not_accepted = true",
              "state 1 alice tA not_accepted = true", "state 1 alice tA accepted = false", "list = 1:not_accepted"}},
            {"states that cannot be set",
             {"save 1 alice tA = true", "writes = 1", "state 1 alice tA unconfirmed = false", "state 1 alice tA legacy = false",
              "state 1 alice tA Accepted = false", "writes = 0", "list = 1:unconfirmed"}},
            {"state needs owner, token and id",
             {"save 1 alice tA = true", "state 1 bob tA accepted = false", "state 1 alice tB accepted = false",
              "state 2 alice tA accepted = false", "list = 1:unconfirmed"}},
            {"clear", {"save 1 alice tA = true", "clear 1 alice tA = true", "list = "}},
            {"clear with another owner or token",
             {"save 1 alice tA = true", "clear 1 bob tA = false", "clear 1 alice tB = false", "list = 1:unconfirmed"}},
            {"clear what is not there", {"clear 5 alice tA = true"}},
            {"legacy receipt refuses every change",
             {"session tS = true", "legacy 3", "archive = true", "list = 3:legacy",
              "state 3 - tS accepted = false", "state 3 - tS not_accepted = false", "clear 3 alice tS = false",
              "save 3 alice tS = false", "clear 3 - tS = true", "list = "}},
            {"bad ids and owners",
             {"save 0000001-0000-4000-8000-000000000000 alice tA = false",
              "save 000000001-0000-4000-8000-000000000000 alice tA = false",
              "save 00000001-0000-4000-8000-00000000000A alice tA = false",
              "save 00000001-0000-1000-8000-000000000000 alice tA = false",
              "save ../00001-0000-4000-8000-000000000000 alice tA = false",
              "save 00000001/0000-4000-8000-000000000000 alice tA = false",
              "save 1 " + QString(97, 'o') + " tA = false", "save 1 - tA = false", "save 1 alice - = false",
              "save 1 alice t~A.b/c+d-e_f== = true", "save 2 bob a=b = false", "save 2 bob t\"x = false",
              "save 2 " + QString(96, 'o') + " tB = true", "clear BAD alice tA = false",
              "clear ../x alice tA = false", "list = 1:unconfirmed,2:unconfirmed"}},
        };
        // Running the same rows on both backends also checks that the in-memory vault behaves like
        // the real keyring, which the tests that use only the fake rely on.
        for (const char *backend : {"keyring", "memory"}) {
            for (const auto &[name, steps] : rows)
                QTest::addRow("%s, %s", backend, name) << QString(backend) << steps;
        }
        // Filling the keyring costs seconds; the benchmark fills it and checks the 33rd there.
        QTest::newRow("memory, 33rd receipt refused")
            << QString("memory") << QStringList{"fill 32", "writes = 32", "save 99 zed tZ = false", "writes = 0"};
    }

    void receiptRules()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, steps);
        // Must start as null, because rigFor sets it only for the in-memory vault and the "writes"
        // step uses it to tell which backend is running.
        MemoryCredentialVault *memory = nullptr;
        auto rig = rigFor(backend, &memory);
        KY_REQUIRE_RIG(rig);
        KyAccountCredentials credentials = rig->credentials();
        int writesSeen = 0;
        // A plain number such as 1 becomes a full request id. Words that are not integers, such as
        // BAD, ../x or an id written out with its dashes, pass through unchanged, which is how the
        // rows hand in malformed ids.
        auto idOf = [](const QString &word) {
            bool number = false;
            const int n = word.toInt(&number);
            return number ? requestId(n) : word;
        };
        auto text = [](const QString &word) { return word == "-" ? QString() : word; };

        for (const QString &step : steps) {
            // Searches from the end for an equals sign with a space on both sides, since tokens
            // may contain the sign themselves: "save 2 bob a=b = false" splits into four words and
            // the answer false. A step without the separator, such as "legacy 3", expects an empty
            // answer, and "list = " expects an empty list.
            const qsizetype separator = step.lastIndexOf(" = ");
            const QStringList words = step.left(separator < 0 ? step.size() : separator).split(' ');
            const QString expected = separator < 0 ? QString() : step.mid(separator + 3);
            const QString op = words.at(0);
            QString answer;
            if (op == "save")
                answer = boolText(credentials.saveDeletionReceipt(idOf(words[1]), text(words[2]), text(words[3])));
            else if (op == "state")
                answer = boolText(credentials.setDeletionReceiptState(idOf(words[1]), text(words[2]),
                                                                       text(words[3]), words[4]));
            else if (op == "clear")
                answer = boolText(credentials.clearDeletionReceipt(idOf(words[1]), text(words[2]), text(words[3])));
            else if (op == "legacy")
                rig->legacyRequestId = idOf(words[1]);
            else if (op == "archive")
                answer = boolText(credentials.archiveLegacyDeletionReceipt());
            else if (op == "session")
                answer = boolText(credentials.saveSession(words[1], "s@example.org"));
            else if (op == "list")
                answer = receiptSummary(credentials.readDeletionReceipts());
            else if (op == "fill") {
                // Each filler needs its own owner, because an account may have only one open
                // deletion. The ids begin at 100, so "fill 32" uses 100 to 131 and leaves 99 free
                // for the save that must be refused for the count alone.
                for (int i = 0; i < words[1].toInt(); ++i)
                    QVERIFY(credentials.saveDeletionReceipt(requestId(100 + i), QString("filler%1").arg(i), "tF"));
            } else if (op == "writes") {
                // The keyring rig cannot count writes, so there the step is passed over without
                // comparing anything.
                if (!memory)
                    continue;
                // The vault's counter runs on through the whole row, so the step reports the
                // difference and then moves the mark.
                answer = QString::number(memory->writeCount() - writesSeen);
                writesSeen = memory->writeCount();
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
            // The step goes into the message because a row has many of them. A failure leaves the
            // function, so later steps do not run on a state that is already wrong.
            QVERIFY2(answer == expected, qPrintable(step + " answered " + answer));
        }
    }

    // What a credential manager can list but no receipt store may hold fails
    // the whole read, and with it every change.
    void receiptShapes_data()
    {
        QTest::addColumn<QList<Entry>>("listed");
        QTest::addColumn<bool>("readable");

        const QString prefix = KyAccountCredentials::receiptPrefix(CredentialsRig::kHost);
        const QString id1 = requestId(1);
        const QString target1 = prefix + id1;
        // Builds a listing entry of the generic type unless told otherwise; one row passes another
        // type to show that the type is checked as well.
        auto entry = [](const QString &target, const QByteArray &blob,
                        CredentialVault::EntryType type = CredentialVault::EntryType::Generic) {
            return Entry{type, target, blob};
        };
        // Inserting under an existing key replaces its value and under a new key adds a member, so
        // "extra" makes a sixth. The target still matches the id, which leaves the changed member
        // as the only difference from a readable receipt.
        auto changed = [&](const QString &member, const QJsonValue &value) {
            QJsonObject object = receipt(id1);
            object.insert(member, value);
            return QList<Entry>{entry(target1, compact(object))};
        };
        // Ids and owners all differ, so neither duplicates nor two open deletions of one account
        // come into play, and the rows with 32 and 33 differ in number only.
        auto many = [&](int count) {
            QList<Entry> entries;
            for (int i = 0; i < count; ++i)
                entries << entry(prefix + requestId(200 + i), compact(receipt(requestId(200 + i), QString("o%1").arg(i))));
            return entries;
        };
        // The receipt takes 116 bytes, so 2445 spaces make 2561 and, in the second blob, 2444 make
        // 2560. The two sit on either side of the limit with the same valid JSON.
        QByteArray padded = compact(receipt(id1));
        padded.insert(1, QByteArray(2561 - padded.size(), ' '));
        QByteArray fits = compact(receipt(id1));
        fits.insert(1, QByteArray(2560 - fits.size(), ' '));
        // In the rows using these ids the target and the blob agree, so only the length of the id
        // can make the listing unreadable.
        const QString id35 = id1.left(35);
        const QString id37 = id1 + "0";

        QTest::newRow("one valid receipt") << QList<Entry>{entry(target1, compact(receipt(id1)))} << true;
        QTest::newRow("blob of 2560 bytes") << QList<Entry>{entry(target1, fits)} << true;
        QTest::newRow("32 receipts") << many(32) << true;
        QTest::newRow("33 receipts") << many(33) << false;
        QTest::newRow("a sixth member") << changed("extra", 1) << false;
        QTest::newRow("state as a number") << changed("state", 2) << false;
        QTest::newRow("another state") << changed("state", "done") << false;
        QTest::newRow("version 2") << changed("version", 2) << false;
        QTest::newRow("version as text") << changed("version", "1") << false;
        QTest::newRow("token outside its pattern") << changed("token", "a b") << false;
        QTest::newRow("token with = inside") << changed("token", "a=b") << false;
        QTest::newRow("token of 1025 characters") << changed("token", QString(1025, 'a')) << false;
        QTest::newRow("owner of 97 characters") << changed("owner", QString(97, 'o')) << false;
        QTest::newRow("owner as an object") << changed("owner", QJsonObject{{"a", QJsonObject{{"b", 1}}}}) << false;
        QTest::newRow("open receipt without owner") << changed("owner", "") << false;
        QTest::newRow("open receipt without token") << changed("token", "") << false;
        // Only the state changes here and the owner remains alice, while a legacy receipt must
        // have an empty owner. Its token may be empty too, as the migration without a session
        // shows.
        QTest::newRow("legacy receipt with owner") << changed("state", "legacy") << false;
        QTest::newRow("id of 35 characters")
            << QList<Entry>{entry(prefix + id35, compact(receipt(id35)))} << false;
        QTest::newRow("id of 37 characters")
            << QList<Entry>{entry(prefix + id37, compact(receipt(id37)))} << false;
        // Ids from requestId have no letters, so the check on case needs one of its own. Apart
        // from the capitals it has the shape of a version-4 UUID.
        const QString lettered = QStringLiteral("ABCDEF01-0000-4000-A000-00000000000B");
        QTest::newRow("id in capitals") << QList<Entry>{entry(prefix + lettered, compact(receipt(lettered)))} << false;
        // The target names id 2 and the blob id 1, each valid alone; the read fails because a
        // receipt must lie under its own id.
        QTest::newRow("target not its own id")
            << QList<Entry>{entry(prefix + requestId(2), compact(receipt(id1)))} << false;
        QTest::newRow("target holding ..")
            << QList<Entry>{entry(prefix + "../" + id1, compact(receipt(id1)))} << false;
        QTest::newRow("target holding /")
            << QList<Entry>{entry(prefix + "x/" + id1, compact(receipt(id1)))} << false;
        // Works only while the prefix holds at least one capital letter; with an all-lower-case
        // prefix this would be the ordinary valid target and the listing would be readable.
        QTest::newRow("target outside the prefix")
            << QList<Entry>{entry(prefix.toLower() + id1, compact(receipt(id1)))} << false;
        QTest::newRow("no target") << QList<Entry>{entry(QString(), compact(receipt(id1)))} << false;
        QTest::newRow("duplicate target")
            << QList<Entry>{entry(target1, compact(receipt(id1))), entry(target1, compact(receipt(id1)))} << false;
        QTest::newRow("entry of another type")
            << QList<Entry>{entry(target1, compact(receipt(id1)), CredentialVault::EntryType::Other)} << false;
        QTest::newRow("empty blob") << QList<Entry>{entry(target1, QByteArray())} << false;
        QTest::newRow("blob of 2561 bytes") << QList<Entry>{entry(target1, padded)} << false;
        QTest::newRow("not an object") << QList<Entry>{entry(target1, "[1]")} << false;
        QTest::newRow("invalid UTF-8")
            << QList<Entry>{entry(target1, compact(receipt(id1)).replace("alice", "al\xff\xfe"))} << false;
    }

    void receiptShapes()
    {
        QFETCH(QList<Entry>, listed);
        QFETCH(bool, readable);
        auto vault = std::make_shared<MemoryCredentialVault>();
        // These entries are put into the listing and not written, so the count of writes starts at
        // zero and listings such as two entries with one target can be staged.
        vault->setExtraListed(listed);
        CredentialsRig rig(vault);
        KyAccountCredentials credentials = rig.credentials();

        const QJsonObject read = QJsonDocument::fromJson(credentials.readDeletionReceipts().toUtf8()).object();
        QCOMPARE(read.value("ok").toBool(), readable);
        if (readable) {
            QCOMPARE(read.value("receipts").toArray().size(), listed.size());
            return;
        }
        // The failed answer has "ok" and nothing else: a single bad entry must not lead to a
        // partial list that looks complete.
        QCOMPARE(read.size(), 1);
        // Id 9 and owner zed clash with nothing listed, so the refusal can only come from the
        // unreadable listing. The clear below shows the same, as clearing a receipt that is not
        // there would otherwise answer true.
        QVERIFY(!credentials.saveDeletionReceipt(requestId(9), "zed", "tZ"));
        QVERIFY(!credentials.setDeletionReceiptState(requestId(1), "alice", "tA", "accepted"));
        QVERIFY(!credentials.clearDeletionReceipt(requestId(1), "alice", "tA"));
        QCOMPARE(vault->writeCount(), 0);
    }

    // A write counts only when the store gives the same bytes back.
    void aReadBackThatDiffersFailsTheWrite()
    {
        auto vault = std::make_shared<MemoryCredentialVault>();
        CredentialsRig rig(vault);
        KyAccountCredentials credentials = rig.credentials();
        QVERIFY(credentials.saveDeletionReceipt(requestId(1), "alice", "tA"));
        // The trailing space leaves the JSON meaning the same, so this differs by one byte from
        // what the state change below writes. Comparing parsed objects would let that change pass.
        vault->setStoredBytes(compact(receipt(requestId(1), "alice", "tA", "accepted")) + " ");
        QVERIFY(!credentials.saveDeletionReceipt(requestId(2), "bob", "tB"));
        QVERIFY(!credentials.setDeletionReceiptState(requestId(1), "alice", "tA", "accepted"));
    }

    void storeErrorsFailTheirCall()
    {
        auto vault = std::make_shared<MemoryCredentialVault>();
        CredentialsRig rig(vault);
        KyAccountCredentials credentials = rig.credentials();
        QVERIFY(credentials.saveSession("t1", "a@example.org"));
        QVERIFY(credentials.saveDeletionReceipt(requestId(1), "alice", "tA"));
        // Kept to compare at the end, after the failed calls have had their chance to alter the
        // session.
        const QByteArray session = vault->blob(rig.sessionTarget());

        // One kind of call fails at a time and is restored before the next, so each refusal can be
        // traced to that kind. Here the conditional clear fails because it has to read the token
        // before it may remove anything.
        vault->setFailing(Call::Read, true);
        QCOMPARE(credentials.readSession(), kNotOk);
        QVERIFY(!credentials.clearSessionIfTokenMatches("t1"));
        vault->setFailing(Call::Read, false);

        vault->setFailing(Call::List, true);
        QCOMPARE(credentials.readDeletionReceipts(), kNotOk);
        // Saving a receipt depends on the listing, which it needs to check for the same id, an
        // open deletion of the owner and the limit of 32.
        QVERIFY(!credentials.saveDeletionReceipt(requestId(2), "bob", "tB"));
        vault->setFailing(Call::List, false);

        vault->setFailing(Call::Write, true);
        QVERIFY(!credentials.saveSession("t2", "b@example.org"));
        QVERIFY(!credentials.setDeletionReceiptState(requestId(1), "alice", "tA", "accepted"));
        vault->setFailing(Call::Write, false);

        vault->setFailing(Call::Remove, true);
        QVERIFY(!credentials.clearSession());
        // The read works again and t1 matches, so this call gets as far as the removal and must
        // pass on its failure.
        QVERIFY(!credentials.clearSessionIfTokenMatches("t1"));
        QVERIFY(!credentials.clearDeletionReceipt(requestId(1), "alice", "tA"));
        vault->setFailing(Call::Remove, false);

        // None of the failed calls may leave a trace: the session has the same bytes and the
        // receipt is still unconfirmed.
        QCOMPARE(vault->blob(rig.sessionTarget()), session);
        QCOMPARE(receiptSummary(credentials.readDeletionReceipts()), QString("1:unconfirmed"));
    }

    // Without a credential manager every call fails its own way and nothing is written.
    void anUnavailableStoreFailsEveryCall()
    {
        auto vault = std::make_shared<MemoryCredentialVault>();
        vault->setUnavailable(true);
        CredentialsRig rig(vault);
        KyAccountCredentials credentials = rig.credentials();
        QCOMPARE(credentials.readSession(), kNotOk);
        QVERIFY(!credentials.saveSession("t1", "a@example.org"));
        QVERIFY(!credentials.clearSession());
        QVERIFY(!credentials.clearSessionIfTokenMatches("t1"));
        QCOMPARE(credentials.readDeletionReceipts(), kNotOk);
        QVERIFY(!credentials.saveDeletionReceipt(requestId(1), "alice", "tA"));
        QVERIFY(!credentials.setDeletionReceiptState(requestId(1), "alice", "tA", "accepted"));
        QVERIFY(!credentials.clearDeletionReceipt(requestId(1), "alice", "tA"));
        // Without a pending id there is no work to do, so this succeeds even though the store
        // cannot be reached. Once the id is set below, the same call needs the store and fails.
        QVERIFY(credentials.archiveLegacyDeletionReceipt()); // nothing to migrate
        rig.legacyRequestId = requestId(1);
        QVERIFY(!credentials.archiveLegacyDeletionReceipt());
        vault->setUnavailable(false);
        QCOMPARE(vault->writeCount(), 0);
    }

    // Migration of the pending deletion id an older build kept in the clear.
    void legacyMigration_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QByteArray>("session"); // empty: none stored
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("receipts");   // the receipts afterwards: "N:state:token"

        const QString id = requestId(7);
        const QString lettered = QStringLiteral("abcdef01-0000-4000-a000-00000000000b");
        QTest::newRow("no preference") << QString() << QByteArray() << true << "";
        // An id in the wrong form counts as nothing to migrate, so the answer is true and no
        // receipt appears. Answering false would block saving and clearing the session, since both
        // migrate first.
        QTest::newRow("id in capitals") << lettered.toUpper() << QByteArray(R"({"token":"tS"})") << true << "";
        QTest::newRow("id in braces") << "{" + lettered + "}" << QByteArray(R"({"token":"tS"})") << true << "";
        // Position 14 holds the version digit, the 4 that opens the third group; with a 1 there
        // the id is no version-4 UUID.
        QTest::newRow("not a version-4 id") << QString(id).replace(14, 1, "1") << QByteArray() << true << "";
        QTest::newRow("valid id, session") << id << QByteArray(R"({"token":"tS","email":"e"})") << true
                                           << "7:legacy:tS";
        // An absent session still yields a receipt, with an empty token. The rows below have a
        // session whose token cannot be used, and there the migration must fail and write nothing,
        // so that the token is not silently lost.
        QTest::newRow("valid id, no session") << id << QByteArray() << true << "7:legacy:";
        QTest::newRow("valid id, session not an object") << id << QByteArray("[1]") << false << "";
        QTest::newRow("valid id, token not text") << id << QByteArray(R"({"token":5})") << false << "";
        // Text is enough for a session token, but a receipt holds its token to a narrower pattern,
        // which a space breaks.
        QTest::newRow("valid id, token outside the pattern") << id << QByteArray(R"({"token":"a b"})") << false
                                                             << "";
    }

    void legacyMigration()
    {
        QFETCH(QString, preference);
        QFETCH(QByteArray, session);
        QFETCH(bool, answer);
        QFETCH(QString, receipts);
        auto rig = keyringRig();
        KY_REQUIRE_RIG(rig);
        if (!session.isEmpty())
            QVERIFY(rig->vault->write(rig->sessionTarget(), session));
        rig->legacyRequestId = preference;
        KyAccountCredentials credentials = rig->credentials();

        QCOMPARE(credentials.archiveLegacyDeletionReceipt(), answer);
        QCOMPARE(credentials.archiveLegacyDeletionReceipt(), answer); // an existing receipt is enough
        QStringList found;
        const QJsonObject read = QJsonDocument::fromJson(credentials.readDeletionReceipts().toUtf8()).object();
        // Also asked of the rows whose migration fails: a refused migration must leave the
        // receipts readable.
        QVERIFY(read.value("ok").toBool());
        for (const QJsonValue &value : read.value("receipts").toArray()) {
            const QJsonObject object = value.toObject();
            QCOMPARE(object.value("owner").toString(), QString());
            // Gives, for example, "7:legacy:tS" for id 7 with the session's token and "7:legacy:"
            // when there was no session. A second receipt from the repeated call would show up as
            // another part.
            found << QString::number(object.value("request_id").toString().left(8).toInt()) + ":"
                         + object.value("state").toString() + ":" + object.value("token").toString();
        }
        QCOMPARE(found.join(','), receipts);
        // Archiving leaves the pending id where it was, which is why a repeated call finds the
        // receipt already there and has to accept it.
        QCOMPARE(rig->legacyRequestId, preference);
    }

    // Session writers migrate first: a failing migration refuses them.
    void sessionWritersMigrateFirst()
    {
        auto rig = keyringRig();
        KY_REQUIRE_RIG(rig);
        KyAccountCredentials credentials = rig->credentials();
        // Saved while no pending id is set, so the migration that follows has a token to take over
        // and is triggered only by the next call.
        QVERIFY(credentials.saveSession("tS", "a@example.org"));
        rig->legacyRequestId = requestId(4);
        // The token does not match, so the session stays, yet the migration has run by then; the
        // receipt read below proves it.
        QVERIFY(credentials.clearSessionIfTokenMatches("tOther"));
        QCOMPARE(receiptSummary(credentials.readDeletionReceipts()), QString("4:legacy"));

        // The legacy receipt is removed while the pending id stays set, so the next session write
        // has to migrate again. With the session replaced by an array, that migration cannot get a
        // token and fails.
        QVERIFY(credentials.clearDeletionReceipt(requestId(4), "", "tS"));
        QVERIFY(rig->vault->write(rig->sessionTarget(), "[1]"));
        QVERIFY(!credentials.saveSession("tS", "a@example.org"));
        QVERIFY(!credentials.clearSession());
        // Neither refused call may have replaced or removed the stored value.
        QCOMPARE(*rig->vault->read(rig->sessionTarget()).value(), QByteArray("[1]"));
    }

    // A store that stops answering costs each call its bound, no more, and
    // the calls work again once it answers.
    void aHangingStoreFailsWithinTheBound()
    {
        // The fake sits one layer lower than in the other in-memory tests: the real
        // KeyringCredentialVault runs on top of it, so its handling of a store that does not
        // answer is what is exercised.
        auto store = std::make_shared<MemoryCredentialStore>();
        CredentialsRig rig(std::make_shared<KeyringCredentialVault>(store));
        KyAccountCredentials credentials = rig.credentials();
        QVERIFY(credentials.saveSession("t1", "a@example.org"));
        QVERIFY(credentials.saveDeletionReceipt(requestId(1), "alice", "tA"));

        store->setHanging(true);
        QCOMPARE(credentials.readSession(), kNotOk);
        QVERIFY(!credentials.saveSession("t2", "b@example.org"));
        QVERIFY(!credentials.clearSession());
        QVERIFY(!credentials.clearSessionIfTokenMatches("t1"));
        QCOMPARE(credentials.readDeletionReceipts(), kNotOk);
        QVERIFY(!credentials.saveDeletionReceipt(requestId(2), "bob", "tB"));
        QVERIFY(!credentials.setDeletionReceiptState(requestId(1), "alice", "tA", "accepted"));
        QVERIFY(!credentials.clearDeletionReceipt(requestId(1), "alice", "tA"));

        store->setHanging(false);
        // The old session still being there shows that the save and the clears refused during the
        // hang did not take effect later. The state change then succeeds only because receipt 1
        // survived too.
        QCOMPARE(credentials.readSession(), QString("{\"email\":\"a@example.org\",\"ok\":true,\"token\":\"t1\"}"));
        QVERIFY(credentials.setDeletionReceiptState(requestId(1), "alice", "tA", "accepted"));
        QCOMPARE(receiptSummary(credentials.readDeletionReceipts()), QString("1:accepted"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestAccountCredentials)
#include "tst_accountcredentials.moc"
