/*
 * Turns an engine status into a sentence for messages, one fixed text for each status it knows.
 */
#include "platform/firewall/filterengine.h"

namespace corvel {

QString engineStatusText(EngineStatus status)
{
    // The switch has no default, so a compiler that checks enum switches can point out a status
    // added without a text.
    switch (status) {
    case EngineStatus::Ok: return QStringLiteral("The operation completed successfully.");
    case EngineStatus::InjectedFailure: return QStringLiteral("The filter engine refused the call.");
    case EngineStatus::InvalidSession: return QStringLiteral("The session is not open.");
    case EngineStatus::TransactionInProgress: return QStringLiteral("A transaction is already in progress.");
    case EngineStatus::NoTransactionInProgress: return QStringLiteral("No transaction is in progress.");
    case EngineStatus::SublayerNotFound: return QStringLiteral("The sublayer does not exist.");
    case EngineStatus::SublayerAlreadyExists: return QStringLiteral("The sublayer already exists.");
    case EngineStatus::FilterNotFound: return QStringLiteral("The filter does not exist.");
    case EngineStatus::InvalidFilter: return QStringLiteral("The filter is not valid for its layer.");
    case EngineStatus::FileNotFound: return QStringLiteral("The file does not exist.");
    case EngineStatus::StateNotWritten: return QStringLiteral("The engine's state could not be saved.");
    }
    // Reached by a value that matches no case; its number goes into the text, so 1234 gives
    // "Unknown filter engine error 1234".
    return QStringLiteral("Unknown filter engine error %1").arg(quint32(status));
}

} // namespace corvel
