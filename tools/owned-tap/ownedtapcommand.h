#pragma once

#include "tools/owned-tap/ownedadapteroperations.h"

#include <cstdio>

namespace corvel::ownedtap {

inline constexpr char ownedTapSchema[] = "ky.windows.owned-tap.v1";
inline constexpr char ownedTapLockName[] = "KestrelYardOwnedTapV1";
inline constexpr std::chrono::milliseconds ownedTapLockWait{1000};

// One operation word and its argument, as the command line gave them.
struct OwnedTapCommand
{
    OwnedTapOperation operation = OwnedTapOperation::Query;
    std::optional<WideText> argument;
};

// Raises "single-operation-required", "unknown-operation" or
// "unexpected-operation-argument".
OwnedTapCommand parseOwnedTapCommand(int argc, const char *const *argv);

// One run of the tool: checks, the lock, the operation and the report. Prints
// the JSON line on out and answers 0, or the one error line on err and 2.
int runOwnedTap(int argc, const char *const *argv, const OwnedTapMachine &machine, std::FILE *out, std::FILE *err);

} // namespace corvel::ownedtap
