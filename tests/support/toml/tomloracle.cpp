/*
 * Checks a TOML reader against Python's tomllib by keeping one Python child alive and trading one
 * framed document for one JSON line at a time. start() must succeed before read() can give
 * anything, and a timeout in read() ends the use of that child for good. tomlDisagreements() needs
 * no process: it looks up the entries among tomllib's leaves, then looks for scalar leaves that no
 * entry covers.
 */
#include "tests/support/toml/tomloracle.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <csignal>

#include "tests/support/process/testprocess.h"

namespace corvel {

namespace {

// Reads documents framed by a 4-byte big-endian length from standard input
// and answers one JSON line each: null when tomllib refuses the document,
// else the list of [section, key, kind, text].
const char *kOracleScript = R"PY(
import json, struct, sys, tomllib

def kind(value):
    if isinstance(value, bool):
        return "bool", "true" if value else "false"
    if isinstance(value, int):
        if -2**63 <= value < 2**63:
            return "int", str(value)
        return "other", ""
    if isinstance(value, str):
        return "str", value
    if isinstance(value, dict):
        return "table", ""
    return "other", ""

def section(path, array):
    if not path:
        return ""
    name = ".".join(path)
    return "[[" + name + "]]" if array else "[" + name + "]"

def walk(table, path, array, out):
    for key, value in table.items():
        if isinstance(value, list) and value and all(isinstance(item, dict) for item in value):
            out.append([section(path, array), key, "array-item", ""])
            for item in value:
                walk(item, path + [key], True, out)
            continue
        name, text = kind(value)
        out.append([section(path, array), key, "array-item" if array else name, text])
        if isinstance(value, dict):
            walk(value, path + [key], array, out)

source = sys.stdin.buffer
while True:
    head = source.read(4)
    if len(head) < 4:
        break
    data = source.read(struct.unpack(">I", head)[0])
    try:
        document = tomllib.loads(data.decode("utf-8"))
    except Exception:
        print("null", flush=True)
        continue
    leaves = []
    walk(document, [], False, leaves)
    print(json.dumps(leaves), flush=True)
)PY";

// "[a.b]" and "[[a.b]]" name the table "a.b"; the top has no name.
QString tableName(const QString &section)
{
    // For "[[a.b]]" two brackets go from each end of 7 characters and the 3 of "a.b" are left; an
    // empty section is shorter than its brackets and gives an empty name.
    const qsizetype brackets = section.startsWith(QLatin1String("[[")) ? 2 : 1;
    return section.size() < 2 * brackets ? QString() : section.mid(brackets, section.size() - 2 * brackets);
}

} // namespace

TomlOracle::TomlOracle() = default;

TomlOracle::~TomlOracle()
{
    if (m_process) {
        // End of input makes the script's 4-byte read come back short, which ends its loop. Only a
        // child that does not go within 5 seconds is killed, and the second wait collects it.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool TomlOracle::start(QString *error)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
    if (python.isEmpty()) {
        *error = QStringLiteral("Debian's python3 is missing");
        return false;
    }
    m_process = std::make_unique<ky::test::TestProcess>();
    m_process->setProgram(python);
    // The script goes in as an argument because standard input carries the documents.
    m_process->setArguments({ QStringLiteral("-c"), QString::fromUtf8(kOracleScript) });
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start();
    if (!m_process->waitForStarted(30000)) {
        *error = QStringLiteral("python3 does not start: %1").arg(m_process->errorString());
        return false;
    }
    // A started interpreter has not yet imported anything: without tomllib the script ends at its
    // import, and this first document goes unanswered.
    if (!read("a = 1\n")) {
        *error = QStringLiteral("python3 has no tomllib");
        return false;
    }
    return true;
}

std::optional<QList<TomlLeaf>> TomlOracle::read(const QByteArray &document)
{
    if (!m_process || m_failed)
        return std::nullopt;
    const quint32 size = quint32(document.size());
    // Big-endian, as the script unpacks it: the 6 bytes of start()'s probe are announced as 0, 0,
    // 0, 6. An empty document is valid and gives an empty list, not nothing.
    const char head[4] = { char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
    m_process->write(head, 4);
    m_process->write(document);
    // An answer may come in pieces; the 30 seconds count anew for each wait.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(30000)) {
            // A late answer could still arrive and be taken for the next document's, so nothing
            // more is asked of this child.
            m_failed = true;
            return std::nullopt;
        }
    }
    const QJsonDocument answer = QJsonDocument::fromJson(m_process->readLine());
    // The script's null for a refused document is not an array and leaves m_failed false, which is
    // how the caller tells a refusal from a dead oracle.
    if (!answer.isArray())
        return std::nullopt;
    QList<TomlLeaf> leaves;
    for (const QJsonValue &value : answer.array()) {
        const QJsonArray leaf = value.toArray();
        leaves.append({ leaf.at(0).toString(), leaf.at(1).toString(), leaf.at(2).toString(), leaf.at(3).toString() });
    }
    return leaves;
}

