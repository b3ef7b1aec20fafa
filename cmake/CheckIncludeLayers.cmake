# cmake -DSOURCE_DIR=<project root> -P CheckIncludeLayers.cmake
# Fails on every project include and every library link that goes against
# the grain. The floors, from the top down: client, service and tools, each
# on common, on platform; a floor includes and links only itself and the
# floors below it, and the client, the service and the tools never reach each
# other. Inside the client, the service and platform the folders are floors
# too, listed below from the bottom up: a folder reaches only itself and the
# floors listed before it, so none of them has a cycle and nothing reaches up
# into client/ui or service/host. Folders named together in one entry share a
# floor and reach none of each other. A tool reaches no other tool. A new
# client, service or platform folder must be given its place in the list.
#
# An include is followed the way the compiler finds it: a quoted one first
# beside the including file, a path that starts with ./ or ../ from the
# including file's folder, and any other from the project root, in quotes or
# angle brackets; one inside #if KY_TEST_HOOKS (the test build's hooks,
# tests/hooks) may reach tests/, every other is the product's. A link is
# read from the CMakeLists.txt files: the folder that defines the linking
# target (add_library, add_executable, ky_add_*) reaches the folder that
# defines each project target it links (target_link_libraries,
# ky_add_library's LIBS), a target or a library written through a variable
# followed to every value the listfile gives it.
# Targets of tests/ may link anything; a product target reaches tests/ only
# in a branch the product build never takes: that of if(KY_ACCEPTANCE_HOOKS)
# (or of an elseif() on it), or the else() of if(NOT KY_ACCEPTANCE_HOOKS).
# Every other branch, else() and elseif() included, is the product's.

cmake_minimum_required(VERSION 3.20)

set(client_floors base remotehost config connection update models servers account ui)
# The service's: what its parts share at the bottom, the workers (the tunnel
# daemon above the others, whose firewall and resolvers it holds), the
# dispatcher, and the host on top.
set(service_floors tunnelconfig base "privileged processes xray network" daemon ipc host)
# Platform's: the failure records, then what answers in them (the settings
# file's locks, netlink, processes, files of the machine, the core
# library's loader), then the links, routes and sessions built on those,
# and what works over the routes on top.
set(platform_floors
    faults
    "files netlink system machine childprocess recordfile codesigning browser installation machinesettings autostart checkout credentials fileversion folders service kycore"
    "devices network watch shell updateready strongswan webengine"
    "firewall icmp resolvers")

set(allowed_platform platform)
set(allowed_common common platform)
set(allowed_client client common platform)
set(allowed_service service common platform)
set(allowed_tools tools common platform)
# Includes written from the project root start with one of these; any other
# include (generated headers, moc files, the system's) is not the rule's
# business.
set(roots client common platform service tests tools)

# floor_at_<tree>_<folder>: the floor of each folder of a tree of floors.
set(trees client service platform)
foreach(tree IN LISTS trees)
    set(at 0)
    foreach(floor IN LISTS ${tree}_floors)
        string(REPLACE " " ";" folders "${floor}")
        foreach(folder IN LISTS folders)
            set(floor_at_${tree}_${folder} ${at})
        endforeach()
        math(EXPR at "${at} + 1")
    endforeach()
endforeach()

set(violations)

# Adds a violation when <root>/<folder> may not reach the project path <path>
# (<verb>: "include" or "link"); <where> names the line's place, and
# <test_build> says the line is in a branch only the test build takes.
function(judge where root folder path test_build verb)
    place_of("${path}" target_root target)
    # Only the test build's branches may reach the test machinery.
    if(NOT target_root IN_LIST roots OR (test_build AND target_root STREQUAL "tests"))
        return()
    endif()
    if(NOT target_root IN_LIST allowed_${root})
        list(JOIN allowed_${root} ", " allowed)
        set(violations ${violations} "${where} (${root}/ may ${verb} only ${allowed})" PARENT_SCOPE)
        return()
    endif()
    if(NOT target_root STREQUAL root OR target STREQUAL folder)
        return()
    endif()
    set(found)
    if(root STREQUAL "tools")
        set(found "${where} (a tool reaches no other tool)")
    elseif(root IN_LIST trees AND DEFINED floor_at_${root}_${folder})
        if(NOT DEFINED floor_at_${root}_${target})
            set(found "${where} (${root}/${target} has no place in the ${root}'s floors)")
        elseif(floor_at_${root}_${target} EQUAL floor_at_${root}_${folder})
            set(found "${where} (${root}/${folder} and ${root}/${target} share a floor)")
        elseif(floor_at_${root}_${target} GREATER floor_at_${root}_${folder})
            set(found "${where} (${root}/${folder} lies below ${root}/${target})")
        endif()
    endif()
    if(found)
        set(violations ${violations} "${found}" PARENT_SCOPE)
    endif()
