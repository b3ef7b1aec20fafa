/*
 * Reads six settings from the environment when hooks are compiled in, and otherwise answers blanks
 * without looking.
 */
#include "hooksettings.h"

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

QStringList KY_SETTINGS_READER()
{
#if KY_TEST_HOOKS
    using corvel::testHookSetting;
    return { testHookSetting("KY_FILTER_TABLE_FILE"), testHookSetting("KY_MACHINE_SETTINGS_DIR"),
             testHookSetting("KY_SERVICE_PING_TICKS"), testHookSetting("KY_FIREWALL_NETNS"),
             testHookSetting("KY_RESOLVER_STATE_DIR"), testHookSetting("KY_RESOLVER_TEST_FILE") };
#else
    // Keep this count equal to the list above, so positions match in both builds.
    return QStringList(6, QString());
#endif
}
