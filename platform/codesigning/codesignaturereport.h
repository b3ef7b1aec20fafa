#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "platform/faults/result.h"

namespace corvel::platform {

// What the code-signature check tells about one file: whether the signature
// is intact over the signed bytes and its signer trusted for code signing
// (else the step that refused it and why), the first signer and the
// counter-signers (time-stamps) of that signer. The caller decides which of
// it it requires.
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

    // A file is untrusted until a check says otherwise.
    Status trust = Failure::refused("signature block", "the file carries no readable signature block");
    std::optional<Signer> firstSigner;
    QList<Signer> counterSigners;
};

} // namespace corvel::platform
