#pragma once

#include <QString>

#include "platform/codesigning/codesignaturereport.h"

namespace corvel::platform {

// The code-signature check of a file the caller holds open: it reads through
// that descriptor, so what it judges is the file that was opened, whatever
// the path names meanwhile. Safe to call from any thread.
class CodeSignatureCheck
{
public:
    virtual ~CodeSignatureCheck() = default;
    virtual CodeSignatureReport check(const QString &path, int descriptor) const = 0;
};

} // namespace corvel::platform
