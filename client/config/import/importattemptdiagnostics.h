#pragma once

#include "client/config/import/extractedconfig.h"

#include <QJsonObject>
#include <QString>

namespace corvel {

inline constexpr char kImportLastAttemptFile[] = "ky-import-last-attempt.json";
inline constexpr char kImportLastFailureFile[] = "ky-import-last-failure.json";

// Records how one extraction from text went, by structure only, and writes
// it to the application data folder when the extraction ends. Scopes nest:
// each thread notes into its innermost open scope.
class ImportAttemptDiagnostics
{
public:
    // An empty folder means Qt's per-user application data location.
    explicit ImportAttemptDiagnostics(const QString &rawInput, const QString &folder = {});
    ~ImportAttemptDiagnostics();

    ImportAttemptDiagnostics(const ImportAttemptDiagnostics &) = delete;
    ImportAttemptDiagnostics &operator=(const ImportAttemptDiagnostics &) = delete;

    // Ends the attempt with its result and writes the files; later calls do nothing.
    void close(const ExtractedConfig &result);

private:
    void writeFiles() const;

    QJsonObject m_record;
    QJsonObject *m_previous = nullptr;
    QString m_folder;
    bool m_open = true;
};

// Notes a stage of the current thread's attempt. Unknown stage names and
// calls outside an attempt are ignored; a parse error below 0 is not written.
void noteImportStage(const QString &name, bool rejecting = false, int parseError = -1);

// Sets one structural fact (a format number, a shape) of the current attempt.
void noteImportFact(const QString &key, const QJsonValue &value);

} // namespace corvel
