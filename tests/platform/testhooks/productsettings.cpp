#include "productsettings.h"

#include "platform/testhooks/testhooks.h"

QStringList productTestSettings()
{
    return { KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE"), KY_TEST_HOOK_SETTING("KY_MACHINE_SETTINGS_DIR"),
             KY_TEST_HOOK_SETTING("KY_SERVICE_PING_TICKS") };
}
