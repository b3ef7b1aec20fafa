# cmake -DBINARY=<program> [-DOBJCOPY=<objcopy>] -P CheckNoTestHooks.cmake
# Fails when the file names an environment setting of the KY_ family: the
# product's service and the programs it ships read none (their test-only
# settings exist in the test build alone). Names are looked for as 8-bit and
# as UTF-16 text, the form Qt's string literals take, in what the program
# loads: given objcopy, in a copy without its debug information, whose bytes
# spell such a name by chance now and then.
#
# The one KY_ name the product itself uses: the OpenVPN wrapper hands its DNS
# hook the service's interface-DNS folder through OpenVPN's environment.
set(allowed KY_INTERFACE_DNS_DIR)

set(scanned "${BINARY}")
if(OBJCOPY)
    # Beside the build's files of the target (the working folder), not in the program folder.
    get_filename_component(name "${BINARY}" NAME)
    set(scanned "${CMAKE_CURRENT_BINARY_DIR}/${name}.no-test-hooks-check")
    execute_process(COMMAND ${OBJCOPY} --strip-debug "${BINARY}" "${scanned}" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
        message(FATAL_ERROR "${OBJCOPY} could not copy ${BINARY} without its debug information")
    endif()
endif()

set(found)
foreach(encoding UTF-8 UTF-16LE)
    file(STRINGS "${scanned}" names ENCODING ${encoding} REGEX "KY_[A-Z0-9_]+")
    foreach(text IN LISTS names)
        string(REGEX MATCHALL "KY_[A-Z0-9_]+" matches "${text}")
        list(APPEND found ${matches})
    endforeach()
endforeach()
if(OBJCOPY)
    file(REMOVE "${scanned}")
endif()
list(REMOVE_DUPLICATES found)
list(REMOVE_ITEM found ${allowed})
if(found)
    message(FATAL_ERROR "${BINARY} reads test-only settings: ${found}")
endif()
