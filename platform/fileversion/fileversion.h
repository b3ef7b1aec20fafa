#pragma once

#include <QString>

namespace corvel::platform {

// The file version of the running executable, "a.b.c.d", as its version
// resource records it; empty when it has none or it cannot be read. Linux
// executables carry no such resource: this answers what was configured, and
// nothing until then.
QString applicationFileVersion();

// Sets what applicationFileVersion answers from now on; an empty text means
// no version resource.
void setConfiguredFileVersion(const QString &version);

} // namespace corvel::platform
