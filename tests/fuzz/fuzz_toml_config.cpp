// The config.toml reader of the messenger proxy's read-back, held to
// Python's tomllib: on every document tomllib reads, each entry is a key
// tomllib knows, and every string, boolean and integer has the same value.
#include <cstdio>
#include <cstdlib>

#include "fuzzsupport.h"
#include "tests/support/toml/tomloracle.h"

using namespace corvel;

namespace {

TomlOracle *startedOracle()
{
    static TomlOracle oracle;
    static const bool started = [] {
        QString error;
        if (oracle.start(&error))
            return true;
        // Without the oracle the reader still runs, but CI must have it.
        std::fprintf(stderr, "toml_config: %s\n", qPrintable(error));
        if (qEnvironmentVariableIsSet("CI"))
            std::abort();
        return false;
    }();
    return started ? &oracle : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray document = kyfuzz::bytes(data, size);
    const QList<TomlEntry> entries = readTomlEntries(document);
    TomlOracle *oracle = startedOracle();
    if (!oracle)
        return 0;
    const std::optional<QList<TomlLeaf>> leaves = oracle->read(document);
    if (oracle->failed())
        std::abort();
    if (!leaves)
        return 0;
    const QStringList disagreements = tomlDisagreements(entries, *leaves);
    if (!disagreements.isEmpty()) {
        std::fprintf(stderr, "toml_config: %s\n", qPrintable(disagreements.join(QLatin1Char('\n'))));
        std::abort();
    }
    return 0;
}
