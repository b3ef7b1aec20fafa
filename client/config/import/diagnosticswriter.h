#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// Writes the import diagnostics files on a thread of their own, so that an
// extraction does not wait for the disk. Only the newest attempt matters: a file
// still waiting to be written when a newer attempt ends gets the newer
// content. The files are replaced whole but not synced to the disk: the
// import's one sync is its settings write.
void writeImportDiagnosticsLater(const QString &folder, const QByteArray &bytes, bool failed);

// Returns once every attempt handed over so far is written (or skipped).
void waitForImportDiagnostics();

} // namespace corvel
