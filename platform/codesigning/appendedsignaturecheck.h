#pragma once

#include <QStringList>

#include "platform/codesigning/codesignaturecheck.h"

namespace corvel::platform {

// The check of a signature block appended to the file (appendedsignatureblock.h),
// with OpenSSL: the CMS signature over the bytes before the block, its signer's
// chain up to the trust anchors with every certificate checked against its
// authority's revocation list, the signer's code-signing usage, and the
// time-stamp token over the signer's signature value with its own chain.
class AppendedSignatureCheck : public CodeSignatureCheck
{
public:
    // PEM files holding the trust anchors and the revocation lists of every
    // authority in a chain; a certificate without its list is not trusted.
    explicit AppendedSignatureCheck(const QStringList &trustFiles);
    // The build's trust file.
    AppendedSignatureCheck();

    CodeSignatureReport check(const QString &path, int descriptor) const override;

private:
    QStringList m_trustFiles;
};

} // namespace corvel::platform
