/*
 * Checks which servers the description cache describes again and which it answers from memory. The
 * fixture's describe() passes a server list to the cache with a builder that notes each id it is
 * asked for, so a test can compare both the rows shown and the work done. Tests first fill the
 * cache with one call, then change one thing, such as a revision, the resolver choice or the time,
 * and look at the next call.
 */
#include <QTest>

#include "client/servers/controllers/serverdescriptioncache.h"

using namespace corvel;

namespace {

using ListedServer = ServerDescriptionCache::ListedServer;

// A fixed time passed in as the current one, so the expiry test does not depend on the real clock.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The type is the same throughout, so entries differ only in id and revision.
ListedServer listed(const QString &id, quint64 revision)
{
    return {id, ServerConfigType::SelfHosted, revision};
}

} // namespace

// Gives the list's element a metatype for the QList column of the test data; the macro has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ServerDescriptionCache::ListedServer)

// A refresh of the server list reads and describes only what changed since
// the last one, and still shows what a refresh from scratch would.
class TestServerDescriptionCache : public QObject
{
    Q_OBJECT

    ServerDescriptionCache m_cache;
    QStringList m_built; // ids described, in order
    // Ids for which the builder returns no description, as for a record that cannot be read.
    QSet<QString> m_unreadable;
    QHash<QString, QDateTime> m_changesAt;

    // Returns the rows as "id|name|base description" and leaves in m_built the ids built by this
    // call alone, since the list is cleared first.
    QStringList describe(const QList<ListedServer> &servers, bool resolver = false, const QDateTime &now = kNow)
    {
        m_built.clear();
        const QList<ServerDescription> rows = m_cache.describe(
            servers, resolver, now, [this](const ListedServer &server, bool useResolver, const QDateTime &) {
                // Noted before the readability check, so a failed build counts as work too.
                m_built << server.id;
                ServerDescriptionCache::Built built;
                if (!m_unreadable.contains(server.id)) {
                    ServerDescription description;
                    // The revision is part of the name, so a stale row shows up: "b" at revision 7
                    // must read "b r7", not "b r2".
                    description.name = QStringLiteral("%1 r%2").arg(server.id).arg(server.revision);
                    description.baseDescription = useResolver ? QString(kFamilyResolverPrefix) : QString();
                    built.description = description;
                }
                // An id without an entry gives a null QDateTime, meaning no set moment of change.
                built.changesAt = m_changesAt.value(server.id);
                return built;
            });
        // The builder leaves serverId unset, so the id at the start of each shown row is the
        // cache's doing.
        QStringList shown;
        for (const ServerDescription &row : rows)
            shown << row.serverId + QLatin1Char('|') + row.name + QLatin1Char('|') + row.baseDescription;
        return shown;
    }

private slots:
    // Runs before each test and each data row, so no case starts with another's cached rows.
    // m_built needs no reset, as describe() clears it.
    void init()
    {
        m_cache = ServerDescriptionCache();
        m_unreadable.clear();
        m_changesAt.clear();
    }

    void describesEachRevisionOnce()
    {
        const QList<ListedServer> list{listed("a", 1), listed("b", 2), listed("c", 3)};
        QCOMPARE(describe(list), QStringList({"a|a r1|", "b|b r2|", "c|c r3|"}));
        QCOMPARE(m_built, QStringList({"a", "b", "c"}));
        QCOMPARE(describe(list), QStringList({"a|a r1|", "b|b r2|", "c|c r3|"}));
        QCOMPARE(m_built, QStringList());
    }

