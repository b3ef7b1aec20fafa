/*
 * Collects the record of one text extraction and hands it to the diagnostics writer when the
 * attempt closes. The constructor makes its record the thread's current one, the free note
 * functions write into that, and close() puts the previous one back. Nested attempts must
 * therefore close in reverse order of opening, on the thread that opened them.
 */
#include "client/config/import/importattemptdiagnostics.h"

#include "client/config/import/diagnosticswriter.h"
#include "client/config/import/importlimits.h"
#include "client/config/import/inputshape.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStandardPaths>

namespace corvel {

namespace {

// Points into the m_record of an open attempt; null outside an attempt, and then notes are
// dropped.
thread_local QJsonObject *currentAttempt = nullptr;

constexpr int kSchemaVersion = 1;

bool isKnownStage(const QString &name)
{
    static const QStringList stages{
        "begin",          "vless_link",      "xray_parse",     "xray_parse_rejected",
        "xray_arrays_rejected", "xray_peer_rejected", "xray_ready", "classified",
        "decoded",        "corvel_json",     "invalid_format",
    };
    return stages.contains(name);
}

QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

ImportAttemptDiagnostics::ImportAttemptDiagnostics(const QString &rawInput, const QString &folder)
    : m_folder(folder)
{
    // Checked first so that an oversized input is not handed to describeInputShape.
    const bool oversized = exceedsImportInputLimit(rawInput);
    m_record.insert("schemaVersion", kSchemaVersion);
    m_record.insert("startedAtUTC", utcNow());
    m_record.insert("inputShape", oversized ? describeOversizedInputShape() : describeInputShape(rawInput));
    m_previous = currentAttempt;
    currentAttempt = &m_record;
    noteImportStage("begin");
}

ImportAttemptDiagnostics::~ImportAttemptDiagnostics()
{
    // Reached when the scope ends without close(), for instance through an exception.
    if (m_open) {
        ExtractedConfig unfinished;
        unfinished.errorCode = ErrorCode::ImportInvalidConfigError;
        close(unfinished);
    }
}

void ImportAttemptDiagnostics::close(const ExtractedConfig &result)
{
    if (!m_open)
        return;
    m_open = false;
    currentAttempt = m_previous;
    m_record.insert("finishedAtUTC", utcNow());
    m_record.insert("nativeErrorCode", int(result.errorCode));
    m_record.insert("resultFormat", int(result.format));
    m_record.insert("resultEmpty", result.config.isEmpty());
    writeFiles();
}

// Written once, when the attempt ends, and not on the caller's time.
void ImportAttemptDiagnostics::writeFiles() const
{
    const QString folder = m_folder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : m_folder;
    if (folder.isEmpty())
        return;
    // A nonzero error code also replaces the last-failure file; a later success leaves that file
    // alone.
    writeImportDiagnosticsLater(folder, QJsonDocument(m_record).toJson(QJsonDocument::Compact),
                                m_record.value("nativeErrorCode").toInt() != 0);
}

void noteImportStage(const QString &name, bool rejecting, int parseError)
{
    if (!currentAttempt || !isKnownStage(name))
        return;
    // Each known stage overwrites the one before, so the record ends with the last one reached.
    currentAttempt->insert("stage", name);
    if (parseError >= 0)
        currentAttempt->insert("nativeJsonParseError", parseError);
    if (rejecting) {
        // After xray_parse_rejected and then invalid_format, firstReject keeps the former and
        // lastReject holds the latter.
        if (!currentAttempt->contains("firstReject"))
            currentAttempt->insert("firstReject", name);
        currentAttempt->insert("lastReject", name);
    }
}

void noteImportFact(const QString &key, const QJsonValue &value)
{
    if (currentAttempt)
        currentAttempt->insert(key, value);
}

} // namespace corvel
