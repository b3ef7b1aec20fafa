/*
 * Checks how the news model orders its items, keeps read marks and tracks one processed row.
 * Before each test function or data row, init() builds a settings store and a repository on it;
 * the tests then feed JSON arrays to a model through updateModel() and read the rows back by role.
 * Read marks go from markAsRead() through the repository into the store, and storedIds() looks
 * them up there without asking the model. The repository depends on the store, so it is created
 * after the store and dropped before it.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/account/models/newsmodel.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "modelfixtures.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;
using namespace accountfixtures;

namespace {

// Has to match the key the repository writes, because storedIds() reads the store directly under
// it.
const QString kReadIdsKey = QStringLiteral("News/readIds");

// Title and content are derived from the id, so a text such as "Title may-3" shows which item a
// row holds.
QJsonObject item(const QString &id, const QJsonValue &timestamp)
{
    return QJsonObject{{"id", id}, {"title", "Title " + id}, {"content", "Content " + id}, {"timestamp", timestamp}};
}

// Reads one role from the top row to the bottom as text. Booleans come out as "true" and "false",
// and an invalid value becomes an empty string, so empty and absent look alike here.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role).toString();
    return values;
}

// Takes its own copy to sort, for comparing stored ids without relying on the order in which they
// were written.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The read marks live in the real settings store, its key in the real
// keyring, as the client keeps them.
class TestNewsModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    // Declared after m_settings, so that it is also destroyed before the store it was built on.
    std::unique_ptr<SecureAppSettingsRepository> m_repository;

    QStringList storedIds() const { return m_settings->store()->value(kReadIdsKey).toStringList(); }

    // As after a restart: a new store and repository on the same files.
    void restart()
    {
        // The repository was built on the old store, so it has to go before reopen() replaces that
        // store.
        m_repository.reset();
        m_settings->reopen();
        m_repository = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
    }

    // Deliberately out of order. 08:00 at +02:00 is 06:00 UTC, and "3 May" cannot be read as a
    // time. Sorted, the rows are may-3 (0), may-2 (1), may-1 (2) and bad (3); the row numbers in
    // the tests below rely on this.
    const QJsonArray m_news{item("may-1", "2026-05-01T08:00:00Z"), item("may-3", "2026-05-03T08:00:00Z"),
                            item("bad", "3 May"), item("may-2", "2026-05-02T08:00:00+02:00")};

private slots:
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_repository = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
    }

    void cleanup()
    {
        m_repository.reset();
        m_settings.reset();
    }

    void newestFirst()
    {
        // In a POSIX zone string the sign is reversed, so "JST-9" is nine hours ahead of UTC.
        // 08:00Z therefore shows as 17:00, and may-2, at 06:00 UTC, as 15:00.
        const TimeZoneGuard zone("JST-9");
        NewsModel model(m_repository.get());
        const auto tester = watch(&model);
        QSignalSpy unread(&model, &NewsModel::hasUnreadChanged);
        model.updateModel(m_news);
        QCOMPARE(unread.count(), 1);
        QCOMPARE(column(model, NewsModel::IdRole), QStringList({"may-3", "may-2", "may-1", "bad"}));
        QCOMPARE(column(model, NewsModel::TitleRole).first(), "Title may-3");
        QCOMPARE(column(model, NewsModel::ContentRole).first(), "Content may-3");
        // Local time, ISO 8601; an unreadable time shows empty.
        QCOMPARE(column(model, NewsModel::TimestampRole),
                 QStringList({"2026-05-03T17:00:00", "2026-05-02T15:00:00", "2026-05-01T17:00:00", ""}));
        // Both checks go one step past an end: the role after the last one, and row 4 where the
        // rows are 0 to 3.
        QVERIFY(!model.data(model.index(0, 0), NewsModel::IsProcessedRole + 1).isValid());
        QVERIFY(!model.data(model.index(4, 0), NewsModel::IdRole).isValid());
    }

    void elementsWithoutIdAreDropped()
    {
        NewsModel model(m_repository.get());
        const auto tester = watch(&model);
        // A missing, empty or numeric id drops the element, and so does anything that is not an
        // object. The one kept has no timestamp, which reads as an empty string.
        model.updateModel(array("[{\"title\":\"no id\"},{\"id\":\"\",\"title\":\"empty id\"},{\"id\":5}, \"text\",7,null,{\"id\":\"kept\"}]"));
        QCOMPARE(column(model, NewsModel::IdRole), QStringList({"kept"}));
        QCOMPARE(column(model, NewsModel::TimestampRole), QStringList({""}));
    }

    void markAsReadWritesOnceAndAnnounces()
    {
        NewsModel model(m_repository.get());
        const auto tester = watch(&model);
        model.updateModel(m_news);
        QStringList events;
        // Both signals write to one list, so their order is checked too, which separate spies
        // would not show. Connecting after updateModel() keeps the signals of the update out of
        // the list.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    QStringList roleList;
                    for (int role : roles)
                        roleList << QString::number(role);
                    events << QStringLiteral("data %1-%2 [%3]").arg(from.row()).arg(to.row()).arg(roleList.join(','));
                });
        connect(&model, &NewsModel::hasUnreadChanged, this, [&] { events << "unread"; });

        // Row 1 is may-2, and 261 is the read role, the only one announced. The row's change comes
        // before the unread signal.
        model.markAsRead(1);
        QCOMPARE(events, QStringList({"data 1-1 [261]", "unread"}));
        QCOMPARE(storedIds(), QStringList{"may-2"});
        QCOMPARE(model.data(model.index(1, 0), NewsModel::ReadRole).toBool(), true);
        QCOMPARE(model.data(model.index(0, 0), NewsModel::ReadRole).toBool(), false);

        // A second mark of the same item neither writes nor announces.
        m_settings->store()->setValue(kReadIdsKey, QStringList{"sentinel"});
        events.clear();
        // A write by any of these calls would replace the sentinel. -1 and rowCount() are the
        // nearest rows outside the range on either side.
        model.markAsRead(1);
        model.markAsRead(-1);
        model.markAsRead(model.rowCount());
        QCOMPARE(events, QStringList());
        QCOMPARE(storedIds(), QStringList{"sentinel"});

        // The whole set is written each time.
        model.markAsRead(0);
        // The sentinel is gone and may-2 is back, so the set comes from memory and is not merged
        // with what the store held.
        QCOMPARE(sorted(storedIds()), QStringList({"may-2", "may-3"}));
    }

    void lastUnreadItem()
    {
        NewsModel model(m_repository.get());
        QCOMPARE(model.hasUnread(), false); // no rows, nothing read
        model.updateModel(QJsonArray{item("a", "2026-05-01T08:00:00Z"), item("b", "2026-05-02T08:00:00Z")});
        QCOMPARE(model.property("hasUnread").toBool(), true);
        QSignalSpy unread(&model, &NewsModel::hasUnreadChanged);
        // The newer item b is in row 0. The signal is sent for each new mark, even this one, after
        // which hasUnread is still true; hence the count of 2 below.
        model.markAsRead(0);
        QCOMPARE(model.hasUnread(), true);
        model.markAsRead(1);
        QCOMPARE(model.hasUnread(), false);
        QCOMPARE(unread.count(), 2);

        // a and b are still known as read, so only c makes the list unread. An empty list has
        // nothing unread.
        model.updateModel(QJsonArray{item("a", "x"), item("b", "y"), item("c", "z")});
        QCOMPARE(model.hasUnread(), true);
        model.updateModel(QJsonArray());
        QCOMPARE(model.hasUnread(), false);
    }

    void readIdsOutliveTheirItemsAndRestarts()
    {
        {
            // The inner block destroys this model before restart() drops the repository it uses.
            NewsModel model(m_repository.get());
            model.updateModel(m_news);
            model.markAsRead(0); // may-3
            model.markAsRead(3); // bad
            // This update removes may-3 and bad from the rows, but their ids must stay in the
            // stored set.
            model.updateModel(QJsonArray{item("new", "2026-06-01T00:00:00Z")});
            model.markAsRead(0);
            QCOMPARE(sorted(storedIds()), QStringList({"bad", "may-3", "new"}));
        }
        restart();
        NewsModel model(m_repository.get());
        model.updateModel(m_news);
        // The rows are again may-3, may-2, may-1, bad, and the first and last were marked before
        // the restart. The id "new" has no row now, yet it stays stored.
        QCOMPARE(column(model, NewsModel::ReadRole), QStringList({"true", "false", "false", "true"}));
        QCOMPARE(sorted(m_repository->getReadNewsIds()), QStringList({"bad", "may-3", "new"}));
    }

    void processedIndex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a row") << 2 << true;
        QTest::newRow("its current value") << 1 << false;
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("the row count") << 4 << false;
        QTest::newRow("far out") << 1000 << false;
    }

    void processedIndex()
    {
        QFETCH(int, value);
        QFETCH(bool, taken);
        NewsModel model(m_repository.get());
        const auto tester = watch(&model);
        QCOMPARE(model.processedIndex(), -1);
        model.updateModel(m_news);
        // Set before the spies exist, so they count only the change under test.
        model.setProcessedIndex(1);
        QSignalSpy changed(&model, &NewsModel::processedIndexChanged);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);

        // setProperty() reports that the property exists and can be written, not that the model
        // took the value; the signal counts show that.
        QVERIFY(model.setProperty("processedIndex", value));

        QCOMPARE(changed.count(), taken ? 1 : 0);
        // The old and the new row announce the role, nothing else.
        QCOMPARE(data.count(), taken ? 2 : 0);
        for (const QList<QVariant> &signal : data) {
            const int row = signal.at(0).toModelIndex().row();
            QVERIFY(row == 1 || row == value);
            QCOMPARE(signal.at(2).value<QList<int>>(), QList<int>{NewsModel::IsProcessedRole});
        }
        const int expected = taken ? value : 1;
        QCOMPARE(model.processedIndex(), expected);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row, 0), NewsModel::IsProcessedRole).toBool(), row == expected);

        // An update keeps the index, even past the new end.
        model.updateModel(QJsonArray{item("only", "2026-05-01T00:00:00Z")});
        // One row is left, so both possible values, 1 and 2, now lie past the end.
        QCOMPARE(model.processedIndex(), expected);
    }

    void worksWithoutSettings()
    {
        // Without a repository the mark is kept by the model alone.
        NewsModel model(nullptr);
        model.updateModel(m_news);
        model.markAsRead(0);
        QCOMPARE(model.data(model.index(0, 0), NewsModel::ReadRole).toBool(), true);
    }

    void roleTable()
    {
        NewsModel model(m_repository.get());
        const auto roles = model.roleNames();
        QCOMPARE(roles.size(), 6);
        // Numbering starts at Qt::UserRole + 1, which is 257. Views bind to the names, so a
        // renamed role breaks them without a compile error.
        QCOMPARE(roles.value(257), "id");
        QCOMPARE(roles.value(258), "title");
        QCOMPARE(roles.value(259), "content");
        QCOMPARE(roles.value(260), "timestamp");
        QCOMPARE(roles.value(261), "read");
        QCOMPARE(roles.value(262), "isProcessed");
    }
};

QTEST_GUILESS_MAIN(TestNewsModel)
#include "tst_newsmodel.moc"
