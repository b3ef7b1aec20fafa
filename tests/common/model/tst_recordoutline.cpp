// The outline reader must summarise every record as the whole record does,
// and must never take a text that QJsonDocument refuses.

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "common/model/recorddisplayname.h"
#include "common/model/recordoutline.h"
#include "common/model/serverconfigtype.h"
#include "recordoutlinecases.h"
#include "serverlistsamples.h"

using namespace corvel;

namespace {

// Every member of a summary, and what the list and the import make of it.
QString factsOf(const RecordSummary &summary)
{
    const ServerConfigType kind = summary.kind();
    return QStringList{QString::number(summary.configVersion), summary.serviceType,
                       QString::number(summary.thirdPartyContainer), summary.userName, summary.password,
                       QString::number(summary.port), summary.description, summary.name, summary.hostName,
                       QString::number(summary.crc), summary.storageServerId, QString::number(int(kind)),
                       summary.displayName(kind)}
        .join(QLatin1Char('|'));
}

// Every element agrees with QJsonDocument's reading of the same text.
void compareWithDocument(const QByteArray &json, const QList<OutlinedRecord> &outlined)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QVERIFY2(document.isArray(), qPrintable(error.errorString()));
    const QJsonArray elements = document.array();
    QCOMPARE(outlined.size(), elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QJsonValue element = elements.at(i);
        QCOMPARE(outlined.at(i).isObject, element.isObject());
        if (!element.isObject())
            continue;
        QCOMPARE(factsOf(outlined.at(i).summary), factsOf(RecordSummary::of(element.toObject())));
        QCOMPARE(outlined.at(i).summary.kind(), getConfigType(element.toObject()));
        QCOMPARE(outlined.at(i).summary.displayName(outlined.at(i).summary.kind()),
                 recordDisplayName(element.toObject(), getConfigType(element.toObject())));
        QCOMPARE(QJsonDocument::fromJson(outlined.at(i).text.toByteArray()).object(), element.toObject());
    }
}

} // namespace

class TestRecordOutline : public QObject
{
    Q_OBJECT

private slots:
    void sampleLists_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("spaced");
        for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
            const bool spaced = format == QJsonDocument::Indented;
            const QByteArray form = spaced ? "indented" : "compact";
            QTest::newRow("typical, " + form) << QJsonDocument(modeltest::typicalServerList(300)).toJson(format)
                                              << spaced;
            QTest::newRow("fully populated, " + form)
                << QJsonDocument(modeltest::fullyPopulatedServerList(100)).toJson(format) << spaced;
        }
    }

    void sampleLists()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, spaced);
        const std::optional<QList<OutlinedRecord>> outlined = outlineRecordList(json);
        QVERIFY(outlined);
        compareWithDocument(json, *outlined);
        for (const OutlinedRecord &record : *outlined)
            QCOMPARE(record.spaced, spaced);
    }

    // Texts the reader takes, with members of every stored type where the
    // classifier or the name look.
    void oddMembers_data() { addOddMemberCases(); }

    void oddMembers()
    {
        QFETCH(QByteArray, json);
        const std::optional<QList<OutlinedRecord>> outlined = outlineRecordList(json);
        QVERIFY(outlined);
        compareWithDocument(json, *outlined);
    }

    // Texts that are not JSON, or that the reader leaves to QJsonDocument.
    void refused_data() { addRefusedCases(); }

    void refused()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!outlineRecordList(json));
    }

    // Numbers at the edges of a double, wherever they stand: taken exactly
    // when QJsonDocument takes them, and then read as it reads them.
    void numbersAsTheDocumentReadsThem_data()
    {
        QTest::addColumn<QByteArray>("number");
        for (const char *number : { "1e400", "-1e400", "1E+309", "1e308", "1.7976931348623157e308", "1.8e308",
                                    "1e-400", "-1e-400", "4.9e-324", "2e-324", "1e-320", "0e999999", "-0",
                                    "0.0e0", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
                                    "123456789012345678901234567890" })
            QTest::newRow(number) << QByteArray(number);
        QTest::newRow("1 and 308 zeros") << "1" + QByteArray(308, '0');
        QTest::newRow("1 and 309 zeros") << "1" + QByteArray(309, '0');
    }

    void numbersAsTheDocumentReadsThem()
    {
        QFETCH(QByteArray, number);
        for (const QByteArray &json : { "[{\"crc\":" + number + "}]", "[{\"x\":[" + number + "]}]",
                                        "[{\"a\":1}," + number + "]" }) {
            const bool documentReads = !QJsonDocument::fromJson(json).isNull();
            const std::optional<QList<OutlinedRecord>> outlined = outlineRecordList(json);
            QVERIFY2(!outlined || documentReads, json.constData());
            if (outlined)
                compareWithDocument(json, *outlined);
        }
    }
};

QTEST_APPLESS_MAIN(TestRecordOutline)
#include "tst_recordoutline.moc"
