#pragma once

#include <QtGlobal>

// Benchmarks also run in the normal suite, where a small machine must finish
// them quickly; scripts/bench.sh sets KY_BENCH_FULL for the largest inputs.
inline bool kyFullBenchmark()
{
    return qEnvironmentVariableIsSet("KY_BENCH_FULL");
}
