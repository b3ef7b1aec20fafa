# cmake -DBINARY=<program> -DDOUBLES_DIR=<source>/tests/doubles -P CheckNoStandins.cmake
# Fails when the file holds a class of the tests' doubles: the stand-ins,
# scripted and recording forms of the seams and programs, each declared in a
# header under tests/doubles. A class is looked for by its name as mangled
# symbols and type information spell it (its length, then the name), which
# the unstripped program keeps for every function and virtual table of the
# class it contains.
file(GLOB_RECURSE headers ${DOUBLES_DIR}/*.h)
set(spelled)
foreach(header IN LISTS headers)
    file(STRINGS ${header} declarations REGEX "^class [A-Za-z_][A-Za-z0-9_]*( final)?( :.*)?$")
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE "^class ([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${declaration}")
        string(LENGTH ${name} length)
        list(APPEND spelled ${length}${name})
    endforeach()
endforeach()
if(NOT spelled)
    message(FATAL_ERROR "No class of the tests' doubles found under ${DOUBLES_DIR}")
endif()
list(REMOVE_DUPLICATES spelled)
list(JOIN spelled "|" alternatives)

file(STRINGS "${BINARY}" matches REGEX "(${alternatives})")
set(found)
foreach(text IN LISTS matches)
    string(REGEX MATCHALL "(${alternatives})" names "${text}")
    list(APPEND found ${names})
endforeach()
list(REMOVE_DUPLICATES found)
list(TRANSFORM found REPLACE "^[0-9]+" "")
if(found)
    message(FATAL_ERROR "${BINARY} holds the tests' stand-ins: ${found}")
endif()
