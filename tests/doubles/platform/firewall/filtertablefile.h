#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

#include "platform/firewall/filterengine.h"
#include "tests/doubles/platform/firewall/filterevaluator.h"

namespace corvel {

// The filters an engine holds, with the weights of their sublayers, as one
// JSON file: what a test reads to run the decision evaluator on the table of
// an engine in another process.
struct FilterTable
{
    QList<InstalledFilter> filters;
    QHash<QUuid, quint16> sublayerWeights;

    Decision decide(const Packet &packet) const { return decidePacket(filters, sublayerWeights, packet); }
};

// Written whole and renamed into place; false when it cannot be.
bool writeFilterTable(const QString &path, const FilterTable &table);
// Nothing when the file is missing or is not a table.
std::optional<FilterTable> readFilterTable(const QString &path);

} // namespace corvel
