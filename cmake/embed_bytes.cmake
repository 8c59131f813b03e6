# Writes a file's bytes as a C++ array: cmake -DINPUT=file -DOUTPUT=header
# -DNAME=identifier -P embed_bytes.cmake. The program then carries the file
# and needs no installed copy of it.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}.part "// Made by cmake/embed_bytes.cmake from ${INPUT}.\n#pragma once\n\n#include <cstddef>\n\ninline constexpr unsigned char ${NAME}[${size}] = {\n  ${bytes}\n};\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
