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
        QCOMPARE(list->toStoredText(), QJsonDocument(records).toJson(QJsonDocument::Compact));
        // Each record still reads as stored, without its id.
        const QString id = list->ids().constFirst();
        QCOMPARE(list->record(id), ServerList::withoutId(records.first().toObject()));
    }
};

QTEST_APPLESS_MAIN(TestServerList)
#include "tst_serverlist.moc"
