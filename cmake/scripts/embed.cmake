# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=Name -DHEADER=path/to/header.h -P embed.cmake
# Writes the bytes of INPUT as a constant array SYMBOL. Without SYMBOL it
# writes only the bytes, comma after comma, for an array's initializer.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
if(NOT SYMBOL)
  file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n  ${bytes}\n")
  return()
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nconst uint8_t ${SYMBOL}[${size}] = {\n  ${bytes}\n};\n")
