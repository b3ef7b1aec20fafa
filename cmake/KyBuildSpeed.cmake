# Keeps the cold build short on small machines: the faster linker when it is
# installed, smaller debug information, precompiled headers shared by all
# libraries and all tests, and batched library sources for cold builds.

# mold links the test programs several times faster than the default linker.
option(KY_USE_MOLD "Link with mold when it is installed" ON)
find_program(KY_MOLD_PATH mold)
if(KY_USE_MOLD AND KY_MOLD_PATH)
    # Code in its own pages, as the default linker lays it out. Without it
    # this mold can start the read-only-after-relocation range with an empty
    # thread-local section in an unmapped page, and the loader then refuses
    # the program ("cannot apply additional memory protection").
    add_link_options(-fuse-ld=mold -Wl,-z,separate-code)
endif()

# Debug information: "split" keeps full information in .dwo files beside the
# objects, so the linker does not copy it; "lines" keeps only line tables
# (enough for back traces, quickest to build); "full" is the compiler default.
set(KY_DEBUG_INFO "split" CACHE STRING "Debug information in Debug builds: split, lines or full")
set_property(CACHE KY_DEBUG_INFO PROPERTY STRINGS split lines full)
if(KY_DEBUG_INFO STREQUAL "split")
    add_compile_options($<$<CONFIG:Debug>:-gsplit-dwarf>)
elseif(KY_DEBUG_INFO STREQUAL "lines")
    string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

option(KY_PRECOMPILED_HEADERS "Share precompiled Qt headers between targets" ON)

