# Writes a C++ source holding a file's bytes as an aligned array:
#   cmake -DINPUT=f.dat -DOUTPUT=f.cc -DSYMBOL=kName -DNAMESPACE=ns -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# One line per 16 bytes keeps the file readable for tools.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT} at build time.
#include <cstddef>

namespace ${NAMESPACE} {

alignas(16) extern const unsigned char ${SYMBOL}[] = {
${bytes}
};
extern const size_t ${SYMBOL}Size = ${size};

}  // namespace ${NAMESPACE}
")
