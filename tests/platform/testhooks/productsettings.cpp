/*
 * Expands the test-hook macro for six settings under this source's own compile flags, returning
 * the results in fixed order.
 */
#include "productsettings.h"

#include "platform/testhooks/testhooks.h"

QStringList productTestSettings()
{
    return { KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE"), KY_TEST_HOOK_SETTING("KY_MACHINE_SETTINGS_DIR"),
             KY_TEST_HOOK_SETTING("KY_SERVICE_PING_TICKS"), KY_TEST_HOOK_SETTING("KY_FIREWALL_NETNS"),
             KY_TEST_HOOK_SETTING("KY_RESOLVER_STATE_DIR"), KY_TEST_HOOK_SETTING("KY_RESOLVER_TEST_FILE") };
}
