// The server repository reads, classifies and writes its whole list at every
// start; this measures that for a list of 1,000 mixed records.

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTest>

#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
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

} // namespace

class BenchServerList : public QObject
{
    Q_OBJECT

private slots:
    void lists_data()
    {
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<bool>("addedAsWritten");
        QTest::addColumn<KindCounts>("kinds");

        QTest::newRow("typical") << compactList(typicalServerList(1000)) << false
                                 << KindCounts{{ServerConfigType::SelfHosted, 400},
                                               {ServerConfigType::Native, 250},
                                               {ServerConfigType::ApiV2Premium, 100},
                                               {ServerConfigType::ApiV2Free, 100},
                                               {ServerConfigType::ThirdParty, 100},
                                               {ServerConfigType::LegacyApiV1, 50}};
        QTest::newRow("fully populated") << compactList(fullyPopulatedServerList(1000)) << true
                                         << KindCounts{{ServerConfigType::ApiV2Premium, 200},
                                                       {ServerConfigType::SelfHosted, 200},
                                                       {ServerConfigType::Native, 200},
                                                       {ServerConfigType::ThirdParty, 200},
                                                       {ServerConfigType::LegacyApiV1, 200}};
    }

    // Qt's own share: parsing and writing the same list without the model.
    void parseAndWriteThousandRecordsWithoutModel_data() { lists_data(); }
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

    // Classifying alone, as a start does before any record is read in full.
    void parseAndClassifyThousandRecords_data() { lists_data(); }
    void parseAndClassifyThousandRecords()
    {
        QFETCH(QByteArray, added);
        QFETCH(KindCounts, kinds);
        const QByteArray stored = rewriteList(added);
        KindCounts counted;
        QBENCHMARK {
            counted.clear();
            for (const QJsonValue &record : QJsonDocument::fromJson(stored).array())
                ++counted[getConfigType(record.toObject())];
        }
        QCOMPARE(counted, kinds);
    }

    void readClassifyAndWriteThousandRecords_data() { lists_data(); }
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
