#pragma once

#include "client/servers/installers/telemttoml.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvel {

// One key of a document as tomllib reads it, in the reader's terms: its
// table as "[a.b]" (empty at the top), its last key part, its kind ("str",
// "bool", "int", "table", "array-item" for anything under an array of
// tables, "other") and, for the first three, its text as the reader gives it.
struct TomlLeaf
{
    QString section;
    QString key;
    QString kind;
    QString text;
};

// Python's tomllib in one process kept for many documents. Dies with the
// process that started it.
class TomlOracle
{
public:
    TomlOracle();
    ~TomlOracle();

    // False when no python3 with tomllib can be started (the reason in error).
    bool start(QString *error);
    // tomllib's keys of the document; nothing when tomllib refuses it (or the
    // oracle failed: see failed()).
    std::optional<QList<TomlLeaf>> read(const QByteArray &document);
    bool failed() const { return m_failed; }

private:
    std::unique_ptr<QProcess> m_process;
    bool m_failed = false;
};

// Where readTomlEntries and tomllib disagree, one line each; empty when they
// agree: every entry is a key tomllib knows, and every string, boolean and
// integer tomllib reads has the same text in the entries.
QStringList tomlDisagreements(const QList<TomlEntry> &entries, const QList<TomlLeaf> &leaves);

} // namespace corvel
