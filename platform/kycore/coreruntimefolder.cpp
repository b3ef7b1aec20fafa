#include "platform/kycore/coreruntimefolder.h"

#include "platform/testhooks/testhooks.h"

namespace corvel {

namespace {
const QString kInstalledRuntimeFolder = QStringLiteral("/run/kestrelyard");
const QString kEngine = QStringLiteral("/usr/bin/v2ray");
} // namespace

QString coreRuntimeFolder()
{
    const QString test = KY_TEST_HOOK_SETTING("KY_CORE_RUNTIME_DIR");
    if (!test.isEmpty())
        return test;
    // The service manager may list several folders; the first is the service's.
    const QString managed = qEnvironmentVariable("RUNTIME_DIRECTORY").section(u':', 0, 0);
    if (managed.startsWith(u'/'))
        return managed;
    return kInstalledRuntimeFolder;
}

QString coreEngineProgram()
{
    return kEngine;
}

} // namespace corvel