# Unity builds: each library's sources are compiled a batch at a time, so the
# compiled header is loaded, and the Qt templates a library uses are
# instantiated and emitted, once per batch instead of once per file. Loading
# the compiled header alone costs about as much as compiling a small source.
# Meant for cold builds (CI); a developer's build stays per file, so every
# source still proves it includes what it uses, and ccache hits stay per file.
option(KY_UNITY_BUILD "Compile each library's sources in batches (cold builds)" OFF)
set(KY_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# Qt Test defines the test's own folders for QFINDTESTDATA; a macro that
# differs per target would make the shared test header unusable. Tests find
# their files through the KY_SOURCE_DIR that CTest sets instead.
set(KY_TEST_UNDEFINES -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# One target per shared header. A consumer must be compiled with the same
# options and with no other value for a macro the header tests; GCC otherwise
# ignores the compiled header and reads the headers as usual (still correct,
# only slower).
if(KY_PRECOMPILED_HEADERS)
    add_library(ky_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
    set_target_properties(ky_pch PROPERTIES AUTOMOC OFF)
    target_link_libraries(ky_pch PRIVATE Qt6::Core)
    target_compile_options(ky_pch PRIVATE -Wall -Wextra)
    target_precompile_headers(ky_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/common.h)
endif()

function(ky_use_library_pch target)
    if(KY_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ky_pch)
    endif()
endfunction()

function(ky_use_test_pch target)
    target_compile_options(${target} PRIVATE ${KY_TEST_UNDEFINES})
    if(NOT KY_PRECOMPILED_HEADERS)
        return()
    endif()
    if(NOT TARGET ky_test_pch)
        add_library(ky_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
        set_target_properties(ky_test_pch PROPERTIES AUTOMOC OFF)
        target_link_libraries(ky_test_pch PRIVATE Qt6::Core Qt6::Test)
        target_compile_options(ky_test_pch PRIVATE ${KY_TEST_UNDEFINES})
        target_precompile_headers(ky_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/tests.h)
    endif()
    target_precompile_headers(${target} REUSE_FROM ky_test_pch)
    # A test's moc output is included by its own source, so the generated
    # collection file is nearly always empty; loading the compiled header for
    # it would cost more than the whole file.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(ky_use_unity_build target)
    if(KY_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                                   UNITY_BUILD_BATCH_SIZE ${KY_UNITY_BATCH_SIZE})
    endif()
endfunction()

# A test's own classes are declared in its source, which includes its moc
# output; automoc runs moc there with every include folder, so moc reads the
# few hundred Qt and project headers the test includes (1.5-2 CPU-s a test)
# only to learn macros the test's declarations never use. Given the source
# alone, with the compiler's and Qt's system macros, moc writes the same
# output for these sources. Qt Quick Test sources keep automoc: their setup
# objects take engine pointers, whose argument registration moc writes only
# when it has read the engine's header.
if(NOT EXISTS ${PROJECT_BINARY_DIR}/ky_moc_predefs.h)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -dM -E -x c++ /dev/null
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/ky_moc_predefs.h COMMAND_ERROR_IS_FATAL ANY)
endif()

function(ky_moc_test_sources_alone target)
    get_target_property(qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    find_file(KY_QT_SYSTEM_DETECTION qsystemdetection.h PATHS ${qt_core_includes} NO_DEFAULT_PATH REQUIRED)
    set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_sourcemoc)
    set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    foreach(source IN LISTS ARGN)
        get_filename_component(path ${source} ABSOLUTE)
        if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
            continue()
        endif()
        file(STRINGS ${path} moc_include REGEX "^#include \"[^\"]+\\.moc\"")
        file(STRINGS ${path} quick_test REGEX "QtQuickTest|QUICK_TEST_MAIN")
        get_filename_component(dir ${path} DIRECTORY)
        get_filename_component(base ${path} NAME_WLE)
        set(sibling_moc_classes "")
        if(EXISTS ${dir}/${base}.h)
            file(STRINGS ${dir}/${base}.h sibling_moc_classes REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        endif()
        if(NOT moc_include OR quick_test OR sibling_moc_classes)
            continue()
        endif()
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" moc_name "${moc_include}")
        set(output ${moc_dir}/${moc_name})
        add_custom_command(
            OUTPUT ${output}
            COMMAND Qt6::moc
                    "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
                    --include ${PROJECT_BINARY_DIR}/ky_moc_predefs.h
                    --include ${KY_QT_SYSTEM_DETECTION}
                    ${path} -o ${output}
            DEPENDS ${path} Qt6::moc
            COMMENT "Generating ${moc_name}"
            COMMAND_EXPAND_LISTS VERBATIM)
        set_source_files_properties(${path} PROPERTIES SKIP_AUTOMOC ON)
        target_sources(${target} PRIVATE ${output})
        set_source_files_properties(${output} PROPERTIES HEADER_FILE_ONLY ON)
        target_include_directories(${target} BEFORE PRIVATE ${moc_dir})
    endforeach()
endfunction()

# A target with no class for moc still gets an automoc step (a compiler run
# for moc's predefined macros, a scan of every source) and an empty moc
# collection, which a library compiles with the compiled header: about as
# costly as a small source. More than half of the libraries have none. Looks
# where automoc looks: the sources and the headers beside them. Interface
# files (.rep) and generated sources keep automoc: their code is known only
# when built.
function(ky_skip_automoc_without_moc_classes target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        get_source_file_property(skipped ${path} TARGET_DIRECTORY ${target} SKIP_AUTOMOC)
        if(skipped OR path MATCHES "_sourcemoc/")
            continue()
        endif()
        if(NOT path MATCHES "\\.(cpp|h|hpp)$" OR NOT EXISTS ${path})
            return()
        endif()
        get_filename_component(dir ${path} DIRECTORY)
        get_filename_component(base ${path} NAME_WLE)
        foreach(candidate ${path} ${dir}/${base}.h ${dir}/${base}_p.h)
            if(EXISTS ${candidate})
                file(STRINGS ${candidate} moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include \"(moc_.*\\.cpp|.*\\.moc)\"")
                if(moc_lines)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# A batched library's moc collection (automoc never batches it) is compiled
# inside its last batch through a small source that includes it: its moc
# files then share the batch's compiled header and the headers it has read.
function(ky_batch_moc_collection target)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT unity OR NOT automoc)
        return()
    endif()
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(collection ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
    set(batched ${binary_dir}/${target}_batched_mocs.cpp)
    file(CONFIGURE OUTPUT ${batched} CONTENT "#include \"${collection}\"\n")
    set_source_files_properties(${collection} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batched})
endfunction()

# Run once every target is defined, so that sources added after a target was
# made are seen too.
function(ky_finish_targets directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
            ky_skip_automoc_without_moc_classes(${target})
            ky_batch_moc_collection(${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        ky_finish_targets(${subdirectory})
    endforeach()
endfunction()
