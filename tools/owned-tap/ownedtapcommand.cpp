/*
 * Runs one operation from the command line and turns its outcome into one line of text and an exit
 * code. The arguments are parsed first; a changing operation then has to pass the caller check and
 * take the machine-wide lock before it touches the link, while a query goes straight to the
 * report. A change keeps the lock until its report is printed, so the report describes the state
 * before another run can change it. Stage errors raised at any depth end in the handler of
 * runOwnedTap.
 */
#include "tools/owned-tap/ownedtapcommand.h"

#include "platform/machine/machinewidelock.h"
#include "tools/owned-tap/callercheck.h"
#include "tools/owned-tap/stageerror.h"

#include <cstring>
#include <exception>

namespace corvel::ownedtap {

namespace {

struct OperationWord
{
    const char *word;
    OwnedTapOperation operation;
};

constexpr OperationWord operationWords[] = {
    {"query", OwnedTapOperation::Query},
    {"ensure", OwnedTapOperation::Ensure},
    {"remove-owned", OwnedTapOperation::RemoveOwned},
    {"remove-owned-lease", OwnedTapOperation::RemoveOwnedLease},
};

// Three outcomes are told apart: a failed call raises "lock-security" when it was the folder call
// and "owner-lock" otherwise, a call that worked but did not get the lock raises "owner-busy", and
// only true lets the run go on.
void acquire(platform::MachineWideLock &lock)
{
    const platform::Result<bool> taken = lock.acquire(ownedTapLockWait);
    if (!taken) {
        const bool folder = taken.failure().call() == platform::MachineWideLock::kFolderCall;
        raiseStage(folder ? "lock-security" : "owner-lock", taken.failure());
    }
    if (!*taken)
        raiseStage("owner-busy");
}

// The one argument means a GUID for RemoveOwned and a lease for RemoveOwnedLease, so it goes to a
// different parameter in each case and the other one stays empty.
void runChange(const OwnedTapCommand &command, OwnedAdapterOperations &operations)
{
    switch (command.operation) {
    case OwnedTapOperation::Ensure: operations.ensureOwnedAdapter(); break;
    case OwnedTapOperation::RemoveOwned: operations.removeOwnedAdapter(command.argument, std::nullopt); break;
    case OwnedTapOperation::RemoveOwnedLease: operations.removeOwnedAdapter(std::nullopt, command.argument); break;
    case OwnedTapOperation::Query: break;
    }
}

void printReport(std::FILE *out, const OwnerReport &report)
{
    // The values hold only letters, digits, dashes and braces: nothing to escape.
    std::fprintf(out,
                 "{\"schema\":\"%s\",\"hasOwner\":%s,\"ready\":%s,\"leaseId\":\"%s\",\"guid\":\"%s\",\"link\":\"%s\"}\n",
                 ownedTapSchema, report.hasOwner ? "true" : "false", report.ready ? "true" : "false",
                 narrow(report.leaseId).c_str(), narrow(report.guid).c_str(), report.link.c_str());
    std::fflush(out);
}

// The stage word, and the failed call with its errno and the system's words
// for it where the kernel refused one.
int reportFailure(std::FILE *err, const char *what, const std::optional<platform::Failure> &cause = std::nullopt)
{
    if (cause)
        std::fprintf(err, "KY owned adapter: %s (%s)\n", what, cause->text().c_str());
    else
        std::fprintf(err, "KY owned adapter: %s\n", what);
    std::fflush(err);
    return 2;
}

} // namespace

OwnedTapCommand parseOwnedTapCommand(int argc, const char *const *argv)
{
    if (argc != 2 && argc != 3)
        raiseStage("single-operation-required");
    OwnedTapCommand command;
    bool known = false;
    for (const auto &word : operationWords) {
        if (std::strcmp(argv[1], word.word) == 0) {
            command.operation = word.operation;
            known = true;
        }
    }
    if (!known)
        raiseStage("unknown-operation");
    // "remove-owned" may stand alone and then leaves the argument empty; "remove-owned-lease" may
    // not, as without its lease it would ask for the same removal as a bare "remove-owned".
    if (argc == 2) {
        if (command.operation == OwnedTapOperation::RemoveOwnedLease)
            raiseStage("unexpected-operation-argument");
        return command;
    }
    const WideText argument = widen(argv[2]);
    // Query and Ensure match neither form, so "query x" is refused whatever x is.
    const bool accepted = (command.operation == OwnedTapOperation::RemoveOwned && isBracedGuid(argument))
                          || (command.operation == OwnedTapOperation::RemoveOwnedLease && isLowerHex32(argument));
    if (!accepted)
        raiseStage("unexpected-operation-argument");
    command.argument = argument;
    return command;
}

int runOwnedTap(int argc, const char *const *argv, const OwnedTapMachine &machine, std::FILE *out, std::FILE *err)
{
    // The one handler: every failure of the run ends here, by its stage word
    // or the run-time library's own text.
    try {
        const OwnedTapCommand command = parseOwnedTapCommand(argc, argv);
        OwnedAdapterOperations operations(machine);
        platform::MachineWideLock lock(machine.lockFolder, ownedTapLockName);
        if (command.operation != OwnedTapOperation::Query) {
            // The check comes before the lock, so a refused caller cannot keep another run
            // waiting.
            requireInstalledAdminCaller(machine);
            acquire(lock);
            if (machine.lockTaken)
                machine.lockTaken();
            runChange(command, operations);
        }
        const OwnerReport report = operations.finalReport(command.operation, command.argument);
        printReport(out, report);
        lock.release();
        return 0;
    } catch (const StageError &error) {
        // StageError is itself a std::exception, so its handler has to come first; the general one
        // would drop the system call behind the failure.
        return reportFailure(err, error.what(), error.cause());
    } catch (const std::exception &error) {
        return reportFailure(err, error.what());
    }
}

} // namespace corvel::ownedtap
