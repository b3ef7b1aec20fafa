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
# angle brackets. A link is read from the CMakeLists.txt files: the folder
# that defines the linking target (add_library, add_executable, ky_add_*)
# reaches the folder that defines each project target it links
# (target_link_libraries, ky_add_library's LIBS). Targets of tests/ may link
# anything; a product target reaches tests/ only inside if(KY_ACCEPTANCE_HOOKS),
# which the product build leaves out.

cmake_minimum_required(VERSION 3.20)

set(client_floors base remotehost config connection update models servers account ui)
# The service's: what its parts share at the bottom, the workers (the tunnel
# daemon above the others, whose firewall and resolvers it holds), the
# dispatcher, and the host on top.
set(service_floors tunnelconfig base "privileged processes xray network" daemon ipc host)
# Platform's: the failure records and the seams that need nothing else, then
# what answers in them (netlink, processes, files of the machine, the
# core library's loader), then the links, routes and sessions built on
# those, and what works over the routes on top.
set(platform_floors
    "faults files linkguid testhooks"
    "netlink system machine childprocess recordfile codesigning browser installation machinesettings autostart checkout credentials fileversion folders service kycore"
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

# Adds a violation when <root>/<folder> may not reach <target_root>/<target>
# (<verb>: "include" or "link"); <where> names the line's place.
function(judge where root folder target_root target verb)
    if(NOT target_root IN_LIST roots)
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

# Includes.
foreach(root IN ITEMS platform common client service tools)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${root}/*.h ${SOURCE_DIR}/${root}/*.hpp ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.c)
    foreach(source IN LISTS sources)
        place_of(${source} ignored folder)
        if(root IN_LIST trees AND NOT DEFINED floor_at_${root}_${folder})
            list(APPEND violations "${source}: ${root}/${folder} has no place in the ${root}'s floors (cmake/CheckIncludeLayers.cmake)")
        endif()
        get_filename_component(beside ${source} DIRECTORY)
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
        foreach(line IN LISTS includes)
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
            place_of("${path}" target_root target)
            judge("${source}: ${written}" ${root} "${folder}" "${target_root}" "${target}" include)
        endforeach()
    endforeach()
endforeach()

# Links. First where each target is defined, then what each links.
set(listfiles)
foreach(root IN LISTS roots)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${root}/CMakeLists.txt)
    list(APPEND listfiles ${found})
endforeach()
set(defining "(add_library|add_executable|ky_add_[a-z_]+)\\([ \t\r\n]*([A-Za-z0-9_.+-]+)")
foreach(listfile IN LISTS listfiles)
    file(READ ${SOURCE_DIR}/${listfile} text)
    string(REGEX REPLACE "#[^\n]*" "" text "${text}")
    set(content_of_${listfile} "${text}")
    string(REGEX MATCHALL "${defining}" definitions "${text}")
    foreach(definition IN LISTS definitions)
        string(REGEX MATCH "${defining}" ignored "${definition}")
        if(CMAKE_MATCH_1 STREQUAL "ky_add_subdirectories")
            continue()
        endif()
        get_filename_component(defined_in ${listfile} DIRECTORY)
        set(folder_of_target_${CMAKE_MATCH_2} "${defined_in}/")
    endforeach()
endforeach()

# Judges each project target that <calls> (the text of link calls) links.
# <test_build>: the calls lie inside if(KY_ACCEPTANCE_HOOKS).
function(judge_links listfile calls test_build)
    string(REGEX MATCHALL "(target_link_libraries|ky_add_library)\\([^)]*\\)" calls "${calls}")
    foreach(call IN LISTS calls)
        string(REGEX MATCH "^([a-z_]+)\\([ \t\r\n]*([A-Za-z0-9_.+-]+)(.*)\\)$" ignored "${call}")
        set(command ${CMAKE_MATCH_1})
        set(linking ${CMAKE_MATCH_2})
        set(arguments "${CMAKE_MATCH_3}")
        if(command STREQUAL "ky_add_library")
            if(NOT arguments MATCHES "LIBS(.*)$")
                continue()
            endif()
            set(arguments "${CMAKE_MATCH_1}")
        endif()
        if(NOT DEFINED folder_of_target_${linking})
            continue()
        endif()
        place_of("${folder_of_target_${linking}}" root folder)
        if(root STREQUAL "tests" OR NOT root IN_LIST roots)
            continue()
        endif()
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+" words "${arguments}")
        list(REMOVE_DUPLICATES words)
        foreach(linked IN LISTS words)
            if(NOT DEFINED folder_of_target_${linked} OR linked STREQUAL linking)
                continue()
            endif()
            place_of("${folder_of_target_${linked}}" target_root target)
            if(test_build AND target_root STREQUAL "tests")
                continue()
            endif()
            judge("${listfile}: ${linking} links ${linked}" ${root} "${folder}" "${target_root}" "${target}" link)
        endforeach()
    endforeach()
    set(violations ${violations} PARENT_SCOPE)
endfunction()

foreach(listfile IN LISTS listfiles)
    set(text "${content_of_${listfile}}")
    set(product "")
    set(test_build "")
    while(TRUE)
        string(FIND "${text}" "if(KY_ACCEPTANCE_HOOKS)" start)
        if(start EQUAL -1)
            string(APPEND product "${text}")
            break()
        endif()
        string(SUBSTRING "${text}" 0 ${start} before)
        string(APPEND product "${before}")
        string(SUBSTRING "${text}" ${start} -1 text)
        string(FIND "${text}" "endif(" end)
        if(end EQUAL -1)
            set(end 0)
        endif()
        string(SUBSTRING "${text}" 0 ${end} block)
        string(APPEND test_build "${block}")
        string(SUBSTRING "${text}" ${end} -1 text)
    endwhile()
    judge_links(${listfile} "${product}" FALSE)
    judge_links(${listfile} "${test_build}" TRUE)
endforeach()

if(violations)
    list(LENGTH violations count)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "${count} include(s) and link(s) against the grain:\n  ${listed}")
endif()
