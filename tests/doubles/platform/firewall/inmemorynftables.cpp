/*
 * Applies nftables JSON batches to a ruleset held in memory. A batch works on a copy of the object
 * list, which is stored back only once every command went through, so a refusal halfway leaves
 * both the rules and the file as they were. Scheduled refusals are asked for before the batch is
 * parsed. New objects go to the end of the list, and that is the order the evaluator later walks
 * the rules in.
 */
#include "tests/doubles/platform/firewall/inmemorynftables.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace corvel {

namespace {

constexpr char kCall[] = "nft_run_cmd_from_buffer";

// A chain has both a name of its own and a table, so only the absence of "table" marks a table
// object. Chain "out" of table "t" therefore compares by "t", not by "out".
bool sameTable(const QJsonObject &object, const QJsonObject &table)
{
    const bool isTable = object.contains("name") && !object.contains("table");
    return object.value("family") == table.value("family")
        && (isTable ? object.value("name") : object.value("table")) == table.value("name");
}

// Whether the objects hold the table (an object of kind "table").
bool holdsTable(const QJsonArray &objects, const QJsonObject &table)
{
    return std::any_of(objects.begin(), objects.end(), [&](const QJsonValue &item) {
        return item.toObject().contains("table") && sameTable(item.toObject().value("table").toObject(), table);
    });
}

// The table an object belongs to, named as a table object names itself.
QJsonObject tableOf(const QJsonObject &object)
{
    return { { "family", object.value("family") }, { "name", object.value("table") } };
}

} // namespace

InMemoryNftables::InMemoryNftables(const QString &rulesetFile) : m_file(rulesetFile)
{
    if (m_file.isEmpty())
        return;
    if (const std::optional<NftablesRuleset> kept = readRulesetFile(m_file))
        m_ruleset = *kept;
    // Written back at once, so the file exists before the first batch.
    writeRulesetFile(m_file, m_ruleset);
}

void InMemoryNftables::refuseRun()
{
    m_refusals.failNext(kCall, ENOMEM);
}

void InMemoryNftables::refuseEveryRun()
{
    m_refusals.failAlways(kCall, ENOMEM);
}

void InMemoryNftables::clearRefusals()
{
    m_refusals.clear();
}

platform::Status InMemoryNftables::run(const QByteArray &json)
{
    // Counted before the refusal, so runCount() includes refused batches.
    ++m_runs;
    if (m_refusals.next(kCall) != 0)
        return platform::Failure::refused(kCall, "Error: Could not process rule: Cannot allocate memory");
    QJsonArray objects = m_ruleset.objects;
    const QJsonArray commands = QJsonDocument::fromJson(json).object().value("nftables").toArray();
    // JSON that does not parse ends here too, as an empty array.
    if (commands.isEmpty())
        return platform::Failure::refused(kCall, "Error: syntax error, no commands");
    bool changed = false;
    for (const QJsonValue &value : commands) {
        const QJsonObject command = value.toObject();
        const QString verb = command.keys().value(0);
        const QJsonObject what = command.value(verb).toObject();
        const QString kind = what.keys().value(0);
        const QJsonObject object = what.value(kind).toObject();
        const QJsonObject table = kind == "table" ? object : tableOf(object);
        if (verb == "list" && kind == "table") {
            // Checked against the working copy, so a table added earlier in the same batch counts.
            if (!holdsTable(objects, table))
                return platform::Failure::refused(kCall, "Error: No such file or directory; did you mean table?");
            continue;
        }
        if (verb == "add" && kind == "table") {
            if (!holdsTable(objects, table))
                objects.append(QJsonObject { { "table", object } });
        } else if (verb == "delete" && kind == "table") {
            if (!holdsTable(objects, table))
                return platform::Failure::refused(kCall, "Error: Could not process rule: No such file or directory");
            // Takes the table's sets, chains and rules along with the table itself. A batch of
            // add, delete, add thus leaves one empty table, whether or not it existed before.
            objects = [&] {
                QJsonArray kept;
                for (const QJsonValue &item : std::as_const(objects)) {
                    const QJsonObject listed = item.toObject();
                    if (!sameTable(listed.value(listed.keys().value(0)).toObject(), table))
                        kept.append(item);
                }
                return kept;
            }();
        } else if (verb == "add" && (kind == "set" || kind == "chain" || kind == "rule")) {
            if (!holdsTable(objects, table))
                return platform::Failure::refused(kCall, "Error: Could not process rule: No such file or directory");
            objects.append(QJsonObject { { kind, object } });
        } else {
            return platform::Failure::refused(kCall, "Error: syntax error, unexpected " + verb.toStdString());
        }
        // A listing skips this, so a batch that only lists does not rewrite the file.
        changed = true;
    }
    m_ruleset.objects = objects;
    if (changed && !m_file.isEmpty())
        writeRulesetFile(m_file, m_ruleset);
    return {};
}

} // namespace corvel