endfunction()

# <out_root> and <out_folder>: the tree and its folder a project path lies in.
function(place_of path out_root out_folder)
    set(root "")
    set(folder "")
    if(path MATCHES "^([^/]+)/([^/]+)/")
        set(root ${CMAKE_MATCH_1})
        set(folder ${CMAKE_MATCH_2})
    elseif(path MATCHES "^([^/]+)/")
        set(root ${CMAKE_MATCH_1})
    endif()
    set(${out_root} "${root}" PARENT_SCOPE)
    set(${out_folder} "${folder}" PARENT_SCOPE)
endfunction()

# Whether a preprocessor branch of this condition is compiled only when the
# test build composes its hooks in (tests/hooks defines KY_TEST_HOOKS): the
# macro itself, alone or joined by && to other terms.
function(only_with_test_hooks condition out)
    string(REGEX REPLACE "[ \t]+" "" condition "${condition}")
    string(REGEX REPLACE "defined\\(KY_TEST_HOOKS\\)" "KY_TEST_HOOKS" condition "${condition}")
    string(REGEX REPLACE "defined\\(([A-Za-z0-9_]+)\\)" "defined_\\1" condition "${condition}")
    set(only FALSE)
    if(NOT condition MATCHES "\\|\\||!KY_TEST_HOOKS|[()]"
       AND condition MATCHES "(^|&&)KY_TEST_HOOKS(&&|$)")
        set(only TRUE)
    endif()
    set(${out} ${only} PARENT_SCOPE)
endfunction()

# The entry an if opens, of a listfile or of the preprocessor: the branch it
# takes and the one its else takes, each T (test build only) or P (the
# product too). `only`: its own branch is the test build's; the else is when
# the condition, its blanks made one, matches `negation`, the negated option.
function(opened_frame only condition negation out)
    set(frame P)
    if(only)
        set(frame T)
    endif()
    if(condition MATCHES "${negation}")
        string(APPEND frame T)
    else()
        string(APPEND frame P)
    endif()
    set(${out} ${frame} PARENT_SCOPE)
endfunction()

