#include <QJsonDocument>
#include <QTest>

#include "common/settings/serverlist.h"
#include "serverlistsamples.h"

namespace {

// As the repository stores them: every record with its id.
QJsonArray withIds(QJsonArray records)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        QJsonObject record = records.at(i).toObject();
        record.insert(ServerList::kIdKey, QStringLiteral("server-%1").arg(i));
        records.replace(i, record);
    }
    return records;
}

} // namespace

// The stored text a list writes after it was read: the compact text
// QJsonDocument writes for the records, whether the list was stored compact
// or, by an earlier version, indented.
class TestServerList : public QObject
{
    Q_OBJECT

private slots:
    void writesWhatItReadCompact_data()
    {
        QTest::addColumn<QByteArray>("stored");
        for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
            const QByteArray form = format == QJsonDocument::Indented ? "indented" : "compact";
            QTest::newRow("typical, " + form) << QJsonDocument(withIds(modeltest::typicalServerList(120))).toJson(format);
            QTest::newRow("every key, " + form)
                << QJsonDocument(withIds(modeltest::fullyPopulatedServerList(60))).toJson(format);
        }
        // Spaces, escapes and quotes inside strings stay as they are.
        QTest::newRow("strings with spaces and escapes")
            << QByteArray("[\n  {\n    \"description\": \"a \\\"quoted\\\" name\\\\ \\n with  spaces\",\n"
                          "    \"hostName\": \"203.0.113.7\",\n    \"storageServerId\": \"one\"\n  }\n]\n");
    }
    void writesWhatItReadCompact()
    {
        QFETCH(QByteArray, stored);
        const std::optional<ServerList> list = ServerList::fromStoredText(stored, {}, 0);
        QVERIFY(list);
        const QJsonArray records = QJsonDocument::fromJson(stored).array();
        QCOMPARE(list->count(), records.size());
        // Compact, with the room the stored text keeps behind it.
        const QByteArray text = list->toStoredText();
        const QByteArray compact = QJsonDocument(records).toJson(QJsonDocument::Compact);
        QCOMPARE(text.first(compact.size()), compact);
        QCOMPARE(text.sliced(compact.size()), QByteArray(text.size() - compact.size(), ' '));
        // Each record still reads as stored, without its id.
        const QString id = list->ids().constFirst();
        QCOMPARE(list->record(id), ServerList::withoutId(records.first().toObject()));
    }

    // The stored text keeps its length while servers are added, so that it
    // changes only from its end (its length leads what is encrypted); once
    // the records outgrow it, it grows once, with room again. Every text
    // reads back as the whole list.
    void keepsItsLengthWhileServersAreAdded()
    {
        const QJsonArray records = modeltest::typicalServerList(300);
        std::optional<ServerList> list =
                ServerList::fromStoredText(QJsonDocument(withIds(records)).toJson(QJsonDocument::Compact), {}, 0);
        QVERIFY(list);
        list->markStored();
        QByteArray before = list->toStoredText();
        int grown = 0;
        for (int n = 0; n < 200; ++n) {
            list->append(QStringLiteral("added-%1").arg(n), records.at(n % records.size()).toObject());
            const QByteArray text = list->toStoredText();
            QCOMPARE(QJsonDocument::fromJson(text).array().size(), list->count());
            QCOMPARE(text.size(), list->toStoredTextSize());
            if (text.size() == before.size()) {
                // Unchanged up to where the array ended.
                QCOMPARE(text.first(before.trimmed().size() - 1), before.first(before.trimmed().size() - 1));
            } else {
                QVERIFY2(text.size() > before.size(), "the text shrank while servers were added");
                ++grown;
            }
            list->markStored();
            before = text;
        }
        // Most additions keep the length.
        QVERIFY2(grown >= 1 && grown * 4 <= 200, qPrintable(QStringLiteral("grew %1 times in 200").arg(grown)));
    }

    // A list that lost most of its servers is written without the room it
    // had; an empty list is the bare array.
    void shedsRoomItNoLongerNeeds()
    {
        std::optional<ServerList> list = ServerList::fromStoredText(
                QJsonDocument(withIds(modeltest::typicalServerList(200))).toJson(QJsonDocument::Compact), {}, 0);
        QVERIFY(list);
        list->markStored();
        const qsizetype full = list->toStoredText().size();
        const QStringList ids = list->ids();
        for (qsizetype i = 0; i < 150; ++i)
            list->remove(ids.at(i));
        const QByteArray fewer = list->toStoredText();
        QVERIFY(fewer.size() < full / 2);
        QCOMPARE(QJsonDocument::fromJson(fewer).array().size(), 50);
        for (qsizetype i = 150; i < ids.size(); ++i)
            list->remove(ids.at(i));
        QCOMPARE(list->toStoredText(), QByteArray("[]"));
    }
};

QTEST_APPLESS_MAIN(TestServerList)
#include "tst_serverlist.moc"