    // Each row gives the list that follows a, b, c at revisions 1, 2, 3, the ids that must be
    // built for it and the rows that must be shown.
    void rebuildsWhatChanged_data()
    {
        QTest::addColumn<QList<ListedServer>>("after");
        QTest::addColumn<QStringList>("built");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one record written")
            << QList<ListedServer>{listed("a", 1), listed("b", 7), listed("c", 3)} << QStringList{"b"}
            << QStringList{"a|a r1|", "b|b r7|", "c|c r3|"};
        QTest::newRow("one added") << QList<ListedServer>{listed("a", 1), listed("b", 2), listed("c", 3),
                                                          listed("d", 4)}
                                   << QStringList{"d"} << QStringList{"a|a r1|", "b|b r2|", "c|c r3|", "d|d r4|"};
        QTest::newRow("one removed") << QList<ListedServer>{listed("a", 1), listed("c", 3)} << QStringList{}
                                     << QStringList{"a|a r1|", "c|c r3|"};
        // The rows follow the order of the new list even though nothing is built.
        QTest::newRow("order changed") << QList<ListedServer>{listed("c", 3), listed("a", 1), listed("b", 2)}
                                       << QStringList{} << QStringList{"c|c r3|", "a|a r1|", "b|b r2|"};
        QTest::newRow("everything read again")
            << QList<ListedServer>{listed("a", 11), listed("b", 12), listed("c", 13)} << QStringList{"a", "b", "c"}
            << QStringList{"a|a r11|", "b|b r12|", "c|c r13|"};
        // A new id with the revision of an old one is another record.
        QTest::newRow("id replaced") << QList<ListedServer>{listed("a", 1), listed("x", 2), listed("c", 3)}
                                     << QStringList{"x"} << QStringList{"a|a r1|", "x|x r2|", "c|c r3|"};
    }
    void rebuildsWhatChanged()
    {
        QFETCH(QList<ListedServer>, after);
        describe({listed("a", 1), listed("b", 2), listed("c", 3)});
        // This has to come before the check of m_built, which is filled by this very call.
        QTEST(describe(after), "shown");
        QTEST(m_built, "built");
        // Entries that left the list are dropped: with "b" replaced by "x" the size stays 3 rather
        // than growing to 4.
        QCOMPARE(m_cache.size(), after.size());
    }

    // "b" returns with its old revision 2 and is still built, because its entry went when a list
    // came without it.
    void removedServerIsForgottenAndComesBackFresh()
    {
        describe({listed("a", 1), listed("b", 2)});
        describe({listed("a", 1)});
        QCOMPARE(m_cache.size(), 1);
        describe({listed("a", 1), listed("b", 2)});
        QCOMPARE(m_built, QStringList{"b"});
    }

    // The revisions stay the same, but the resolver choice changes the text, so rows made for the
    // other choice cannot be reused. Repeating the new choice builds nothing.
    void resolverChoiceRebuildsEverything()
    {
        const QList<ListedServer> list{listed("a", 1), listed("b", 2)};
        describe(list, false);
        QCOMPARE(describe(list, true), QStringList({"a|a r1|Corvel DNS | ", "b|b r2|Corvel DNS | "}));
        QCOMPARE(m_built, QStringList({"a", "b"}));
        describe(list, true);
        QCOMPARE(m_built, QStringList());
    }

    // The failure is remembered for that revision: the second call leaves "b" out again without
    // asking the builder.
    void unreadableRecordIsSkippedAndNotReadAgain()
    {
        m_unreadable = {"b"};
        const QList<ListedServer> list{listed("a", 1), listed("b", 2), listed("c", 3)};
        QCOMPARE(describe(list), QStringList({"a|a r1|", "c|c r3|"}));
        QCOMPARE(describe(list), QStringList({"a|a r1|", "c|c r3|"}));
        QCOMPARE(m_built, QStringList());
    }

    // The moment itself counts as reached: one millisecond before kNow plus two days the row is
    // still reused, and exactly at that time it is built again.
    void describedAgainOnceItsMomentComes()
    {
        m_changesAt.insert("b", kNow.addDays(2));
        const QList<ListedServer> list{listed("a", 1), listed("b", 2)};
        describe(list);
        describe(list, false, kNow.addDays(2).addMSecs(-1));
        QCOMPARE(m_built, QStringList());
        // Cleared before the rebuild, so the new entry for "b" has no moment of its own and is
        // still reused a year later.
        m_changesAt.clear();
        describe(list, false, kNow.addDays(2));
        QCOMPARE(m_built, QStringList{"b"});
        describe(list, false, kNow.addYears(1));
        QCOMPARE(m_built, QStringList());
    }

    // The list is identical in both calls, so only forget() can be the cause of the second build.
    void forgetRebuildsEverything()
    {
        const QList<ListedServer> list{listed("a", 1), listed("b", 2)};
        describe(list);
        m_cache.forget();
        describe(list);
        QCOMPARE(m_built, QStringList({"a", "b"}));
    }
};

QTEST_APPLESS_MAIN(TestServerDescriptionCache)
#include "tst_serverdescriptioncache.moc"