# Includes. One inside a preprocessor branch that only the test build
# compiles (#if KY_TEST_HOOKS, or the #else of #if !KY_TEST_HOOKS) may reach
# tests/, as a link in the test build's branch of a listfile may; every
# other branch is the product's.
foreach(root IN ITEMS platform common client service tools)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${root}/*.h ${SOURCE_DIR}/${root}/*.hpp ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.c)
    foreach(source IN LISTS sources)
        place_of(${source} ignored folder)
        if(root IN_LIST trees AND NOT DEFINED floor_at_${root}_${folder})
            list(APPEND violations "${source}: ${root}/${folder} has no place in the ${root}'s floors (cmake/CheckIncludeLayers.cmake)")
        endif()
        get_filename_component(beside ${source} DIRECTORY)
        file(STRINGS ${SOURCE_DIR}/${source} directives
             REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif|include)([^A-Za-z0-9_]|$)")
        # One entry per open #if: the branch compiled now and the one an
        # #else compiles, each T (test build only) or P (the product too).
        set(open)
        foreach(line IN LISTS directives)
            string(REGEX MATCH "^[ \t]*#[ \t]*([a-z]+)(.*)$" ignored "${line}")
            set(directive "${CMAKE_MATCH_1}")
            set(condition "${CMAKE_MATCH_2}")
            string(REGEX REPLACE "//.*$" "" condition "${condition}")
            list(LENGTH open depth)
            if(directive MATCHES "^if")
                if(directive STREQUAL "ifdef")
                    set(condition "defined(${condition})")
                elseif(directive STREQUAL "ifndef")
                    set(condition "!defined(${condition})")
                endif()
                only_with_test_hooks("${condition}" only)
                string(REGEX REPLACE "[ \t]+" "" stripped "${condition}")
                opened_frame("${only}" "${stripped}" "^!(KY_TEST_HOOKS|defined\\(KY_TEST_HOOKS\\))$" frame)
                list(APPEND open ${frame})
                continue()
            elseif(NOT directive STREQUAL "include")
                if(depth GREATER 0)
                    math(EXPR top "${depth} - 1")
                    list(GET open ${top} frame)
                    string(SUBSTRING "${frame}" 1 1 otherwise)
                    list(REMOVE_AT open ${top})
                    if(NOT directive STREQUAL "endif")
                        set(taken ${otherwise})
                        only_with_test_hooks("${condition}" only)
                        if(directive STREQUAL "elif" AND only)
                            set(taken T)
                        endif()
                        list(INSERT open ${top} "${taken}${otherwise}")
                    endif()
                endif()
                continue()
            endif()
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
                continue()
            endif()
            set(test_build FALSE)
            foreach(frame IN LISTS open)
                if(frame MATCHES "^T")
                    set(test_build TRUE)
                endif()
            endforeach()
            string(REGEX MATCH "([\"<])([^\">]+)[\">]" ignored "${line}")
            set(quote "${CMAKE_MATCH_1}")
            set(written "${CMAKE_MATCH_2}")
            if(written MATCHES "^\\.\\.?/")
                set(path "${beside}/${written}")
            elseif(quote STREQUAL "\"" AND EXISTS "${SOURCE_DIR}/${beside}/${written}")
                set(path "${beside}/${written}")
            else()
                set(path "${written}")
            endif()
            cmake_path(NORMAL_PATH path)
            judge("${source}: ${written}" ${root} "${folder}" "${path}" "${test_build}" include)
        endforeach()
    endforeach()
endforeach()

# Links. First the values each listfile gives its variables (set, list
# APPEND, foreach), so a target written through a variable is followed to
# every target it can name; then where each target is defined; then what
# each links.
set(listfiles)
foreach(root IN LISTS roots)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${root}/CMakeLists.txt)
    list(APPEND listfiles ${found})
endforeach()

# <out>: the words of <text>, each ${name} the listfile gives values to
# replaced by every one of them (variables of variables too); a word whose
# variable the listfile never sets stays as written.
function(expand_words listfile text out)
    string(REGEX MATCHALL "[A-Za-z0-9_.+{}\$:-]+" pending "${text}")
    set(words)
    set(rounds 0)
    while(pending)
        set(next)
        foreach(word IN LISTS pending)
            set(name)
            if(word MATCHES "\\$\\{([A-Za-z0-9_]+)\\}")
                set(name ${CMAKE_MATCH_1})
            endif()
            if(name AND DEFINED values_of_${listfile}_${name})
                foreach(value IN LISTS values_of_${listfile}_${name})
                    string(REPLACE "\${${name}}" "${value}" expanded "${word}")
                    list(APPEND next "${expanded}")
                endforeach()
            else()
                list(APPEND words "${word}")
            endif()
        endforeach()
        math(EXPR rounds "${rounds} + 1")
        if(rounds GREATER 8)
            # A variable that names itself: what is left stays as written.
            list(APPEND words ${next})
            break()
        endif()
        set(pending ${next})
    endwhile()
    list(REMOVE_DUPLICATES words)
    set(${out} "${words}" PARENT_SCOPE)
endfunction()

set(keywords PARENT_SCOPE CACHE FORCE STRING BOOL PATH FILEPATH INTERNAL IN ITEMS LISTS)
foreach(listfile IN LISTS listfiles)
    file(READ ${SOURCE_DIR}/${listfile} text)
    string(REGEX REPLACE "#[^\n]*" "" text "${text}")
    set(content_of_${listfile} "${text}")
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(set|list|foreach)[ \t]*\\([^)]*\\)" assignments "${text}")
    foreach(assignment IN LISTS assignments)
        string(REGEX MATCH "(set|list|foreach)[ \t]*\\([ \t\r\n]*(APPEND[ \t\r\n]+)?([A-Za-z0-9_]+)(.*)\\)$" ignored
               "${assignment}")
        set(command ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_3})
        set(arguments "${CMAKE_MATCH_4}")
        if(NOT name OR (command STREQUAL "list" AND NOT CMAKE_MATCH_2)
           OR (command STREQUAL "foreach" AND arguments MATCHES "^[ \t\r\n]+(RANGE|IN[ \t\r\n]+ZIP_LISTS)"))
            continue()
        endif()
        if(command STREQUAL "foreach" AND arguments MATCHES "^[ \t\r\n]+IN[ \t\r\n]+LISTS(.*)$")
            # The items are the values of the lists named.
            string(REGEX MATCHALL "[A-Za-z0-9_]+" lists "${CMAKE_MATCH_1}")
            set(arguments)
            foreach(list IN LISTS lists)
                string(APPEND arguments " \${${list}}")
            endforeach()
        endif()
        expand_words(${listfile} "${arguments}" values)
        list(REMOVE_ITEM values ${keywords})
        list(APPEND values_of_${listfile}_${name} ${values})
        list(REMOVE_DUPLICATES values_of_${listfile}_${name})
    endforeach()
endforeach()

set(defining "(add_library|add_executable|ky_add_[a-z_]+)\\([ \t\r\n]*([A-Za-z0-9_.+{}\$-]+)")
foreach(listfile IN LISTS listfiles)
    string(REGEX MATCHALL "${defining}" definitions "${content_of_${listfile}}")
    foreach(definition IN LISTS definitions)
        string(REGEX MATCH "${defining}" ignored "${definition}")
        if(CMAKE_MATCH_1 STREQUAL "ky_add_subdirectories")
            continue()
        endif()
        get_filename_component(defined_in ${listfile} DIRECTORY)
        expand_words(${listfile} "${CMAKE_MATCH_2}" targets)
        foreach(target IN LISTS targets)
            set(folder_of_target_${target} "${defined_in}/")
        endforeach()
    endforeach()
endforeach()

# Judges each project target that <calls> (the text of link calls) links.
# <test_build>: the calls lie in a branch only the test build takes.
function(judge_links listfile calls test_build)
    string(REGEX MATCHALL "(target_link_libraries|ky_add_library)\\([^)]*\\)" calls "${calls}")
    get_filename_component(listfile_folder ${listfile} DIRECTORY)
    foreach(call IN LISTS calls)
        string(REGEX MATCH "^([a-z_]+)\\([ \t\r\n]*([A-Za-z0-9_.+{}\$-]+)(.*)\\)$" ignored "${call}")
        set(command ${CMAKE_MATCH_1})
        set(written_linking ${CMAKE_MATCH_2})
        set(arguments "${CMAKE_MATCH_3}")
        if(command STREQUAL "ky_add_library")
            if(NOT arguments MATCHES "LIBS(.*)$")
                continue()
            endif()
            set(arguments "${CMAKE_MATCH_1}")
        endif()
        expand_words(${listfile} "${written_linking}" linking_targets)
        expand_words(${listfile} "${arguments}" words)
        foreach(linking IN LISTS linking_targets)
            if(linking MATCHES "\\$\\{")
                # A name the check cannot work out: the target is taken to
                # live where the call is, as a link is usually written there.
                set(linking_place "${listfile_folder}/")
            elseif(DEFINED folder_of_target_${linking})
                set(linking_place "${folder_of_target_${linking}}")
            else()
                continue()
            endif()
            place_of("${linking_place}" root folder)
            if(root STREQUAL "tests" OR NOT root IN_LIST roots)
                continue()
            endif()
            foreach(linked IN LISTS words)
                if(NOT DEFINED folder_of_target_${linked} OR linked STREQUAL linking)
                    continue()
                endif()
                judge("${listfile}: ${linking} links ${linked}" ${root} "${folder}"
                      "${folder_of_target_${linked}}" "${test_build}" link)
            endforeach()
        endforeach()
    endforeach()
    set(violations ${violations} PARENT_SCOPE)
endfunction()

# Whether a branch of this condition is taken only when KY_ACCEPTANCE_HOOKS
# is on: the option itself, alone or joined by AND to other terms.
function(only_with_hooks condition out)
    string(STRIP "${condition}" condition)
    string(REGEX REPLACE "[ \t\r\n]+" " " condition "${condition}")
    set(only FALSE)
    if(NOT condition MATCHES "[()]|(^| )OR( |$)"
       AND condition MATCHES "(^|[ ]AND )KY_ACCEPTANCE_HOOKS( AND |$)"
       AND NOT condition MATCHES "NOT KY_ACCEPTANCE_HOOKS")
        set(only TRUE)
    endif()
    set(${out} ${only} PARENT_SCOPE)
endfunction()

# Splits a listfile's text into what the product build reads and what only
# the test build reads, branch by branch: the branch of if(KY_ACCEPTANCE_HOOKS)
# (or an elseif of it) is the test build's, and so is the else() of
# if(NOT KY_ACCEPTANCE_HOOKS); every other branch (else, elseif, the
# branches of any other condition) is the product's, unless it lies inside
# a branch of the test build's.
function(split_by_build text out_product out_test)
    set(product "")
    set(test_build "")
    # One entry per open if(): the branch taken now and the one an else()
    # takes, each T (test build only) or P (the product build too).
    set(open)
    set(flow "(^|[^A-Za-z0-9_])(if|elseif|else|endif)[ \t]*\\(([^)]*)\\)")
    while(TRUE)
        string(REGEX MATCH "${flow}" token "${text}")
        if(NOT token)
            set(before "${text}")
        else()
            set(lead "${CMAKE_MATCH_1}")
            set(command "${CMAKE_MATCH_2}")
            set(condition "${CMAKE_MATCH_3}")
            string(FIND "${text}" "${token}" at)
            string(LENGTH "${lead}" lead_length)
            math(EXPR cut "${at} + ${lead_length}")
            string(SUBSTRING "${text}" 0 ${cut} before)
        endif()
        set(in_test_build FALSE)
        foreach(frame IN LISTS open)
            if(frame MATCHES "^T")
                set(in_test_build TRUE)
            endif()
        endforeach()
        if(in_test_build)
            string(APPEND test_build "${before}")
        else()
            string(APPEND product "${before}")
        endif()
        if(NOT token)
            break()
        endif()
        string(LENGTH "${token}" token_length)
        math(EXPR rest "${at} + ${token_length}")
        string(SUBSTRING "${text}" ${rest} -1 text)

        list(LENGTH open depth)
        if(command STREQUAL "if")
            only_with_hooks("${condition}" only)
            string(STRIP "${condition}" stripped)
            string(REGEX REPLACE "[ \t\r\n]+" " " stripped "${stripped}")
            opened_frame("${only}" "${stripped}" "^NOT KY_ACCEPTANCE_HOOKS$" frame)
            list(APPEND open ${frame})
        elseif(depth GREATER 0)
            math(EXPR top "${depth} - 1")
            list(GET open ${top} frame)
            string(SUBSTRING "${frame}" 1 1 otherwise)
            if(command STREQUAL "endif")
                list(REMOVE_AT open ${top})
            else()
                set(taken ${otherwise})
                if(command STREQUAL "elseif")
                    only_with_hooks("${condition}" only)
                    if(only)
                        set(taken T)
                    endif()
                endif()
                list(REMOVE_AT open ${top})
                list(INSERT open ${top} "${taken}${otherwise}")
            endif()
        endif()
    endwhile()
    set(${out_product} "${product}" PARENT_SCOPE)
    set(${out_test} "${test_build}" PARENT_SCOPE)
endfunction()

foreach(listfile IN LISTS listfiles)
    split_by_build("${content_of_${listfile}}" product test_build)
    judge_links(${listfile} "${product}" FALSE)
    judge_links(${listfile} "${test_build}" TRUE)
endforeach()

if(violations)
    list(LENGTH violations count)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "${count} include(s) and link(s) against the grain:\n  ${listed}")
endif()
