// The server repository reads, classifies and writes its whole list at every
// start; this measures that for a list of 1,000 mixed records, as the
// repository does it (outlines and kept texts) and through the typed model.

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTest>

#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/recordoutline.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
#include "common/settings/serverlist.h"
#include "serverlistsamples.h"

using namespace corvel;
using namespace modeltest;

using KindCounts = QMap<ServerConfigType, int>;

namespace {

// What the repository does with each stored record on start.
QJsonObject rewrite(const QJsonObject &record)
{
    switch (getConfigType(record)) {
    case ServerConfigType::ApiV2Free:
    case ServerConfigType::ApiV2Premium:
    case ServerConfigType::ApiV2ExternalPremium:
        return ApiV2ServerConfig::fromJson(record).toJson();
    case ServerConfigType::SelfHosted:
        return SelfHostedServerConfig::fromJson(record).toJson();
    case ServerConfigType::Native:
        return NativeServerConfig::fromJson(record).toJson();
    case ServerConfigType::ThirdParty:
        return ThirdPartyServerConfig::fromJson(record).toJson();
    case ServerConfigType::LegacyApiV1Other:
    case ServerConfigType::LegacyApiV1:
    case ServerConfigType::Invalid:
        break;
    }
    LegacyApiV1ServerConfig::fromJson(record);
    return record; // the legacy kind has no writer and is stored as it is
}

QByteArray rewriteList(const QByteArray &stored)
{
    const QJsonArray records = QJsonDocument::fromJson(stored).array();
    QJsonArray out;
    for (const QJsonValue &record : records)
        out.append(rewrite(record.toObject()));
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

QByteArray compactList(const QJsonArray &records)
{
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

// Each list once, or with wholeRecords once as outlines and once as
// whole records.
void addLists(bool byReader = false)
{
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<bool>("addedAsWritten");
    QTest::addColumn<KindCounts>("kinds");
    QTest::addColumn<bool>("wholeRecords");

    const QByteArray typical = compactList(typicalServerList(1000));
    const KindCounts typicalKinds{{ServerConfigType::SelfHosted, 400},   {ServerConfigType::Native, 250},
                                  {ServerConfigType::ApiV2Premium, 100}, {ServerConfigType::ApiV2Free, 100},
                                  {ServerConfigType::ThirdParty, 100},   {ServerConfigType::LegacyApiV1, 50}};
    const QByteArray full = compactList(fullyPopulatedServerList(1000));
    const KindCounts fullKinds{{ServerConfigType::ApiV2Premium, 200}, {ServerConfigType::SelfHosted, 200},
                               {ServerConfigType::Native, 200},       {ServerConfigType::ThirdParty, 200},
                               {ServerConfigType::LegacyApiV1, 200}};
    for (const bool whole : byReader ? QList<bool>{false, true} : QList<bool>{false}) {
        const QByteArray reader = byReader ? (whole ? ", whole records" : ", outline") : "";
        QTest::newRow("typical" + reader) << typical << false << typicalKinds << whole;
        QTest::newRow("fully populated" + reader) << full << true << fullKinds << whole;
    }
}

} // namespace

class BenchServerList : public QObject
{
    Q_OBJECT

private slots:
    // Qt's own share: parsing and writing the same list without the model.
    void parseAndWriteThousandRecordsWithoutModel_data() { addLists(); }
    void parseAndWriteThousandRecordsWithoutModel()
    {
        QFETCH(QByteArray, added);
        const QByteArray stored = rewriteList(added);
        QByteArray written;
        QBENCHMARK {
            written = QJsonDocument(QJsonDocument::fromJson(stored).array()).toJson(QJsonDocument::Compact);
        }
        QCOMPARE(written, stored);
    }

    // Classifying alone, as a start does before any record is read in full:
    // the outline of each record ("outline" rows), and for comparison whole
    // records parsed by QJsonDocument.
    void parseAndClassifyThousandRecords_data() { addLists(true); }
    void parseAndClassifyThousandRecords()
    {
        QFETCH(QByteArray, added);
        QFETCH(KindCounts, kinds);
        QFETCH(bool, wholeRecords);
        const QByteArray stored = rewriteList(added);
        KindCounts counted;
        QBENCHMARK {
            counted.clear();
            if (wholeRecords) {
                for (const QJsonValue &record : QJsonDocument::fromJson(stored).array())
                    ++counted[getConfigType(record.toObject())];
            } else {
                const std::optional<QList<OutlinedRecord>> records = outlineRecordList(stored);
                for (const OutlinedRecord &record : *records)
                    ++counted[record.summary.kind()];
            }
        }
        QCOMPARE(counted, kinds);
    }

    // What the repository does with its list at a start and at a change:
    // read and classify every record, then write the list.
    void repositoryReadClassifyAndWriteThousandRecords_data() { addLists(); }
    void repositoryReadClassifyAndWriteThousandRecords()
    {
        QFETCH(QByteArray, added);
        QFETCH(KindCounts, kinds);
        // Ids as the repository stores them.
        QJsonArray withIds;
        int n = 0;
        for (const QJsonValue &record : QJsonDocument::fromJson(rewriteList(added)).array()) {
            QJsonObject stored = record.toObject();
            stored.insert(ServerList::kIdKey, QStringLiteral("id-%1").arg(n++));
            withIds.append(stored);
        }
        const QByteArray stored = compactList(withIds);
        QByteArray written;
        KindCounts counted;
        QBENCHMARK {
            const std::optional<ServerList> list = ServerList::fromStoredText(stored, {}, 0);
            counted.clear();
            for (const QString &id : list->ids())
                ++counted[list->index().kind(id)];
            written = list->toStoredText();
        }
        QCOMPARE(written, stored);
        QCOMPARE(counted, kinds);
    }

    // Every record read into its typed model and written from it again.
    void readClassifyAndWriteThousandRecords_data() { addLists(); }
    void readClassifyAndWriteThousandRecords()
    {
        QFETCH(QByteArray, added);
        QFETCH(bool, addedAsWritten);
        QFETCH(KindCounts, kinds);

        // The list as it is stored once the model has written it.
        const QByteArray stored = rewriteList(added);
        if (addedAsWritten)
            QCOMPARE(stored, added);

        QByteArray written;
        QBENCHMARK {
            written = rewriteList(stored);
        }
        QCOMPARE(written, stored);

        KindCounts counted;
        for (const QJsonValue &record : QJsonDocument::fromJson(written).array())
            ++counted[getConfigType(record.toObject())];
        QCOMPARE(counted, kinds);
    }
};

QTEST_APPLESS_MAIN(BenchServerList)
#include "bench_serverlist.moc"
