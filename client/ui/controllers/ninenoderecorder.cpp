/*
 * Turns one map of fields into one line of JSON and appends it to the run's own file. The switch
 * and the run id are tested first, then the fields are copied through fixed lists of text, number
 * and truth names, and only then are the folder and file touched, so a refused record leaves
 * nothing on disk.
 */
#include "client/ui/controllers/ninenoderecorder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

#include "client/ui/controllers/connectionfailurerecord.h"

namespace corvel {

namespace {

constexpr double kMaxNumber = 100000000;

const QStringList kTextFields = {"state",        "action",         "node",           "preference",
                                 "trafficMode",  "actualNode",     "actualProtocol", "actualTransport",
                                 "errorCode",    "startedUTC",     "endedUTC",       "key"};
const QStringList kNumberFields = {"elapsedMs",      "pipelineElapsedMs", "index",
                                   "httpStatus",     "candidateCount",    "domainHTTPStatus"};
const QStringList kTruthFields = {"connected",         "protocolHonored",   "https200",          "within5000",
                                  "setupAction",       "caseRecorded",      "complete",          "unexpectedFailure",
                                  "ipProbeIssued",     "domainProbeIssued", "domainHttps204"};

// Accepts a version 4 UUID in lower case without braces. The id becomes a file name, so the
// anchored pattern also keeps separators and dots out of the path.
bool isRunId(const QString &runId)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    return pattern.match(runId).hasMatch();
}

bool isFieldText(const QVariant &value)
{
    // An empty text passes. The type is tested as well because toString would also turn a number
    // into text.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_:/+. -]{0,120}")));
    return value.typeId() == QMetaType::QString && pattern.match(value.toString()).hasMatch();
}

// The checked copy of the record; nothing when one field is refused.
std::optional<QJsonObject> checkedLine(const QVariantMap &record)
{
    QJsonObject line;
    // A missing field is skipped, while a present one of the wrong kind refuses the whole record.
    // A key outside the three lists is left out.
    for (const QString &field : kTextFields) {
        if (!record.contains(field))
            continue;
        if (!isFieldText(record.value(field)))
            return std::nullopt;
        line.insert(field, record.value(field).toString());
    }
    for (const QString &field : kNumberFields) {
        if (!record.contains(field))
            continue;
        const std::optional<double> number = finiteNumber(record.value(field));
        if (!number || *number < 0 || *number > kMaxNumber)
            return std::nullopt;
        line.insert(field, *number);
    }
    for (const QString &field : kTruthFields) {
        if (!record.contains(field))
            continue;
        if (record.value(field).typeId() != QMetaType::Bool)
            return std::nullopt;
        line.insert(field, record.value(field).toBool());
    }
    return line;
}

} // namespace

bool NineNodeRecorder::record(const QString &folder, const QString &runId, const QVariantMap &record) const
{
    if (!m_enabled || !isRunId(runId))
        return false;
    std::optional<QJsonObject> line = checkedLine(record);
    if (!line)
        return false;
    // The field lists have no runId, so the line carries the id that names the file.
    line->insert(QStringLiteral("runId"), runId);
    const QString matrixFolder = QDir(folder).filePath(kFolderName);
    // An empty folder would make the path relative to the working directory.
    if (folder.isEmpty() || !QDir().mkpath(matrixFolder))
        return false;
    QFile file(QDir(matrixFolder).filePath(runId + QStringLiteral(".jsonl")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Compact JSON has no line breaks, so each record takes one line.
    const QByteArray bytes = QJsonDocument(*line).toJson(QJsonDocument::Compact) + '\n';
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace corvel
