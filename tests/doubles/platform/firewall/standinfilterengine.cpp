/*
 * Supplies the filter engine kept in memory, giving it the sublayer file when built and the table
 * file before returning it.
 */
#include "platform/firewall/standinfilterengine.h"

#include "tests/doubles/platform/firewall/inmemoryfilterengine.h"

namespace corvel {

std::shared_ptr<FilterEngine> standinFilterEngine(const QString &sublayerStateFile, const QString &tableFile)
{
    const auto engine = std::make_shared<InMemoryFilterEngine>(sublayerStateFile);
    engine->setTableFile(tableFile);
    return engine;
}

} // namespace corvel
