#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "platform/faults/hresult.h"

namespace corvel::platform {

// Trust verdicts of a code-signature check, with the system's numbers.
namespace signature_trust {
constexpr HResult NoSignature = HResult(0x800B0100);
constexpr HResult BadDigest = HResult(0x80096010);
constexpr HResult UntrustedChain = HResult(0x800B010A);
constexpr HResult WrongUsage = HResult(0x800B0110);
} // namespace signature_trust

// What the system's code-signature check tells about one file: the trust
// verdict, the first signer and the counter-signers (time-stamps) of that
// signer. The caller decides which of it it requires.
struct CodeSignatureReport
{
    struct Signer
    {
        bool hasError = true;
        // Certificates from the signer up to its trust anchor; 0 when none
        // could be built.
        int chainLength = 0;
        QString commonName;
    };

    // hresult::Ok when the signature is intact and its signer trusted.
    HResult trustResult = signature_trust::NoSignature;
    std::optional<Signer> firstSigner;
    QList<Signer> counterSigners;
};

} // namespace corvel::platform
