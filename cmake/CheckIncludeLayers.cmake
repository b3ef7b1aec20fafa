# cmake -DSOURCE_DIR=<project root> -P CheckIncludeLayers.cmake
# Fails on every project include that goes against the grain. The floors,
# from the top down: client and service, each on common, on platform; a floor
# includes only itself and the floors below it, and the client and the service
# never include each other. Inside the client the folders are floors too,
# listed below from the bottom up: a folder includes only itself and the
# folders listed before it, so the client has no cycle and nothing reaches up
# into client/ui. A new client folder must be given its place in the list.

cmake_policy(SET CMP0057 NEW)

set(client_floors base remotehost config connection update models servers account ui)

set(allowed_platform platform)
set(allowed_common common platform)
set(allowed_client client common platform)
set(allowed_service service common platform)
# Includes written from the project root start with one of these; any other
# quoted include (generated headers, moc files) is not the rule's business.
set(roots client common platform service tests tools)

set(violations)
foreach(floor platform common client service)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${floor}/*.h ${SOURCE_DIR}/${floor}/*.hpp ${SOURCE_DIR}/${floor}/*.cpp ${SOURCE_DIR}/${floor}/*.c)
    foreach(source IN LISTS sources)
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        if(floor STREQUAL "client")
            string(REGEX MATCH "^client/([^/]+)/" folder_match "${source}")
            set(folder ${CMAKE_MATCH_1})
            list(FIND client_floors "${folder}" folder_at)
            if(folder_at EQUAL -1)
                list(APPEND violations "${source}: client/${folder} has no place in the client's floors (cmake/CheckIncludeLayers.cmake)")
                set(folder_at 0)
            endif()
        endif()
        foreach(line IN LISTS includes)
            string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
            set(path ${CMAKE_MATCH_1})
            string(REGEX MATCH "^([^/]+)/" root_match "${path}")
            set(root ${CMAKE_MATCH_1})
            if(NOT root OR NOT root IN_LIST roots)
                continue()
            endif()
            if(NOT root IN_LIST allowed_${floor})
                list(APPEND violations "${source}: ${path} (${floor}/ may include only ${allowed_${floor}})")
                continue()
            endif()
            if(floor STREQUAL "client" AND root STREQUAL "client")
                string(REGEX MATCH "^client/([^/]+)/" target_match "${path}")
                list(FIND client_floors "${CMAKE_MATCH_1}" target_at)
                if(target_at GREATER folder_at)
                    list(APPEND violations "${source}: ${path} (client/${folder} lies below client/${CMAKE_MATCH_1})")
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
