# cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<function> -P WriteFileDigest.cmake
# Writes a source file defining `QByteArray corvel::<NAME>()` that answers the
# SHA-256 of INPUT in lower-case hex; an empty text when INPUT is empty.
set(digest "")
if(INPUT)
    file(SHA256 "${INPUT}" digest)
endif()
set(content "// Generated from the program built beside the service; do not edit.\n#include <QByteArray>\n\nnamespace corvel {\n\nQByteArray ${NAME}()\n{\n    return QByteArrayLiteral(\"${digest}\");\n}\n\n} // namespace corvel\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
