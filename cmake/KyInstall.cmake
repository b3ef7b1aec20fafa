# cmake --install <build> puts the product into its program folder,
# CMAKE_INSTALL_PREFIX ("/opt/KestrelYard"): the programs side by side, as the
# service finds the tools it starts beside itself and admits only the client
# beside it. The systemd unit goes into the program folder too
# ("KestrelYard-service -i" registers it with systemd); the desktop entry and
# its icon go where desktops and the icon theme read them.

set(KY_UPDATE_TRUST_ANCHORS "" CACHE FILEPATH
    "PEM file with the trust anchors (and their revocation lists) of update installers; none: self-update refuses")

# The owned adapter tool's digest is pinned in the service: it is installed
# byte for byte as built (no strip, no rewritten run path).
set_target_properties(ky_owned_tap_tool PROPERTIES SKIP_BUILD_RPATH ON BUILD_WITH_INSTALL_RPATH ON)

# The programs find libKYCore.so and each other beside themselves.
foreach(program KestrelYard KestrelYard-service tun2socks ky_openvpn_wrapper ky_checkout_probe ky_session_launcher)
    set_property(TARGET ${program} PROPERTY INSTALL_RPATH "$ORIGIN")
endforeach()

set(ky_installed_programs KestrelYard KestrelYard-service ky_owned_tap_tool tun2socks ky_openvpn_wrapper
                          ky_checkout_probe ky_session_launcher)
set(ky_installed_libraries KYCore)
if(TARGET ky-checkout-webengine)
    list(APPEND ky_installed_libraries ky-checkout-webengine)
endif()
# What the product ships holds none of the tests' stand-ins, checked after
# each links (ky_check_no_standins).
foreach(target IN LISTS ky_installed_programs ky_installed_libraries)
    get_target_property(ky_checked ${target} KY_CHECKED_FOR_STANDINS)
    if(NOT ky_checked)
        message(FATAL_ERROR "${target} is installed but not checked for stand-ins: call ky_check_no_standins(${target})")
    endif()
endforeach()
install(TARGETS ${ky_installed_programs} RUNTIME DESTINATION . COMPONENT product)
install(TARGETS ${ky_installed_libraries} LIBRARY DESTINATION . COMPONENT product)
install(FILES ${KY_PROGRAM_DIR}/ky-routing-rules.json DESTINATION . COMPONENT product)

if(KY_UPDATE_TRUST_ANCHORS)
    if(NOT EXISTS ${KY_UPDATE_TRUST_ANCHORS})
        message(FATAL_ERROR "KY_UPDATE_TRUST_ANCHORS names no file: ${KY_UPDATE_TRUST_ANCHORS}")
    endif()
    file(STRINGS ${KY_UPDATE_TRUST_ANCHORS} ky_private_key REGEX "PRIVATE KEY")
    if(ky_private_key)
        message(FATAL_ERROR "KY_UPDATE_TRUST_ANCHORS holds a private key: ${KY_UPDATE_TRUST_ANCHORS}")
    endif()
    install(FILES ${KY_UPDATE_TRUST_ANCHORS} DESTINATION . RENAME update-signing-trust.pem COMPONENT product)
else()
    message(STATUS "No update trust anchors (KY_UPDATE_TRUST_ANCHORS): the installed product refuses self-updates")
endif()

# The unit quotes the program's path; systemd refuses quotes, backslashes and
# control characters in it, and reads "%" as a specifier.
set(ky_service_program ${CMAKE_INSTALL_PREFIX}/KestrelYard-service)
if(ky_service_program MATCHES "[\"'\\\\\t\r\n]")
    message(FATAL_ERROR "systemd runs no program from a path with quotes, backslashes or control characters: "
                        "${ky_service_program} (CMAKE_INSTALL_PREFIX)")
endif()
string(REPLACE "%" "%%" SERVICE_EXECUTABLE "${ky_service_program}")
set(SERVICE_DESCRIPTION "Kestrel Yard connection service")
configure_file(${PROJECT_SOURCE_DIR}/platform/service/kestrelyard-service.service.in
               ${PROJECT_BINARY_DIR}/install/KestrelYard-service.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/KestrelYard-service.service DESTINATION share COMPONENT product)

# The entry's file name is the desktop file name the client gives its windows
# (client_identity::desktopFileName), so the desktop shows its name and icon
# for them.
set(CLIENT_EXECUTABLE ${CMAKE_INSTALL_PREFIX}/KestrelYard)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/kestrelyard.desktop.in
               ${PROJECT_BINARY_DIR}/install/kestrelyard.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/kestrelyard.desktop
        DESTINATION ${KY_DESKTOP_DATA_DIR}/applications COMPONENT product)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/kestrelyard.svg
        DESTINATION ${KY_DESKTOP_DATA_DIR}/icons/hicolor/scalable/apps COMPONENT product)
