# Shared build helpers. The code is built as small static libraries, one per
# folder or a few where a folder's parts are linked apart; tests link only
# the libraries they exercise, and the tests' stand-ins (tests/doubles).

include(${CMAKE_CURRENT_LIST_DIR}/KyTestBuildPaths.cmake)

# Adds every direct subdirectory of the current source dir that has a
# CMakeLists.txt, in name order, so new folders need no edit of their parent.
function(ky_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# ky_add_library(<name> [QT_FREE] SOURCES ... [LIBS ...])
# Includes are written from the project root: #include "common/core/errorcode.h".
# QT_FREE libraries (the owned TAP tool's and its test doubles) get no Qt headers,
# not even the shared precompiled ones.
function(ky_add_library name)
    cmake_parse_arguments(ARG "QT_FREE" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    # libKYCore.so links some of these archives; a Qt-free one gets no -fPIC
    # from Qt's targets, and its thread-local data then cannot go into it.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(NOT ARG_QT_FREE)
        ky_use_library_pch(${name})
    endif()
    # repc's generated sources include their own moc output, which automoc
    # cannot follow through a unity file.
    if(NOT ARG_SOURCES MATCHES "\\.rep(;|$)")
        ky_use_unity_build(${name})
    endif()
endfunction()

# <QtTest> includes all of Qt Core; in every test source it doubled the
# test's compile and moc time, which dominates a cold build.
function(ky_refuse_module_header_includes)
    foreach(source IN LISTS ARGN)
        get_filename_component(path ${source} ABSOLUTE)
        if(path MATCHES "\\.(cpp|h)$" AND EXISTS ${path})
            file(STRINGS ${path} module_includes REGEX "^#include <QtTest>")
            if(module_includes)
                message(FATAL_ERROR "${path}: include <QTest> and the Qt classes the test uses, not <QtTest>")
            endif()
        endif()
    endforeach()
endfunction()

# A meta-type declared after the test class that fetches it builds without
# optimization only: an optimizing compiler instantiates the type's id where
# the class ends, before a declaration below it. The Debug build CI runs
# cannot see that, so the order is checked here.
function(ky_refuse_late_metatype_declarations)
    foreach(source IN LISTS ARGN)
        get_filename_component(path ${source} ABSOLUTE)
        if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
            continue()
        endif()
        file(READ ${path} content)
        string(REGEX MATCH "\nQTEST_[A-Z_]*MAIN\\(([A-Za-z0-9_]+)\\)" main "${content}")
        if(NOT main)
            continue()
        endif()
        set(test_class ${CMAKE_MATCH_1})
        # The definition, not a declaration ahead of it.
        string(REGEX MATCH "\nclass ${test_class}[^;{]*{" definition "${content}")
        if(NOT definition)
            continue()
        endif()
        string(FIND "${content}" "${definition}" class_at)
        string(FIND "${content}" "\nQ_DECLARE_METATYPE(" metatype_at REVERSE)
        if(metatype_at GREATER class_at)
            message(FATAL_ERROR "${path}: declare meta-types before the test class ${test_class}, not after it")
        endif()
    endforeach()
endfunction()

# ky_add_test(<name> LABEL <subsystem folder> SOURCES ... [LIBS ...] [ENV ...])
# One Qt Test executable registered with CTest under the label of its folder.
# ENTRIES "<suffix>=<test function>"...: instead of one CTest entry, one per
# function (named <name>_<suffix>), so that a long test's parts run beside
# each other.
function(ky_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;LAUNCHER;ENTRIES" ${ARGN})
    ky_refuse_module_header_includes(${ARG_SOURCES})
    ky_refuse_late_metatype_declarations(${ARG_SOURCES})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    ky_use_test_pch(${name})
    ky_moc_test_sources_alone(${name} ${ARG_SOURCES})
    set(entries "")
    if(ARG_ENTRIES)
        foreach(entry ${ARG_ENTRIES})
            string(REPLACE "=" ";" parts "${entry}")
            list(GET parts 0 suffix)
            list(GET parts 1 function)
            add_test(NAME ${name}_${suffix} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}> ${function})
            list(APPEND entries ${name}_${suffix})
        endforeach()
    elseif(ARG_LAUNCHER)
        add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
        set(entries ${name})
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(entries ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${entries} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=900000;KY_SOURCE_DIR=${PROJECT_SOURCE_DIR};KY_BUILD_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}")
endfunction()

# ky_check_no_test_hooks(<target>): in the product build, the program (or
# library) is checked after it links to name no KY_ setting
# (cmake/CheckNoTestHooks.cmake). Call it in the folder that makes the target.
function(ky_check_no_test_hooks target)
    if(NOT KY_ACCEPTANCE_HOOKS)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DOBJCOPY=${CMAKE_OBJCOPY}
                    -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoTestHooks.cmake
            VERBATIM)
    endif()
endfunction()

# ky_check_no_standins(<target>): in the product build, the program (or
# library) is checked after it links to hold no class of the tests' doubles
# (cmake/CheckNoStandins.cmake). Every installed target asks for it
# (cmake/KyInstall.cmake refuses one that does not). Call it in the folder
# that makes the target.
function(ky_check_no_standins target)
    set_property(TARGET ${target} PROPERTY KY_CHECKED_FOR_STANDINS ON)
    if(NOT KY_ACCEPTANCE_HOOKS)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}>
                    -DDOUBLES_DIR=${PROJECT_SOURCE_DIR}/tests/doubles
                    -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoStandins.cmake
            VERBATIM)
    endif()
endfunction()

# ky_test_runs_service(<target>): the test copies the real service, the proxy
# core library beside it and the client driver into a test installation
# folder (tests/service/host/serviceinstallation.h) and runs it from there;
# a fault test may copy the scripted stand-in of the core library instead.
function(ky_test_runs_service name)
    ky_test_build_paths(${name} KY_SERVICE_BINARY $<TARGET_FILE:KestrelYard-service>
                                KY_CLIENT_DRIVER $<TARGET_FILE:ky_service_clientdriver>
                                KY_CORE_LIBRARY $<TARGET_FILE:KYCore>
                                KY_CORE_STANDIN_LIBRARY $<TARGET_FILE:KYCoreStandin>)
    add_dependencies(${name} KestrelYard-service ky_service_clientdriver KYCore KYCoreStandin)
endfunction()

# A test program of the server lab (tests/client/servers/support): it runs in
# a mount and network namespace of its own, which go with it.
function(ky_add_lab_test name)
    ky_add_test(${name} ${ARGN}
        LAUNCHER sh ${PROJECT_SOURCE_DIR}/tests/client/servers/support/lab/enter.sh)
endfunction()
