# cmake -DBINARY=<program> -P CheckNoTestHooks.cmake
# Fails when the file names an environment setting of the KY_ family: the
# product's service and the programs it ships read none (their test-only
# settings exist in the test build alone). Names are looked for as 8-bit and
# as UTF-16 text, the form Qt's string literals take.
#
# The one KY_ name the product itself uses: the OpenVPN wrapper hands its DNS
# hook the service's interface-DNS folder through OpenVPN's environment.
set(allowed KY_INTERFACE_DNS_DIR)

set(found)
foreach(encoding UTF-8 UTF-16LE)
    file(STRINGS "${BINARY}" names ENCODING ${encoding} REGEX "KY_[A-Z0-9_]+")
    foreach(text IN LISTS names)
        string(REGEX MATCHALL "KY_[A-Z0-9_]+" matches "${text}")
        list(APPEND found ${matches})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES found)
list(REMOVE_ITEM found ${allowed})
if(found)
    message(FATAL_ERROR "${BINARY} reads test-only settings: ${found}")
endif()