QStringList tomlDisagreements(const QList<TomlEntry> &entries, const QList<TomlLeaf> &leaves)
{
    // Names with a dot in one part could name two keys at once: not compared.
    QHash<QString, TomlLeaf> byName;
    // A count above 1 marks a name that several keys share, such as c in "a.b".c and in a.b.c;
    // byName holds only the last of them, so their texts are not compared.
    QHash<QString, int> seen;
    for (const TomlLeaf &leaf : leaves) {
        const QString name = leaf.section + u'\x1f' + leaf.key;
        byName.insert(name, leaf);
        ++seen[name];
    }
    QStringList disagreements;
    QHash<QString, QString> ours;
    // Tables written inline come back as text: tomllib's keys inside them
    // are not looked for among the entries.
    QStringList inlineTables;
    for (const TomlEntry &entry : entries) {
        const QString name = entry.section + u'\x1f' + entry.key;
        ours.insert(name, entry.value);
        // An entry b = { c = 1 } in [a] is listed as a.b, the table where tomllib puts c.
        if (entry.value.startsWith(u'{') || entry.value.startsWith(u'[')) {
            const QString inner = entry.section.isEmpty() ? entry.key : tableName(entry.section) + u'.' + entry.key;
            inlineTables << inner;
        }
        // The script marks everything below an array of tables with double brackets, so x in
        // [peers.opts] under [[peers]] is found only at the second try, as [[peers.opts]].
        auto leaf = byName.constFind(name);
        // A table below an element of an array of tables.
        if (leaf == byName.constEnd() && entry.section.startsWith(u'[') && !entry.section.startsWith(QLatin1String("[[")))
            leaf = byName.constFind(u'[' + entry.section + u']' + u'\x1f' + entry.key);
        if (leaf == byName.constEnd()) {
            disagreements << QStringLiteral("%1 %2: tomllib has no such key").arg(entry.section, entry.key);
            continue;
        }
        const bool scalar = leaf->kind == QLatin1String("str") || leaf->kind == QLatin1String("bool")
                            || leaf->kind == QLatin1String("int");
        if (scalar && seen.value(name) == 1 && leaf->text != entry.value)
            disagreements << QStringLiteral("%1 %2: ours \"%3\", tomllib \"%4\"")
                                 .arg(entry.section, entry.key, entry.value, leaf->text);
    }
    for (const TomlLeaf &leaf : leaves) {
        const bool scalar =
            leaf.kind == QLatin1String("str") || leaf.kind == QLatin1String("bool") || leaf.kind == QLatin1String("int");
        const QString name = leaf.section + u'\x1f' + leaf.key;
        const QString inner = tableName(leaf.section);
        bool insideInline = false;
        // The added dot keeps a table a.bc from passing as part of a.b, while a.b.d does.
        for (const QString &table : inlineTables)
            insideInline = insideInline || inner == table || inner.startsWith(table + u'.');
        if (scalar && !insideInline && seen.value(name) == 1 && !ours.contains(name))
            disagreements << QStringLiteral("%1 %2: missed (tomllib \"%3\")").arg(leaf.section, leaf.key, leaf.text);
    }
    return disagreements;
}

} // namespace corvel
