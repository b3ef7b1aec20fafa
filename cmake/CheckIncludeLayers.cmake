# cmake -DSOURCE_DIR=<project root> -P CheckIncludeLayers.cmake
# Fails on every project include that goes against the grain. The floors,
# from the top down: client, service and tools, each on common, on platform;
# a floor includes only itself and the floors below it, and the client, the
# service and the tools never include each other. Inside the client and the
# service the folders are floors too, listed below from the bottom up: a
# folder includes only itself and the floors listed before it, so neither has
# an include cycle and nothing reaches up into client/ui or service/host.
# Folders named together in one entry share a floor and include none of each
# other. A tool includes no other tool. A new client or service folder must be
# given its place in the list.

cmake_policy(SET CMP0057 NEW)

set(client_floors base remotehost config connection update models servers account ui)
# The service's: what its parts share at the bottom, the workers (the tunnel
# daemon above the others, whose firewall and resolvers it holds), the
# dispatcher, and the host on top.
set(service_floors tunnelconfig base "privileged processes xray network" daemon ipc host)

set(allowed_platform platform)
set(allowed_common common platform)
set(allowed_client client common platform)
set(allowed_service service common platform)
set(allowed_tools tools common platform)
# Includes written from the project root start with one of these; any other
# quoted include (generated headers, moc files) is not the rule's business.
set(roots client common platform service tests tools)

# floor_at_<tree>_<folder>: the floor of each folder of a tree of floors.
foreach(tree client service)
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
foreach(root IN ITEMS platform common client service tools)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${root}/*.h ${SOURCE_DIR}/${root}/*.hpp ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.c)
    foreach(source IN LISTS sources)
        set(folder "")
        if(source MATCHES "^${root}/([^/]+)/")
            set(folder ${CMAKE_MATCH_1})
        endif()
        if(root MATCHES "^(client|service)$" AND NOT DEFINED floor_at_${root}_${folder})
            list(APPEND violations "${source}: ${root}/${folder} has no place in the ${root}'s floors (cmake/CheckIncludeLayers.cmake)")
        endif()
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
            set(path ${CMAKE_MATCH_1})
            set(target_root "")
            set(target "")
            if(path MATCHES "^([^/]+)/([^/]+)/")
                set(target_root ${CMAKE_MATCH_1})
                set(target ${CMAKE_MATCH_2})
            elseif(path MATCHES "^([^/]+)/")
                set(target_root ${CMAKE_MATCH_1})
            endif()
            if(NOT target_root OR NOT target_root IN_LIST roots)
                continue()
            endif()
            if(NOT target_root IN_LIST allowed_${root})
                list(JOIN allowed_${root} ", " allowed)
                list(APPEND violations "${source}: ${path} (${root}/ may include only ${allowed})")
                continue()
            endif()
            if(NOT target_root STREQUAL root OR target STREQUAL folder)
                continue()
            endif()
            if(root STREQUAL "tools")
                list(APPEND violations "${source}: ${path} (a tool includes no other tool)")
            elseif(root MATCHES "^(client|service)$" AND DEFINED floor_at_${root}_${folder})
                if(NOT DEFINED floor_at_${root}_${target})
                    list(APPEND violations "${source}: ${path} (${root}/${target} has no place in the ${root}'s floors)")
                elseif(floor_at_${root}_${target} EQUAL floor_at_${root}_${folder})
                    list(APPEND violations "${source}: ${path} (${root}/${folder} and ${root}/${target} share a floor)")
                elseif(floor_at_${root}_${target} GREATER floor_at_${root}_${folder})
                    list(APPEND violations "${source}: ${path} (${root}/${folder} lies below ${root}/${target})")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(LENGTH violations count)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "${count} include(s) against the grain:\n  ${listed}")
endif()
