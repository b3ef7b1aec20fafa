# cmake -DBINARY=<program> -P CheckNoTestHooks.cmake
# Fails when the program names a test-only environment setting: the product
# build must not read them.
file(STRINGS "${BINARY}" found REGEX "KY_(FILTER_TABLE_FILE|MACHINE_SETTINGS_DIR|SERVICE_PING_TICKS|OWNED_TAP_TEST|FIREWALL_NETNS|RESOLVER_STATE_DIR|RESOLVER_TEST_FILE)")
if(found)
    message(FATAL_ERROR "${BINARY} reads test-only settings: ${found}")
endif()
